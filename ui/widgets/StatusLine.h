#pragma once
// A line of text that tells what a window has just done (a count of results, a file written). To
// assistive technology it is a notification named by its text: Announce shows it anew, and a
// screen reader speaks a notification as it appears, wherever the keyboard is.

#include <QLabel>

class StatusLine : public QLabel {
    Q_OBJECT
  public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Has the text as it is now spoken. Nothing moves or flickers: the line is hidden and shown
    // again before it is drawn.
    void Announce();
};
