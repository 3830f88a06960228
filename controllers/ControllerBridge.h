#pragma once
// From a controller's messages to parameter values: the decoder reads what a knob box sends
// (Control Changes, NRPN selection and data entry, pitch bend), the learner tells from the first
// messages of a moved controller what it is, and the bridge turns the messages of mapped
// controllers into the values of the open patch's parameters. None of them sends or sets anything:
// the caller puts the values in through the parameters' setters, the way a control does, so that
// the history records them and the unit hears them as it hears any edit.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "controllers/ControllerSetup.h"

class VF1Algorithm;
class VF1Param;

// One message as a controller means it.
struct ControllerMessage {
    enum class Type {
        ControlChange, // number 0..127, value 0..127
        Bend,          // value 0..16383
        NrpnSelect,    // one of the Control Changes that choose a parameter number (98..101)
        NrpnData,      // number 0..16383; value 0..16383, coarse when only the MSB came
        NrpnStep,      // number 0..16383; value +1 or -1
        ProgramChange, // value 0..127
        Other,         // nothing a controller mapping reads
    };
    Type type = Type::Other;
    int channel = 1;
    int number = 0;
    int value = 0;
    bool coarse = false; // data entry's MSB alone: value is the MSB spread over 0..16383
};

// Reads messages one at a time, following each channel's NRPN selection and data entry MSB.
class ControllerDecoder {
  public:
    ControllerMessage Read(std::span<const uint8_t> bytes);

  private:
    struct Channel {
        int selectMsb = -1;
        int selectLsb = -1;
        bool registered = false; // an RPN is selected: data entry is not ours
        int dataMsb = 0;
    };
    std::array<Channel, 16> channels;
};

// Tells what kind of controller moved from its first messages.
class ControllerLearner {
  public:
    // How long after a controller's first message the learner decides on what it heard.
    static constexpr int kWindowMs = 400;

    // A message heard while learning, at ms; the controller once the stream shows it (pitch bend,
    // an NRPN's data, a 14-bit pair, or four values of one Control Change).
    std::optional<ControllerSource> Hear(std::span<const uint8_t> bytes, int64_t ms);
    // The controller heard so far, once the window since its first message has passed.
    std::optional<ControllerSource> Settle(int64_t ms);
    // A controller has been heard and awaits Settle at SettleAt.
    bool Heard() const { return candidate.has_value(); }
    int64_t SettleAt() const { return first + kWindowMs; }

  private:
    ControllerSource Decide() const;

    ControllerDecoder decoder;
    std::optional<ControllerSource> candidate; // channel and number of the first Control Change
    std::vector<int> values;
    int64_t first = 0;
};

// A value the bridge has for a parameter.
struct ControllerEdit {
    VF1Param* param = nullptr;
    int value = 0;
};

// What one message did.
struct ControllerHeard {
    // The mapping that follows the message, if any (also when its parameter is not in the patch).
    const ControllerMapping* mapping = nullptr;
    // The new value of the mapped parameter, when it changes.
    std::optional<ControllerEdit> edit;
    // The message goes on to the unit as it is: pass-through is on and no mapping follows it.
    bool passOn = false;
};

class ControllerBridge {
  public:
    explicit ControllerBridge(ControllerSetup setup = {});

    void SetSetup(ControllerSetup setup);
    const ControllerSetup& Setup() const { return setup; }

    // A message at ms (any clock in milliseconds) against patch (null: none open).
    ControllerHeard Hear(std::span<const uint8_t> bytes, int64_t ms, VF1Algorithm* patch);

  private:
    struct State {
        int msb = 0; // a 14-bit pair's MSB
        int64_t lastTurn = -1;
    };
    const ControllerMapping* Follows(const ControllerMessage& message, size_t& index) const;

    ControllerSetup setup;
    ControllerDecoder decoder;
    std::vector<State> states; // one a mapping
};
