#pragma once
// The MIDI object: the output and input ports, the device ID every message carries, and every
// transaction with the unit. It sends what it is given and gives back what it received as values;
// patch files and images are midi/PatchFile.h's.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi/MidiDriver.h"
#include "midi/MidiTimings.h"
#include "midi/Reception.h"
#include "midi/SysExMessages.h"
#include "midi/TransferDialogs.h"
#include "midi/UnitFinder.h"
#include "model/GlobalRecord.h"
#include "model/PatchLayout.h"
#include "model/RealTime.h"

class VF1Effect;

inline constexpr int kInputBufferCount = 16;
// A bank goes out in chunks of 20 patch images.
inline constexpr int kBankChunkSize = 20 * kPatchImageSize; // 11700
// What a bank reception keeps: the bank file and 1000 bytes more, so that what the unit sends
// behind its dump still counts.
inline constexpr int kBankReceiveCapacity = kBankFileSize + 1000; // 119183

// How a reception ended: what the caller asked for arrived; the user cancelled (in the tool, the
// time ran out); or it failed, and the program has said why.
enum class ReceiveResult { Received, Cancelled, Failed };

struct PatchReception {
    ReceiveResult result = ReceiveResult::Failed;
    // When received: the patch data of the unit's 410-byte answer or of a 598-byte dump.
    PatchData data{};
    int bytes = 0;
};

struct GlobalReception {
    // Cancelled: no answer came within the wait (nothing is said of it); Failed: the reception
    // failed or the answer arrived damaged, and the program has said so.
    ReceiveResult result = ReceiveResult::Failed;
    GlobalRecord record{};
};

struct BankReception {
    ReceiveResult result = ReceiveResult::Failed;
    // When received: the dump as far as the capacity holds it (at least the 202 images).
    std::vector<uint8_t> bytes;
    // Every byte that arrived, those past the capacity included.
    int arrived = 0;
};

// Whoever runs the transactions on a thread of its own (the link to the unit, midi/UnitLink.h): a
// transaction called on any other thread first waits for its turn there, so that it neither
// overlaps nor overtakes what was handed to the link before it.
class TransactionGate {
  public:
    virtual ~TransactionGate() = default;
    virtual bool OnOwnThread() const = 0;
    // Returns once the turn is the caller's; Leave gives it back.
    virtual void Enter() = 0;
    virtual void Leave() = 0;
};

// The turn on a gate for everything the calling thread does with the MIDI object while it lives;
// taken once per thread (a transaction that another runs on the same thread is part of its turn),
// and not at all on the gate's own thread.
class TransactionTurn {
  public:
    explicit TransactionTurn(TransactionGate* gate);
    ~TransactionTurn();
    TransactionTurn(const TransactionTurn&) = delete;
    TransactionTurn& operator=(const TransactionTurn&) = delete;

  private:
    TransactionGate* gate;
};

// VF1MIDI: the MIDI object, the one way to the unit.
class VF1MIDI : public RealTimeSink {
  public:
    static VF1MIDI& Instance();
    static void Release();

    // The driver the object talks to (not owned) and whoever waits on the user.
    void SetDriver(MidiDriver* driver);
    MidiDriver* GetDriver() const { return driver; }
    void SetDialogs(TransferDialogs* dialogs_) { dialogs = dialogs_; }
    TransferDialogs* GetDialogs() const { return dialogs; }
    void SetLFODialog(LfoControl* lfo) { lfoDialog = lfo; }
    LfoControl* GetLFODialog() const { return lfoDialog; }
    void SetTimings(const MidiTimings& timings_) { timings = timings_; }
    void SetGate(TransactionGate* gate_) { gate = gate_; }
    TransactionGate* Gate() const { return gate; }
    const MidiTimings& Timings() const { return timings; }

    int GetNumInDevs();
    int GetNumOutDevs();
    std::vector<std::string> GetInDevNames();
    std::vector<std::string> GetOutDevNames();
    void SetOutDevice(unsigned index);
    unsigned GetOutDevice() const { return outDevice; }
    void SetInDevice(unsigned index);
    unsigned GetInDevice() const { return inDevice; }
    void SetDeviceID(int id);
    int GetDeviceID() const { return deviceId; }

    bool OpenOutput();
    void CloseOutput();
    bool IsOutputOpen() const { return outputOpen; }
    // While the output is open, the In device is listened to as well (what it says is not kept),
    // connected before the output: on a JACK server the program's client then runs after the
    // unit's in each cycle, so that a unit whose client stops running stops the program's cycles
    // too and what was sent to it fails, as on a server that waits for every client, instead of
    // passing for delivered. For the tool's sends, whose every byte waits a period longer.
    void SetListenWhileSending(bool on) { listenWhileSending = on; }

