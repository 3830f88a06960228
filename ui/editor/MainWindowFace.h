#pragma once
// The main window's face, as tables: its controls in dialog units (the Global section has a table
// of its own), the pictures and frames in client pixels, and the controls' fonts and colours.
// VF1main builds itself from it and wires the controls itself.

#include <QSize>

#include "ui/widgets/DialogTemplate.h"

class QFrame;
class QLabel;
class QWidget;

// The client size of the window's template, the Global section shown.
QSize MainWindowTemplateSize();

// The banner and LCD pictures and the frame of the parameter panels, placed in window (whose
// height is set). The pictures keep their colours while the window is disabled.
struct MainWindowPictures {
    QLabel* banner;
    QLabel* lcd;
    QFrame* paramPanelFrame;
};
MainWindowPictures CreateMainWindowPictures(QWidget* window);

// The controls of the table in window, filled, preset and named to assistive technology: the lists
// filled, Edit and Auto-send checked, no default button. The name box's events go to window's
// filter.
ControlMap CreateMainWindowControls(QWidget* window);

// The fonts and colours of the table's controls.
void ApplyMainWindowLook(const ControlMap& controls);

// The frame drawn around the transfer controls, behind them.
QFrame* CreateTransferFrame(QWidget* window, const ControlMap& controls);
