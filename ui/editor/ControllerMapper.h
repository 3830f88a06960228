#pragma once
// The window's controllers: the Controller In heard beside the unit's In, the mappings kept in the
// file beside the settings, learning a controller for a parameter, and the values mapped
// controllers give the current patch. Messages are taken on the window's thread a batch at a time
// (the listener only queues and wakes it); a value goes in through the parameter's own setter, so
// the panel follows, the history makes one step of a gesture and, with real-time editing on, the
// unit hears it through the link as it hears any edit. What no mapping follows goes on to the unit
// when pass-through is on.

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controllers/ControllerBridge.h"
#include "controllers/ControllerSetup.h"

class ControllerInput;
class MidiDriver;
class VF1Algorithm;
class VF1Param;

class ControllerMapper : public QObject {
    Q_OBJECT
  public:
    // A controller's message for the unit's Out.
    using PassOn = std::function<void(const std::vector<uint8_t>& bytes)>;
    // The patch the controllers edit now (null: none).
    using EditedPatch = std::function<VF1Algorithm*()>;

    // The setup is read from path (empty: kept in memory only); a file that can't be read is said
    // once and never written over.
    ControllerMapper(MidiDriver& driver, std::string path, PassOn passOn, QObject* parent = nullptr);
    ~ControllerMapper() override;

    void SetEditedPatch(EditedPatch patch) { editedPatch = std::move(patch); }
    // Listens to the Controller In the setup names, if it is there.
    void Start();

    const ControllerSetup& Setup() const { return bridge.Setup(); }
    // The Controller In by name (empty: none); listened to at once, and kept in the file.
    void UseControllerIn(const std::string& name);
    void SetPassThrough(bool on);
    // The mappings as the list dialog left them.
    void SetMappings(std::vector<ControllerMapping> mappings);
    // Whether the Controller In is heard now.
    bool Listening() const;

    // The next controller that moves is mapped to target ("Delay: FB Lvl"). Escape (StopLearning)
    // ends it unmapped.
    void Learn(const std::string& target);
    void StopLearning();
    // The target learning waits for a controller for, if any.
    const std::optional<std::string>& LearningFor() const { return learning; }
    bool Forget(const std::string& target);
    // What a screen reader and the tooltip say of target: "mapped to CC 20 on channel 1",
    // "waiting for a controller", or empty.
    QString NoteFor(const std::string& target) const;

    // Takes what the Controller In queued (tests call it where the event loop would).
    void TakeMessages();
    // A message as the Controller In would queue it (the tests' knob box).
    void Hear(const std::vector<uint8_t>& bytes, int64_t ms);

  signals:
    // A mapped controller changed param of the current patch.
    void edited(VF1Param* param);
    // The mappings, or learning, changed: the marks follow.
    void mappingsChanged();
    // Learning ended with a mapping.
    void learned(const ControllerMapping& mapping);

  private:
    void Save();
    void FinishLearning(const ControllerSource& source);
    void LookAgain();
    // Listens to the device named pendingName, if it is there now.
    void OpenByName();

    MidiDriver& driver;
    std::string path;
    bool writable = true;
    PassOn passOn;
    EditedPatch editedPatch;
    ControllerBridge bridge;
    std::unique_ptr<ControllerInput> input;
    std::string pendingName; // a Controller In not there yet, looked for by this name
    std::optional<std::string> learning;
    std::unique_ptr<ControllerLearner> learner;
    QTimer settle;     // the learner's window, once a controller was heard
    QTimer lookAgain;  // a Controller In that went away, looked for by name
};