    // Transactions with the unit.
    bool SendPatch(const PatchData& data, PatchTarget target);
    bool RequestPatch(PatchTarget target);
    // Opens the input, lets the dialogs send the request and wait, and takes the answer apart.
    PatchReception ReceivePatch(PatchTarget target);
    bool SendBlock(VF1Effect& block) override;
    // A block's stream bytes, as WriteStream gives them, at its real-time address.
    bool SendBlockStream(int address, std::span<const uint8_t> stream);
    bool SendParameter(int address, int value, int width) override;
    bool SendEditBuffer(const PatchData& data, Delivered delivered) override;
    // A controller's message that no mapping follows, passed on to the unit as it came (a Control
    // Change, a pitch bend, a program change).
    bool SendChannelMessage(std::span<const uint8_t> bytes);
    bool SetGlobal(const GlobalRecord& global);
    // The unit's answer to the global request: its one record, or why there is none.
    GlobalReception GetGlobal();
    // A bank file's bytes (the 202 images and the closing message), in chunks of 20 patches.
    bool SendBank(std::span<const uint8_t> bank);
    // A dump started on the unit; capacity bounds what is kept of it.
    BankReception ReceiveBank(int capacity = kBankReceiveCapacity);

    // Every unit that answers the global request, on any device: the LFO stops and the output
    // closes first (midi/UnitFinder.h). Only read requests go out.
    std::vector<FoundUnit> FindUnits();

    // The reception counter the transfer dialogs show: the bytes of the messages kept, those that
    // are what the transaction waits for.
    int ReceivedCount() const { return rxCount.load(std::memory_order_acquire); }
    // Whether the port under a running reception has stopped working (its server or the device's
    // port went away): the transfer dialogs stop waiting then.
    bool InputFailed() const { return inputOpen && driver && driver->InputState().failure != 0; }
    void ResetReceivedCount() { rxCount.store(0, std::memory_order_release); }
    // Whether a bank reception has kept the unit's end-of-bulk message: the dump is over, however
    // many of its bytes came.
    bool DumpEnded() const { return gatherer.DumpEnded(); }

  private:
    VF1MIDI();
    // What a sent message must have done for the send to count: gone out with the driver's done
    // notice (a request, the global settings); or also arrived whole, which a driver that can tell
    // is asked about (a period an xrun may have dropped), else it goes once more: a parameter or a
    // block, keeping the short messages' spacing, or a patch, followed by the unit's pause to
    // store it.
    enum class Delivery { Done, Short, Patch };
    // The output open: opened afresh when the device's port went away (the unit may be back).
    bool OutputReady();
    // Sends one outgoing message (or several back to back) as one long message, and waits for its
    // done notice.
    bool SendMessage(std::span<const uint8_t> bytes, const MidiWait& wait,
                     Delivery delivery = Delivery::Done, const char* what = "");
    // One go of it: sent, failed (and said why), or (a patch) gone out in periods an xrun may
    // have dropped.
    enum class SendResult { Sent, Failed, MayBeLost };
    SendResult SendOnce(std::span<const uint8_t> bytes, const MidiWait& wait, Delivery delivery);
    // Sends the bank's patches that went out in periods an xrun may have dropped, and says how
    // many; false (after its message) when some still may not have arrived.
    bool ResendLostPatches(std::span<const uint8_t> bank, std::vector<int> lost);

    // The reception frame: opens the input, queues n buffers and starts it, keeping what awaited
    // says in destination; callError receives the failing call's text.
    bool OpenReception(int buffers, ReplyGatherer::Awaited awaited, const PatchAddressBytes& start,
                       uint8_t* destination, int capacity, std::string& callError);
    enum class Teardown { Global, Patch, Bank };
    // Ends every reception the same way: stops, resets and closes the input in the transaction's
    // order, reports a requeue failure, then the failure of the reception (what it was unable to
    // do) or of its teardown. True when there was none.
    bool EndReception(Teardown order, int buffers, const std::string& callError, const char* what);
    void StopListening();
    void InputCallback(int notice, MidiInBuffer* buffer);
    void RequeueInputBuffer(int index);
    void ReportRequeueFailure();

    int deviceId = 0;
    MidiTimings timings;
    // An outgoing message: kept here while the driver may still read it.
    std::array<uint8_t, kPatchFileSize> outBuffer{};
    bool inputOpen = false;
    bool listenWhileSending = false;
    bool listening = false; // the input is open for SetListenWhileSending, not for a reception
    bool inputMayHaveLost = false; // the last reception's port may have dropped a period
    bool outputOpen = false;
    unsigned outDevice = 0;
    unsigned inDevice = 0;
    LfoControl* lfoDialog = nullptr;
    std::array<MidiInBuffer, kInputBufferCount> inBuffers;

    MidiDriver* driver = nullptr;
    TransferDialogs* dialogs = nullptr;
    TransactionGate* gate = nullptr;
    MidiLongMessage outMessage;
    // The end of the pause behind the last short message: the next send starts no earlier.
    std::chrono::steady_clock::time_point nextSend{};

    // Shared with the driver's callback thread; the gatherer is the callback's alone while the
    // input runs.
    ReplyGatherer gatherer;
    std::atomic<int> rxCapacity{0};
    std::atomic<int> rxCount{0};
    std::atomic<int> requeueFailure{0};
    // Where a patch reply is gathered.
    std::array<uint8_t, kPatchFileSize> rxPatch{};
};

// Flags the driver callbacks set; the user-interface thread clears each before the call that
// will set it and polls.
struct MidiFlags {
    std::atomic<bool> opened{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> done{false};
};
MidiFlags& SharedMidiFlags();
