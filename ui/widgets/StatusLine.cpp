/*
 * Registers a one-time accessibility factory so each StatusLine is exposed as a Notification named
 * by its label text; Announce re-shows a visible line.
 */
#include "ui/widgets/StatusLine.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class StatusLineAccessible : public QAccessibleWidget {
  public:
    explicit StatusLineAccessible(QWidget* line) : QAccessibleWidget(line, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        // The name is read from the label on every query, so the current text is spoken.
        if (t == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* StatusLineFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("StatusLine") && object && object->isWidgetType())
        return new StatusLineAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    // A function-local static runs the installation once, on the first StatusLine built.
    static const bool installed = [] {
        QAccessible::installFactory(&StatusLineFactory);
        return true;
    }();
    (void)installed;
}

void StatusLine::Announce() {
    // A hidden line stays hidden.
    if (!isVisible()) return;
    hide();
    show();
}
