/*
 * Builds palettes for dialogs, LCD-style boxes and single controls. Each function copies the
 * widget's current palette, changes some roles and sets it back, so any role not named keeps what
 * the widget had. Text roles go through SetTextColour, which pairs each text colour with the
 * background it is drawn on to work out its disabled shade.
 */
#include "ui/widgets/Palettes.h"

#include <QWidget>

#include "ui/widgets/Colours.h"

// Each channel is the integer mean, rounded down: text (0, 100, 0) on (128, 255, 0) gives (64,
// 177, 0).
QColor DisabledText(const QColor& text, const QColor& background) {
    return QColor((text.red() + background.red()) / 2, (text.green() + background.green()) / 2,
                  (text.blue() + background.blue()) / 2);
}

void SetBackgroundColour(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
    palette.setColor(role, colour);
}

void SetTextColour(QPalette& palette, QPalette::ColorRole role, const QColor& colour,
                   const QColor& background) {
    for (const auto group : {QPalette::Active, QPalette::Inactive}) palette.setColor(group, role, colour);
    palette.setColor(QPalette::Disabled, role, DisabledText(colour, background));
}

void ApplyDialogColours(QWidget* widget, const QColor& background, const QColor& buttons,
                        const QColor& text) {
    QPalette palette = widget->palette();
    for (const auto role : {QPalette::Window, QPalette::Base}) SetBackgroundColour(palette, role, background);
    SetBackgroundColour(palette, QPalette::Button, buttons);
    // An invalid text leaves every text role as the widget's palette already had it.
    if (text.isValid()) {
        for (const auto role : {QPalette::WindowText, QPalette::Text})
            SetTextColour(palette, role, text, background);
        // Button text sits on the button colour, so its disabled shade is taken against buttons,
        // not background.
        SetTextColour(palette, QPalette::ButtonText, text, buttons);
    }
    widget->setPalette(palette);
    // With this set, the widget paints its own Window colour rather than showing its parent's
    // through.
    widget->setAutoFillBackground(true);
}

void ApplyLcdColours(QWidget* widget) {
    QPalette colours = widget->palette();
    for (const auto role : {QPalette::Base, QPalette::Button})
        SetBackgroundColour(colours, role, Colours::Lime);
    // A disabled box keeps its lime and greys its text.
    for (const auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        SetTextColour(colours, role, Colours::DarkGreen, Colours::Lime);
    // Highlight is set for every group, so a disabled box's selection keeps the same blue.
    colours.setColor(QPalette::Highlight, Colours::SelectionBlue);
    colours.setColor(QPalette::HighlightedText, Qt::white);
    widget->setPalette(colours);
}

void SetControlBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    // Only background roles change here; text roles and their disabled shades stay as they were.
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, colour);
    widget->setPalette(palette);
}
