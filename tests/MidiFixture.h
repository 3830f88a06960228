#pragma once
// What the tests of the MIDI object share: the recording driver behind it with scripted dialogs
// and recorded messages (the Midi fixture), the unit's answers as bytes, and the messages the
// object gives.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "midi/VF1MIDI.h"
#include "model/RealTime.h"
#include "model/SysEx.h"
#include "model/VF1Algorithm.h"
#include "model/VF1Effect.h"
#include "model/VF1Param.h"
#include "tests/support/PatchToUnit.h"
#include "tests/support/QuickTimings.h"
#include "tests/support/TestDrivers.h"
#include "tests/support/TestSupport.h"

namespace midi_test {

using Bytes = std::vector<uint8_t>;
using Call = RecordingDriver::Call;

inline Bytes Slice(const uint8_t* data, size_t from, size_t n) {
    return Bytes(data + from, data + from + n);
}

template <typename T> inline std::vector<T> Concat(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline const PatchAddressBytes kEditBuffer{0x10, 0x00, 0x00};

// The unit's answer to a patch request, and the same patch in the single-patch file's layout.
inline Bytes Reply410(const PatchData& data) {
    return PatchReplyMessages(data, kEditBuffer, 0);
}
inline Bytes Reply598(const PatchData& data, const PatchAddressBytes& base = kEditBuffer) {
    const PatchImage image = PatchImageMessages(data, base, 0);
    return Concat(Bytes(image.begin(), image.end()), Hex("F0 41 00 00 23 12 60 00 00 00 00 20 F7"));
}

inline Bytes GlobalReply(int dataBytes) {
    Bytes m = Hex("F0 41 00 00 23 12 08 01 1C");
    for (int i = 0; i < dataBytes; ++i) m.push_back(static_cast<uint8_t>(i % 16));
    m.push_back(SysExChecksum(0x25, std::span<const uint8_t>(m.data() + 9, static_cast<size_t>(dataBytes))));
    m.push_back(kSysExEnd);
    return m;
}

inline int ElapsedMs(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

// The live parameter of a block with the given name.
inline VF1Param& ParamNamed(VF1Algorithm& algorithm, int block, const std::string& name) {
    for (VF1Param* p : algorithm.GetBlock(block)->LiveParams())
        if (p->GetName() == name) return *p;
    throw std::runtime_error("no parameter " + name);
}

// While it lives, patch's edits go to the unit through the MIDI object.
class RealTimeEditsOn : public PatchToUnit {
  public:
    explicit RealTimeEditsOn(VF1Algorithm& patch) : PatchToUnit(patch, VF1MIDI::Instance()) {}
};

constexpr const char* kWrongPatchSize =
    "Didn't receive the right number of bytes for a Patch.  Cancelling reception.";
constexpr const char* kIncomprehensible =
    "Incomprehensible error!  midiOutLongMsg() returned OK and MOM_DONE was received, but the MIDIHDR's "
    "MHDR_DONE flagwasn't sent.  Attempting to ignore and continue...";

inline std::string OpenFailed(int rc) {
    return Format("Error opening MIDI output device - midiOutOpen() rc = %d.\n\nUnable to send MIDI "
                  "patch/parameter.  Make sure you've selected a valid MIDI Out Device.",
                  rc);
}
inline std::string CallFailed(const char* call, const char* what, const char* direction) {
    return Format(
        "Error in MIDI call %s.\n\nUnable to %s.  Make sure you've selected a valid MIDI %s Device.", call,
        what, direction);
}
inline std::string CallFailed(const std::string& call, const char* what, const char* direction) {
    return CallFailed(call.c_str(), what, direction);
}
inline std::string ReceptionFinishFailed(const char* call) {
    return Format("Error finishing MIDI reception, in call %s.  You may be unable to perform any more MIDI "
                  "transfers until you restart the program or your MIDI device.",
                  call);
}

// VF1MIDI on a recording driver, with scripted dialogs and recorded messages.
class Midi : public ::testing::Test {
  protected:
    void SetUp() override {
        VF1MIDI::Release();
        midi().SetDriver(&driver);
        midi().SetDialogs(&dialogs);
        midi().SetTimings(QuickTimings());
    }
    void TearDown() override {
        driver.WaitForReplies();
        midi().SetDriver(nullptr);
        VF1MIDI::Release();
    }
    static VF1MIDI& midi() { return VF1MIDI::Instance(); }

    // Answers every patch request with reply, delivered in the given pieces; the dialog stays
    // open until all of it has been delivered.
    void AnswerPatchRequests(const Bytes& reply, std::vector<size_t> pieces = {}) {
        driver.OnSend([this, reply, pieces](const Bytes& m) {
            if (m.size() == 14 && m[5] == kCommandRQ1 && m[10] == 0x03) driver.Reply(reply, pieces);
        });
        dialogs.whileOpen = [this] { driver.WaitForReplies(); };
    }

    MessageRecorder messages;
    RecordingDriver driver;
    ScriptedTransfers dialogs;
};

} // namespace midi_test
