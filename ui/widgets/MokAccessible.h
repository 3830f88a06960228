#pragma once
// What the owner-drawn check box and slider say they are to assistive technology (and to the GUI
// test tools that read the same tree): a check box or radio button with its text and checked
// state that presses like a click; a slider with its value, its range and the platform slider's
// keys; a label that acts when clicked, as a push button. The push button is a QPushButton and
// needs nothing of its own.

#include <QAccessibleTextInterface>
#include <QString>

class QWidget;

// Registers the interfaces with Qt's accessibility layer; the widgets call it once constructed.
void InstallMokAccessibility();

// The text interface of something that shows one line of read-only text, centred in a widget:
// nothing to select, no caret. Interfaces give the text and the widget it is drawn in.
class ReadOnlyLine : public QAccessibleTextInterface {
  public:
    virtual QString Line() const = 0;
    virtual QWidget* LineWidget() const = 0;

    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override { return int(Line().size()); }
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
};
