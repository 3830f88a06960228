#pragma once
// A transaction with the unit as a value: what is to be sent or asked for, carried whole, so that
// the thread that runs it needs nothing of the caller's objects. What became of it is a
// LinkOutcome: done, cancelled, or failed with the program's words for why and how far it got.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "midi/SysExMessages.h"
#include "midi/UnitFinder.h"
#include "model/GlobalRecord.h"
#include "model/PatchLayout.h"
#include "model/Report.h"

// A patch to the edit buffer or a slot.
struct SendPatchTo {
    PatchData data{};
    PatchTarget target;
};

// One parameter of the edit buffer, at 20 hi lo (address = hi * 256 + lo), 2 or 4 data bytes.
struct SendParameterValue {
    int address = 0;
    int value = 0;
    int width = 2;
};

// One block's stream bytes, at its real-time address.
struct SendBlockBytes {
    int address = 0;
    std::vector<uint8_t> stream;
};

// A controller's message passed on to the unit as it came.
struct PassMessage {
    std::vector<uint8_t> bytes;
};

// A bank file's bytes: the 202 images and the closing message.
struct SendBankBytes {
    std::vector<uint8_t> bank;
};

// How a reception ends without a person to say Load: once the answer is whole and nothing more
// came for quietMs, or, with nothing coming, after timeoutSeconds since the last byte.
struct ReceiveEnd {
    double timeoutSeconds = 5;
    int quietMs = 200;
};

// The patch request alone (the receive dialog sends it).
struct RequestPatchFrom {
    PatchTarget target;
};

// The request and the unit's answer, taken once the ticket says Load (or by the end rule).
struct ReceivePatchFrom {
    PatchTarget target;
    std::optional<ReceiveEnd> end;
};

// A dump started on the unit.
struct ReceiveBankDump {
    int capacity = 0; // 0: the MIDI object's own
    std::optional<ReceiveEnd> end;
};

struct GetGlobals {};

struct SetGlobals {
    GlobalRecord record{};
};

// Every unit that answers the global request, on any device.
struct SearchForUnits {};

// The ports and device ID the transactions after it use.
struct UsePorts {
    unsigned in = 0;
    unsigned out = 0;
    int deviceId = 0;
};

// Lets the output go (the LFO may take the device).
struct ReleaseOutput {};

using UnitTransaction = std::variant<SendPatchTo, SendParameterValue, SendBlockBytes, PassMessage, SendBankBytes,
                                     RequestPatchFrom, ReceivePatchFrom, ReceiveBankDump, GetGlobals,
                                     SetGlobals, SearchForUnits, UsePorts, ReleaseOutput>;

// What a transaction is, in a log line: "send parameter".
const char* TransactionName(const UnitTransaction& transaction);

enum class LinkResult { Done, Cancelled, Failed };

// One thing a transaction said, as the program's message function would have shown it.
struct LinkMessage {
    std::string text;
    MessageStyle style = MessageStyle::Info;
};

struct LinkOutcome {
    LinkResult result = LinkResult::Failed;
    // What it said, in order; a failure's reason is among them (the last error).
    std::vector<LinkMessage> messages;
    // How far it got: the patches a bank send handed over, the bytes a reception kept.
    int reached = 0;
    // What came back: the patch data, a bank dump (and every byte that arrived), the global
    // record, the units found.
    std::optional<PatchData> patch;
    std::vector<uint8_t> dump;
    int arrived = 0;
    std::optional<GlobalRecord> global;
    std::vector<FoundUnit> units;

    bool Done() const { return result == LinkResult::Done; }
    // The last error said, or empty.
    std::string Reason() const;
    // Says what it said, in order, through the program's message function.
    void Say() const;
};
