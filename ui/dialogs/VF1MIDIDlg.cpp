/*
 * The MIDI settings dialog: an out list and an in list, a device ID drop-down and a Controller In
 * drop-down. The choices live in members (outIndex, inIndex, deviceIdIndex, controllerIn), which
 * the controls' signals update. Show re-applies them each time it refills the controls from the
 * current device names. Run shows the dialog and runs it modally. Find searches for units, either
 * blocking through midi or handing the search to port and awaiting the outcome. ShowFound stores
 * the chosen unit's indexes, then calls Show.
 */
#include "ui/dialogs/VF1MIDIDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <array>

#include "midi/UnitLink.h"
#include "midi/VF1MIDI.h"
#include "model/Report.h"
#include "ui/dialogs/VF1FoundUnitsDlg.h"
#include "ui/widgets/Colours.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/LinkEnd.h"
#include "ui/widgets/Palettes.h"

namespace {

enum ControlId {
    kOk = 1,
    kFind = 1040,
    kOutList = 1010,
    kOutLabel = 1018,
    kDeviceIdCombo = 1019,
    kDeviceIdLabel = 1021,
    kInList = 1030,
    kInLabel = 1031,
    kControllerLabel = 1050,
    kControllerCombo = 1051,
};

constexpr int kWidth = 238;
constexpr int kHeight = 181;
// IDs are listed as "1" to "32": combo index 0 is ID 1, which is why ShowFound's message adds 1 to
// deviceId.
constexpr int kDeviceIds = 32;

constexpr std::array kControls = {
    ControlSpec{kOk, DialogItemKind::DefaultButton, "OK", 181, 7, 50, 14},
    ControlSpec{kFind, DialogItemKind::PushButton, "Find", 125, 7, 50, 14},
    ControlSpec{kDeviceIdLabel, DialogItemKind::Label, "VF-1 Device ID", 42, 10, 48, 12},
    ControlSpec{kDeviceIdCombo, DialogItemKind::DropDownList, nullptr, 92, 9, 25, 57},
    ControlSpec{kInLabel, DialogItemKind::Label, "MIDI In Device", 37, 27, 48, 8},
    ControlSpec{kInList, DialogItemKind::ListBox, nullptr, 7, 39, 108, 114},
    ControlSpec{kOutLabel, DialogItemKind::Label, "MIDI Out Device", 137, 27, 80, 9, kCentred},
    ControlSpec{kOutList, DialogItemKind::ListBox, nullptr, 123, 39, 108, 114},
    ControlSpec{kControllerLabel, DialogItemKind::Label, "Controller In", 7, 163, 50, 9},
    ControlSpec{kControllerCombo, DialogItemKind::DropDownList, nullptr, 60, 161, 171, 80},
};

// Each pair names a drop-down after the label beside it.
constexpr Caption kCaptions[] = {{kDeviceIdCombo, kDeviceIdLabel}, {kControllerCombo, kControllerLabel}};
// The Controller In's first entry: no controller is listened to.
constexpr const char* kNoController = "None";

void Fill(QListWidget* list, const std::vector<std::string>& names, int selected) {
    // Signals are blocked so that clearing and refilling never run the selection handlers; a kept
    // index changes only through the user or ShowFound.
    const QSignalBlocker blocker(list);
    list->clear();
    for (const std::string& name : names) list->addItem(QString::fromStdString(name));
    // A kept index past the end of the list selects nothing, and stays as it is.
    if (selected >= 0 && selected < list->count()) list->setCurrentRow(selected);
    else list->setCurrentRow(-1);
}

// The selected row, or -1 when the change left nothing selected.
int SelectedRow(const QListWidget* list) {
    // Reads the selected items rather than the current row, so -1 means nothing is selected, as
    // after a clear.
    const auto items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.front());
}

} // namespace

