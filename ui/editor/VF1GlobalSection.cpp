/*
 * Builds the main window's Global section from a table of controls and moves the unit's global
 * settings between its drop-down lists and a GlobalRecord kept in fields. The level, threshold and
 * BPM lists run from the highest value down, so an entry's index is the maximum minus the value;
 * TransferToFields and TransferToControls convert both ways, and a value with no entry leaves its
 * list showing none. Get asks the unit through the port and shows what comes back; Set builds a
 * record from the lists and sends it only when every field is in range. Tap turns the gaps between
 * clicks into a tempo shown in the BPM list.
 */
#include "ui/editor/VF1GlobalSection.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <string>

#include "midi/UnitLink.h"
#include "model/Report.h"
#include "ui/widgets/Colours.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/LinkEnd.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/Palettes.h"

namespace {

constexpr int kTempoRadioGroup = 1;

using Id = VF1GlobalSection::ControlId;

// The section's controls; all lists are drop-down lists.
constexpr std::array kControls = {
    ControlSpec{Id::kGroup, DialogItemKind::GroupBox, "Global", 489, 4, 83, 154},
    ControlSpec{Id::kOutLevelLabel, DialogItemKind::Label, "Out Level", 496, 17, 42, 8},
    ControlSpec{Id::kOutLevelList, DialogItemKind::DropDownList, nullptr, 530, 14, 37, 92},
    ControlSpec{Id::kNsThreshLabel, DialogItemKind::Label, "NS Thresh", 496, 31, 34, 8},
    ControlSpec{Id::kNsThreshList, DialogItemKind::DropDownList, nullptr, 530, 29, 37, 79},
    ControlSpec{Id::kRevLevelLabel, DialogItemKind::Label, "Rev Lvl", 496, 46, 24, 8},
    ControlSpec{Id::kRevLevelList, DialogItemKind::DropDownList, nullptr, 530, 44, 37, 79},
    ControlSpec{Id::kDirectMixLabel, DialogItemKind::Label, "Direct Mix", 496, 61, 32, 8},
    ControlSpec{Id::kDirectMixList, DialogItemKind::DropDownList, nullptr, 530, 60, 37, 40},
    ControlSpec{Id::kBpmLabel, DialogItemKind::Label, "BPM", 496, 78, 19, 11},
    ControlSpec{Id::kTempoGroup, DialogItemKind::GroupBox, nullptr, 513, 70, 55, 44, kHidden},
    ControlSpec{Id::kInternalTempo, DialogItemKind::MokRadio, nullptr, 518, 76, 9, 11},
    ControlSpec{Id::kBpmList, DialogItemKind::DropDownList, nullptr, 530, 76, 37, 67},
    ControlSpec{Id::kTap, DialogItemKind::MokButton, "Tap", 530, 92, 36, 11},
    ControlSpec{Id::kMidiTempo, DialogItemKind::MokRadio, " MIDI", 518, 104, 32, 10},
    ControlSpec{Id::kOutputLabel, DialogItemKind::Label, "Output", 496, 116, 30, 9},
    ControlSpec{Id::kOutputList, DialogItemKind::DropDownList, nullptr, 495, 125, 71, 60},
    ControlSpec{Id::kGet, DialogItemKind::MokButton, "Get", 505, 143, 22, 11},
    ControlSpec{Id::kSet, DialogItemKind::MokButton, "Set", 534, 143, 22, 11},
};

// The controls that get the small label font, the lists among them.
constexpr Id kLabelFontControls[] = {
    Id::kGroup,        Id::kOutLevelLabel, Id::kNsThreshLabel, Id::kRevLevelLabel, Id::kDirectMixLabel,
    Id::kBpmLabel,     Id::kOutputLabel,   Id::kMidiTempo,     Id::kOutLevelList,  Id::kNsThreshList,
    Id::kRevLevelList, Id::kDirectMixList, Id::kBpmList,       Id::kOutputList};
// Each label names the list beside it for assistive technology.
constexpr std::pair<Id, Id> kLabelledLists[] = {
    {Id::kOutLevelLabel, Id::kOutLevelList}, {Id::kNsThreshLabel, Id::kNsThreshList},
    {Id::kRevLevelLabel, Id::kRevLevelList}, {Id::kDirectMixLabel, Id::kDirectMixList},
    {Id::kBpmLabel, Id::kBpmList},           {Id::kOutputLabel, Id::kOutputList},
};
// The ranges come from the record type, so the lists and the record's range check agree.
constexpr int kMaxLevel = GlobalRecord::kMaxLevel;
constexpr int kMaxThreshold = GlobalRecord::kMaxThreshold;
constexpr int kMinTempo = GlobalRecord::kMinTempo;
constexpr int kMaxTempo = GlobalRecord::kMaxTempo;
// A gap longer than three seconds ends a tap run, and the next tap starts a new one.
constexpr int kTapRunGapMs = 3000;

// Milliseconds of a steady clock cut to 32 bits; the tap code only subtracts two readings, and
// unsigned subtraction gives the right gap even when the count wraps.
uint32_t SystemTicks() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// A list index for a value; a value the list has no entry for selects none.
void SelectIndex(QComboBox* list, int index) {
    // An index outside the list, such as a negative one from a value above the maximum, clears the
    // selection rather than being handed to the list.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// The settings the unit reported out of range, one line each.
std::string OutOfRangeMessage(const GlobalRecord& record, const std::vector<GlobalField>& fields) {
    std::string text;
    // Lines are joined by newlines, with none before the first.
    for (const GlobalField field : fields) text += (text.empty() ? "" : "\n") + OutOfRangeText(record, field);
    return text;
}

} // namespace

VF1GlobalSection::VF1GlobalSection(QWidget* window_, UnitPort& port_)
    : QObject(window_), window(window_), port(port_), tapClock(SystemTicks) {
    controls = BuildControls(window, kControls);
    // Rows flagged hidden, here the tempo group box, stay out of the list that Show toggles.
    for (const ControlSpec& row : kControls)
        if (!(row.flags & kHidden)) shownWithSection.push_back(controls.at(row.id));
    outLevelList = Control<QComboBox>(controls, kOutLevelList);
    nsThreshList = Control<QComboBox>(controls, kNsThreshList);
    revLevelList = Control<QComboBox>(controls, kRevLevelList);
    directMixList = Control<QComboBox>(controls, kDirectMixList);
    bpmList = Control<QComboBox>(controls, kBpmList);
    outputList = Control<QComboBox>(controls, kOutputList);
    internalTempo = Control<MokCheckBox>(controls, kInternalTempo);
    midiTempo = Control<MokCheckBox>(controls, kMidiTempo);
    // The tempo's two buttons are a group of their own beside the window's Edit/A/B.
    for (MokCheckBox* box : {internalTempo, midiTempo}) box->SetRadioGroup(kTempoRadioGroup);

    // Entries go from kMaxLevel down to 0, so index i holds the value kMaxLevel minus i.
    for (int v = kMaxLevel; v >= 0; --v) {
        outLevelList->addItem(QString::fromStdString(LevelText(v)));
        revLevelList->addItem(QString::fromStdString(LevelText(v)));
    }
    for (int v = kMaxThreshold; v >= 0; --v) nsThreshList->addItem(QString::fromStdString(ThresholdText(v)));
    for (int mode = 0; mode < GlobalRecord::kDirectMixCount; ++mode)
        directMixList->addItem(QString::fromLatin1(DirectMixName(mode)));
    // Index 0 is kMaxTempo, and index kMaxTempo minus bpm holds bpm.
    for (int bpm = kMaxTempo; bpm >= kMinTempo; --bpm) bpmList->addItem(QString::number(bpm));
    for (int type = 0; type < GlobalRecord::kOutputCount; ++type)
        outputList->addItem(QString::fromLatin1(OutputName(type)));
    // 100%, 0 dB, 100%, Off, 120 BPM from the unit's own clock, the first output type.
    outLevelList->setCurrentIndex(50);
    nsThreshList->setCurrentIndex(20);
    revLevelList->setCurrentIndex(50);
    directMixList->setCurrentIndex(0);
    bpmList->setCurrentIndex(130);
    outputList->setCurrentIndex(0);
    internalTempo->SetCheck(1);

    const QFont labelFont = NamedFont("Arial", 7.5);
    for (const Id id : kLabelFontControls) controls.at(id)->setFont(labelFont);
    for (const auto& [label, list] : kLabelledLists)
        Control<QLabel>(controls, label)->setBuddy(controls.at(list));
    for (QComboBox* list : {outLevelList, nsThreshList, revLevelList, directMixList, bpmList, outputList})
        ApplyLcdColours(list);
    for (MokCheckBox* radio : {internalTempo, midiTempo})
        radio->SetColours(Colours::Red, Colours::Red, Colours::DarkGreen, Colours::Black);

    Connect();
    // The section starts hidden until the window shows it.
    Show(false);
}

QRect VF1GlobalSection::GroupRect() {
    const ControlSpec& group = kControls.front();
    // The group box is the table's first row, so its box in dialog units, converted to pixels, is
    // the section's outline.
    return DialogUnitsToPixels(group.x, group.y, group.w, group.h);
}

void VF1GlobalSection::Connect() {
    connect(Control<QPushButton>(controls, kGet), &QPushButton::clicked, this,
            &VF1GlobalSection::GetFromUnit);
    connect(Control<QPushButton>(controls, kSet), &QPushButton::clicked, this, &VF1GlobalSection::SetToUnit);
    connect(Control<QPushButton>(controls, kTap), &QPushButton::clicked, this, &VF1GlobalSection::Tap);
    // Each radio passes its own id and the handler checks exactly one of the two, so they act as a
    // pair whichever one is clicked.
    for (const Id id : {kInternalTempo, kMidiTempo})
        connect(Control<MokCheckBox>(controls, id), &QAbstractButton::clicked, this,
                [this, id] { OnTempoSourceClicked(id); });
}

void VF1GlobalSection::Show(bool shown) {
    for (QWidget* widget : shownWithSection) widget->setVisible(shown);
}

void VF1GlobalSection::PlaceLfoPanel(QWidget* panel) {
    const QRect group = controls.at(kGroup)->geometry();
    // The panel goes 4 pixels left of the group and 10 pixels below its bottom edge.
    panel->move(group.left() - 4, group.top() + group.height() + 10);
    // isVisibleTo(window) tells whether the group would show when the window does, so the panel
    // matches the section's state even while the window is hidden; from now on Show toggles it
    // with the section.
    panel->setVisible(controls.at(kGroup)->isVisibleTo(window));
    shownWithSection.push_back(panel);
}

void VF1GlobalSection::OnTempoSourceClicked(int id) {
    internalTempo->SetCheck(id == kInternalTempo ? 1 : 0);
    midiTempo->SetCheck(id == kMidiTempo ? 1 : 0);
}

void VF1GlobalSection::TransferToFields() {
    // A list that shows no entry keeps the value it was given: the unit gets back its own value,
    // not one made from "no entry".
    if (outLevelList->currentIndex() >= 0) fields.outLevel = kMaxLevel - outLevelList->currentIndex();
    // The list runs backward: index 5 in the threshold list means kMaxThreshold minus 5.
    if (nsThreshList->currentIndex() >= 0) fields.nsThreshold = kMaxThreshold - nsThreshList->currentIndex();
    if (revLevelList->currentIndex() >= 0) fields.reverbLevel = kMaxLevel - revLevelList->currentIndex();
    if (bpmList->currentIndex() >= 0) fields.tempo = kMaxTempo - bpmList->currentIndex();
}

void VF1GlobalSection::TransferToControls() {
    // These four lists run backward, so each value becomes the maximum minus the value; an
    // out-of-range value selects no entry.
    SelectIndex(outLevelList, kMaxLevel - fields.outLevel);
    SelectIndex(revLevelList, kMaxLevel - fields.reverbLevel);
    SelectIndex(nsThreshList, kMaxThreshold - fields.nsThreshold);
    SelectIndex(bpmList, kMaxTempo - fields.tempo);
}

GlobalRecord VF1GlobalSection::BuildRecord() {
    TransferToFields();
    // The output and direct mix lists are in value order, so the index is the value itself.
    if (outputList->currentIndex() >= 0) fields.output = outputList->currentIndex();
    if (directMixList->currentIndex() >= 0) fields.directMix = directMixList->currentIndex();
    GlobalRecord record = fields;
    // With MIDI tempo chosen the record carries the follow-MIDI marker instead of a BPM, while
    // fields keeps the list's tempo for a later internal one.
    if (!internalTempo->GetCheck()) record.tempo = GlobalRecord::kTempoFollowsMidi;
    return record;
}

void VF1GlobalSection::SetToUnit() {
    // A value the unit reported out of its range is shown as no entry and never sent back: Set
    // waits until each such list has been given a value.
    const GlobalRecord record = BuildRecord();
    const std::vector<GlobalField> bad = record.OutOfRange();
    if (!bad.empty()) {
        ShowMessage(OutOfRangeMessage(record, bad) + "\n\nNothing was sent: choose a value for each first.",
                    MessageStyle::Error);
        return;
    }
    // The outcome is only reported; the controls are left as they are.
    port.Submit(SetGlobals{record},
                OnWindowThread(this, [](VF1GlobalSection*, const LinkOutcome& outcome) { outcome.Say(); }));
}

void VF1GlobalSection::GetFromUnit() {
    port.Submit(GetGlobals{}, OnWindowThread(this, [](VF1GlobalSection* section, const LinkOutcome& outcome) {
                    outcome.Say();
                    // section is checked for null before use, and only a finished read that
                    // carries a record updates the controls.
                    if (section && outcome.Done() && outcome.global) section->ShowRead(*outcome.global);
                }));
}

void VF1GlobalSection::ShowRead(const GlobalRecord& record) {
    // The tempo before fields is replaced, used when the BPM list shows no entry.
    const int bpmListTempo = fields.tempo;
    fields = record;
    SelectIndex(outputList, fields.output);
    if (record.FollowsMidiClock()) {
        midiTempo->SetCheck(1);
        internalTempo->SetCheck(0);
        // The tempo is not the unit's to give now: the BPM list keeps what it shows.
        fields.tempo = bpmList->currentIndex() >= 0 ? kMaxTempo - bpmList->currentIndex() : bpmListTempo;
    } else {
        internalTempo->SetCheck(1);
        midiTempo->SetCheck(0);
    }
    SelectIndex(directMixList, fields.directMix);
    TransferToControls();
    // Out-of-range values are still taken into fields and show as no entry; the warning lists
    // them, and Set refuses to send until each has a value.
    if (const std::vector<GlobalField> bad = record.OutOfRange(); !bad.empty())
        ShowMessage(OutOfRangeMessage(record, bad), MessageStyle::Warning);
}

void VF1GlobalSection::SetTapClock(TickClock clock) {
    // An empty clock falls back to the system clock, so tapClock is never left empty.
    tapClock = clock ? std::move(clock) : TickClock(SystemTicks);
}

void VF1GlobalSection::Tap() {
    const uint32_t now = tapClock();
    // A run starts on the first tap ever or after a gap of more than 3000 ms; its first tap
    // records only the time.
    if (tapCount == 0 || now - lastTapTime > kTapRunGapMs) {
        lastTapTime = now;
        tapIndex = 0;
        tapCount = 1;
    } else {
        // Within a run the gap is at most 3000 ms, so it fits an int.
        const auto interval = static_cast<int>(now - lastTapTime);
        lastTapTime = now;
        // The intervals form a ring: once it is full, the oldest is overwritten.
        if (tapIndex == static_cast<int>(tapIntervals.size())) tapIndex = 0;
        tapIntervals[static_cast<size_t>(tapIndex++)] = interval;
        ++tapCount;
    }
    if (tapCount >= 2) {
        // Only this run's intervals count, up to the ring's size, since tapIndex went back to 0 at
        // the run's start; three taps give n = 2.
        const int n = std::min(tapCount - 1, static_cast<int>(tapIntervals.size()));
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += tapIntervals[static_cast<size_t>(i)];
        // Taps at 0, 500 and 1000 ms give intervals of 500 and 500, an average of 500 and 60000 /
        // 500 = 120 BPM; the clamp keeps the tempo inside the list's range, and the list entry is
        // picked from the truncated value.
        const int average = sum / n;
        // Beats a minute from milliseconds a beat, as one division: 60 / (ms / 1000) would first
        // round the beat's length to a float and make 300 ms 199.99998, shown as 199.
        tapTempo = std::clamp(60000.0f / static_cast<float>(average), float(kMinTempo), float(kMaxTempo));
    }
    // The first tap of a run shows the tempo of the last run.
    bpmList->setCurrentIndex(kMaxTempo - static_cast<int>(tapTempo));
}
