/*
 * Reads the controller setup from a file, keeps it in the bridge, and saves every change to it
 * unless the file could not be read at start. Each change copies Setup(), alters the copy, hands
 * it back to the bridge whole and then saves. The listener's thread only wakes TakeMessages on
 * this object's thread, which passes each queued message to Hear. Hear gives it either to the
 * learner, while a controller is being learned, or to the bridge, which edits a parameter or
 * passes it on. A repeating timer looks again for a Controller In that is not heard.
 */
#include "ui/editor/ControllerMapper.h"

#include <chrono>

#include "controllers/ControllerTargets.h"
#include "midi/ControllerInput.h"
#include "midi/DeviceChoice.h"
#include "model/Report.h"
#include "model/VF1Param.h"

namespace {

// How often a Controller In that went away is looked for.
constexpr int kLookAgainMs = 500;

// Steady, so a wall-clock change can't stretch or cut the learner's window; the settle delay is
// SettleAt() minus this clock's now.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ControllerMapper::ControllerMapper(MidiDriver& driver_, std::string path_, PassOn passOn_, QObject* parent)
    : QObject(parent), driver(driver_), path(std::move(path_)), passOn(std::move(passOn_)) {
    // Empty path: the bridge keeps its default setup, and Save never writes.
    if (!path.empty()) {
        ControllerSetupRead read = ReadControllerSetup(path);
        if (read.setup) {
            bridge.SetSetup(std::move(*read.setup));
        } else {
            // Save returns at once while this is false, so a file that could not be read is not
            // replaced by a setup built from nothing.
            writable = false;
            ShowMessage(Format("The controller mappings \"%s\" can't be read (%s); controllers are not followed "
                               "this time, and the file is left as it is.",
                               path.c_str(), read.failure.c_str()),
                        MessageStyle::Warning);
        }
    }
    settle.setSingleShot(true);
    // Fires once, when the learner's window has run out; Settle decides from what was heard, and
    // no source leaves learning waiting.
    connect(&settle, &QTimer::timeout, this, [this] {
        if (!learner) return;
        if (const auto source = learner->Settle(SteadyMs())) FinishLearning(*source);
    });
    // Repeats, unlike settle; UseControllerIn starts it only for a named device.
    lookAgain.setInterval(kLookAgainMs);
    connect(&lookAgain, &QTimer::timeout, this, &ControllerMapper::LookAgain);
}

ControllerMapper::~ControllerMapper() = default;

void ControllerMapper::Start() {
    UseControllerIn(Setup().controllerIn);
}

void ControllerMapper::UseControllerIn(const std::string& name) {
    // The same device, heard: nothing to do (MIDI Settings closed without a change).
    if (name == Setup().controllerIn && !name.empty() && Listening()) return;
    ControllerSetup setup = Setup();
    const bool changed = setup.controllerIn != name;
    setup.controllerIn = name;
    bridge.SetSetup(setup);
    // The old listener goes before a new one is made; with an empty name none is left, so
    // TakeMessages and LookAgain return at once.
    input.reset();
    lookAgain.stop();
    if (!name.empty()) {
        // The listener's thread only queues and wakes the window's, once a batch.
        input = std::make_unique<ControllerInput>(driver, [this] {
            // The callback runs on the listener's thread; the queued call runs TakeMessages on
            // this object's thread.
            QMetaObject::invokeMethod(this, &ControllerMapper::TakeMessages, Qt::QueuedConnection);
        });
        // Kept so LookAgain can search by the same name later.
        pendingName = name;
        OpenByName();
        // Not there now, or gone later (its program ended, the cable was pulled): it is listened to
        // again once it is back.
        lookAgain.start();
    }
    // Only a new name is saved; reopening the same device writes nothing.
    if (changed) Save();
}

bool ControllerMapper::Listening() const {
    return input && input->Listening();
}

void ControllerMapper::LookAgain() {
    if (!input) return;
    if (input->Listening()) return;
    // Opened once and lost: the same device is asked to listen again rather than searched for.
    if (!input->Name().empty()) {
        input->ListenAgain();
        return;
    }
    // Never opened: the device was not there at start.
    OpenByName();
}

void ControllerMapper::OpenByName() {
    const DeviceChoice found = ResolveDevice(driver.InDeviceNames(), -1, pendingName);
    // Only Kept or Moved opens the index found; any other outcome leaves the input closed for
    // LookAgain's next round.
    if (found.outcome == DeviceChoice::Outcome::Kept || found.outcome == DeviceChoice::Outcome::Moved)
        input->Open(static_cast<unsigned>(found.index));
}

void ControllerMapper::SetPassThrough(bool on) {
    // Unchanged: nothing saved.
    if (Setup().passThrough == on) return;
    ControllerSetup setup = Setup();
    setup.passThrough = on;
    bridge.SetSetup(setup);
    Save();
}

void ControllerMapper::SetMappings(std::vector<ControllerMapping> mappings) {
    ControllerSetup setup = Setup();
    if (setup.mappings == mappings) return;
    setup.mappings.clear();
    // Rebuilt through Map one at a time, so Map's rules for a source or target already present
    // apply to the dialog's list as well.
    for (const ControllerMapping& m : mappings) setup.Map(m);
    bridge.SetSetup(setup);
    Save();
    emit mappingsChanged();
}

void ControllerMapper::Learn(const std::string& target) {
    learning = target;
    // A fresh learner each time, so a second Learn forgets what the first heard.
    learner = std::make_unique<ControllerLearner>();
    settle.stop();
    // What came before the choice is not the controller the user turns now.
    if (input) input->Take();
    emit mappingsChanged();
}

void ControllerMapper::StopLearning() {
    // Not learning: no signal.
    if (!learning) return;
    learning.reset();
    learner.reset();
    settle.stop();
    emit mappingsChanged();
}

bool ControllerMapper::Forget(const std::string& target) {
    ControllerSetup setup = Setup();
    // No mapping for target: nothing saved, no signal.
    if (!setup.Forget(target)) return false;
    bridge.SetSetup(setup);
    Save();
    emit mappingsChanged();
    return true;
}

QString ControllerMapper::NoteFor(const std::string& target) const {
    // Learning is shown before any mapping the target already has.
    if (learning && SameTarget(*learning, target)) return QStringLiteral("waiting for a controller");
    if (const ControllerMapping* m = Setup().ForTarget(target))
        return QStringLiteral("mapped to ") + QString::fromStdString(SourceText(m->source));
    return {};
}

void ControllerMapper::TakeMessages() {
    if (!input) return;
    for (const ControllerInput::Message& m : input->Take()) Hear(m.bytes, m.ms);
}

void ControllerMapper::Hear(const std::vector<uint8_t>& bytes, int64_t ms) {
    // While learning, no message reaches the bridge or pass-through.
    if (learner) {
        if (const auto source = learner->Hear(bytes, ms)) {
            FinishLearning(*source);
        } else if (learner->Heard() && !settle.isActive()) {
            // Started once, by the first message heard; e.g. SettleAt 1300 at now 1250 waits 50
            // ms, and a time already past waits 0.
            settle.start(static_cast<int>(std::max<int64_t>(0, learner->SettleAt() - SteadyMs())));
        }
        return;
    }
    // No callback, or one that returns null, gives the bridge no patch.
    const ControllerHeard heard = bridge.Hear(bytes, ms, editedPatch ? editedPatch() : nullptr);
    if (heard.edit) {
        heard.edit->param->SetValue(heard.edit->value);
        emit edited(heard.edit->param);
    } else if (heard.passOn && passOn) {
        passOn(bytes);
    }
}

void ControllerMapper::FinishLearning(const ControllerSource& source) {
    if (!learning) return;
    // Built before learning is reset, since it reads the target from it.
    const ControllerMapping mapping{source, *learning};
    learning.reset();
    learner.reset();
    settle.stop();
    ControllerSetup setup = Setup();
    setup.Map(mapping);
    bridge.SetSetup(setup);
    Save();
    emit mappingsChanged();
    // After mappingsChanged, so whoever hears learned sees the new mapping already in Setup().
    emit learned(mapping);
}

void ControllerMapper::Save() {
    if (path.empty() || !writable) return;
    WriteControllerSetup(path, Setup());
}