VF1MIDIDlg::VF1MIDIDlg(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("MIDI Settings"));
    setFixedSize(DialogSizeToPixels(kWidth, kHeight));
    controls = BuildControls(this, kControls);
    outList = Control<QListWidget>(controls, kOutList);
    inList = Control<QListWidget>(controls, kInList);
    deviceIdCombo = Control<QComboBox>(controls, kDeviceIdCombo);
    controllerCombo = Control<QComboBox>(controls, kControllerCombo);

    for (int id = 1; id <= kDeviceIds; ++id) deviceIdCombo->addItem(QString::number(id));
    FitLabels(this);
    // The two lists are told apart by which way the messages go.
    NameByLabels(controls, kCaptions);
    inList->setAccessibleName(QStringLiteral("MIDI In"));
    outList->setAccessibleName(QStringLiteral("MIDI Out"));

    // Lime dialog and labels; the lists, the drop-down list and the button on red.
    SetControlBackground(this, Colours::Lime);
    setAutoFillBackground(true);
    for (QWidget* control : {static_cast<QWidget*>(outList), static_cast<QWidget*>(inList),
                             static_cast<QWidget*>(deviceIdCombo), static_cast<QWidget*>(controllerCombo),
                             controls.at(kOk), controls.at(kFind)})
        SetControlBackground(control, Colours::Red);

    connect(Control<QPushButton>(controls, kOk), &QPushButton::clicked, this, &QDialog::accept);
    connect(Control<QPushButton>(controls, kFind), &QPushButton::clicked, this, [this] { Find(); });
    controls.at(kFind)->setAccessibleDescription(
        QStringLiteral("Asks every MIDI device for the unit's global settings and selects the unit that answers"));
    // ShowFound calls this when several units answer. The picker is parented to this dialog and
    // runs modally, returning its row or -1.
    chooseUnit = [this](const std::vector<std::string>& texts) { return VF1FoundUnitsDlg(texts, this).Choose(); };
    // A row of -1 is ignored, so a cleared selection keeps the last index and Show selects it
    // again.
    connect(outList, &QListWidget::itemSelectionChanged, this, [this] {
        if (const int row = SelectedRow(outList); row >= 0) outIndex = row;
    });
    connect(inList, &QListWidget::itemSelectionChanged, this, [this] {
        if (const int row = SelectedRow(inList); row >= 0) inIndex = row;
    });
    // An emptied combo reports -1, which is ignored, so the kept ID stays.
    connect(deviceIdCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) deviceIdIndex = index;
    });
    // Index 0 is "None" and stores an empty name. Any other entry stores the device's name, not
    // its index, so the choice follows the device when the list order changes.
    connect(controllerCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) controllerIn = index == 0 ? std::string() : controllerCombo->itemText(index).toStdString();
    });
}

// Only stored; the drop-down shows the name and takes the enabled state at the next Show.
void VF1MIDIDlg::SetControllerIn(const std::string& name, bool offered) {
    controllerIn = name;
    controllerOffered = offered;
}

void VF1MIDIDlg::Show(const std::vector<std::string>& outNames, const std::vector<std::string>& inNames) {
    Fill(outList, outNames, outIndex);
    Fill(inList, inNames, inIndex);
    {
        // The devices as they are now; one chosen before that is not there now stays chosen, so
        // that it is listened to once it is back.
        const QSignalBlocker controllerBlocker(controllerCombo);
        controllerCombo->clear();
        controllerCombo->addItem(QString::fromLatin1(kNoController));
        for (const std::string& name : inNames) controllerCombo->addItem(QString::fromStdString(name));
        int chosen = 0;
        if (!controllerIn.empty()) {
            chosen = controllerCombo->findText(QString::fromStdString(controllerIn), Qt::MatchExactly);
            // A kept name not among the devices is appended and selected. With inNames {A, B} and
            // controllerIn "C", the list becomes None, A, B, C, with C at index 3.
            if (chosen < 0) {
                controllerCombo->addItem(QString::fromStdString(controllerIn));
                chosen = controllerCombo->count() - 1;
            }
        }
        // Still under the blocker, so this selection does not write controllerIn back.
        controllerCombo->setCurrentIndex(chosen);
        controllerCombo->setEnabled(controllerOffered);
    }
    const QSignalBlocker blocker(deviceIdCombo);
    // A kept ID outside 0..31 shows no selection, and deviceIdIndex keeps its value because
    // signals are blocked.
    deviceIdCombo->setCurrentIndex(deviceIdIndex >= 0 && deviceIdIndex < kDeviceIds ? deviceIdIndex : -1);
}

int VF1MIDIDlg::Run(const std::vector<std::string>& outNames, const std::vector<std::string>& inNames) {
    Show(outNames, inNames);
    // Find works only once midi is set, which only Run(VF1MIDI&) does. The names-only Run leaves
    // it disabled unless an earlier call set midi.
    controls.at(kFind)->setEnabled(midi != nullptr);
    return exec();
}

int VF1MIDIDlg::Run(VF1MIDI& midi_) {
    // The pointer stays after Run returns; Find and ShowFound use it later.
    midi = &midi_;
    return Run(midi_.GetOutDevNames(), midi_.GetInDevNames());
}

void VF1MIDIDlg::Find() {
    if (!midi) return;
    // With no port, the search blocks this thread inside FindUnits, with the wait cursor shown
    // over the whole application until it returns.
    if (port == nullptr) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const std::vector<FoundUnit> units = midi->FindUnits();
        QApplication::restoreOverrideCursor();
        ShowFound(units);
        return;
    }
    QWidget* find = controls.at(kFind);
    // Disabled until the outcome arrives, so a second click cannot start a second search; the busy
    // cursor covers this dialog only.
    find->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // The outcome arrives on the window's thread. dialog is null when the dialog is gone, and only
    // outcome.Say runs then.
    port->Submit(SearchForUnits{}, OnWindowThread(this, [](VF1MIDIDlg* dialog, const LinkOutcome& outcome) {
                     outcome.Say();
                     if (!dialog) return;
                     dialog->unsetCursor();
                     dialog->controls.at(kFind)->setEnabled(true);
                     // Closed meanwhile: its selections have been taken already.
                     if (dialog->isVisible()) dialog->ShowFound(outcome.units);
                 }));
}

void VF1MIDIDlg::ShowFound(const std::vector<FoundUnit>& units) {
    // The lists as the search saw them, whose indexes the units name.
    const std::vector<std::string> outNames = midi->GetOutDevNames();
    const std::vector<std::string> inNames = midi->GetInDevNames();
    // One unit is taken at once. None brings a message and leaves chosen at -1. Several ask the
    // user, and an empty chooseUnit counts as a cancel.
    int chosen = units.size() == 1 ? 0 : -1;
    if (units.empty()) {
        ShowMessage("No unit answered.", MessageStyle::Info);
    } else if (units.size() > 1) {
        std::vector<std::string> texts;
        for (const FoundUnit& u : units) texts.push_back(FoundUnitText(u, outNames, inNames));
        chosen = chooseUnit ? chooseUnit(texts) : -1;
    }
    // Also rejects a row past the end of units, whatever chooseUnit returned.
    if (chosen >= 0 && static_cast<size_t>(chosen) < units.size()) {
        const FoundUnit& unit = units[static_cast<size_t>(chosen)];
        // unit.out and unit.in index the name lists read just above; Show selects those rows.
        outIndex = static_cast<int>(unit.out);
        inIndex = static_cast<int>(unit.in);
        deviceIdIndex = unit.deviceId;
        // The lists change under the user's eyes (and a screen reader's ears): say what changed.
        if (units.size() == 1) {
            // An index past its list prints "?" instead of failing.
            const auto name = [](const std::vector<std::string>& names, unsigned i) {
                return i < names.size() ? names[i] : std::string("?");
            };
            ShowMessage(Format("Found the unit at Out \"%s\", In \"%s\", device ID %d.",
                               name(outNames, unit.out).c_str(), name(inNames, unit.in).c_str(),
                               unit.deviceId + 1),
                        MessageStyle::Info);
        }
    }
    // Runs whether or not a unit was chosen: the controls show the current devices with the kept
    // selections.
    Show(outNames, inNames);
    // The user confirms with OK.
    controls.at(kOk)->setFocus();
}
