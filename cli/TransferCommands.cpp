#include "cli/TransferCommands.h"

#include <memory>
#include <optional>
#include <vector>

#include "cli/CliSupport.h"
#include "library/BankFile.h"
#include "midi/PatchFile.h"
#include "midi/UnitTransaction.h"
#include "model/Report.h"

namespace {

// A reception without a person ends once the line has been quiet this long after the expected
// bytes (a patch's answer, a bank's dump), or once the timeout has passed since the last byte, so
// that a slow transfer that is still arriving goes on.
constexpr int kPatchQuietMs = 300;
constexpr int kBankQuietMs = 500;

// "edit" or a slot name.
std::optional<PatchTarget> ParseTarget(const std::string& text) {
    if (text.empty() || text == "edit") return PatchTarget::EditBuffer();
    const int slot = SlotFromName(text.c_str());
    if (slot < 0) return std::nullopt;
    return PatchTarget::Memory(slot);
}

// A bank as the bank manager takes it in: parsed with salvage, and refused whole when it cannot be
// parsed at all or when it still has empty slots (complete says so, with its message; the tool
// names them).
std::unique_ptr<VF1Bank> TakeWholeBank(const uint8_t* data, size_t length, bool (*complete)(const VF1Bank&),
                                       BankReading reading) {
    std::unique_ptr<VF1Bank> bank = TakeBank(data, length, reading);
    if (bank == nullptr) throw OperationFailed();
    if (!complete(*bank)) {
        ShowMessage(Format("Empty slots: %s.", SlotList(EmptySlots(*bank)).c_str()), MessageStyle::Error);
        throw OperationFailed();
    }
    return bank;
}

} // namespace

int RunSendPatch(VF1MIDI& midi, const PortOptions& ports, const std::string& path, const std::string& to,
                 Damaged damaged) {
    const std::optional<PatchTarget> target = ParseTarget(to);
    if (!target) throw UsageError("--to takes edit or a slot A1..B101: " + to);
    // The file first: a patch that can't be loaded opens no device.
    VF1AlgorithmList list;
    VF1Algorithm& algorithm = LoadPatch(list, path, -1, damaged);
    DeviceSession session(midi, ports, kSendsOnly);
    return session.Run(SendPatchTo{algorithm.GetPatchData(), *target}).Done() ? kExitOk : kExitFailed;
}

int RunRequestPatch(VF1MIDI& midi, const PortOptions& ports, const std::string& from,
                    const std::string& output, double timeout) {
    const std::optional<PatchTarget> target = ParseTarget(from);
    if (!target) throw UsageError("--from takes edit or a slot A1..B101: " + from);
    DeviceSession session(midi, ports, kOutAndIn);
    const LinkOutcome reception = session.Run(ReceivePatchFrom{*target, ReceiveEnd{timeout, kPatchQuietMs}});
    if (reception.result == LinkResult::Cancelled) {
        ShowMessage(Format("No patch arrived within %g seconds.", timeout), MessageStyle::Error);
        return kExitFailed;
    }
    if (!reception.Done() || !reception.patch) return kExitFailed;
    VF1AlgorithmList list;
    if (!list.LoadFromPatchData(*reception.patch)) return kExitFailed;
    return SavePatchFile(list.GetCurrent()->GetPatchData(), ports.deviceId, output) ? kExitOk : kExitFailed;
}

int RunSendBank(VF1MIDI& midi, const PortOptions& ports, const std::string& path, Damaged damaged) {
    std::vector<uint8_t> bytes;
    if (!ReadBankFile(path, bytes)) return kExitFailed;
    // A damaged slot would reach the unit with checksums of its own: only when accepted.
    const auto bank = TakeWholeBank(bytes.data(), bytes.size(), BankCanBeSent,
                                    {BankReading::Source::File, BankReading::Damaged::Keep});
    CheckBankDamage(*bank, path, damaged);
    DeviceSession session(midi, ports, kSendsOnly);
    return session.Run(SendBankBytes{BankFileBytes(*bank, ports.deviceId, ImageDeviceIds::AsTheyAre)}).Done()
               ? kExitOk
               : kExitFailed;
}

int RunReceiveBank(VF1MIDI& midi, const PortOptions& ports, const std::string& output, double timeout) {
    DeviceSession session(midi, ports, kInOnly);
    const LinkOutcome dump = session.Run(ReceiveBankDump{0, ReceiveEnd{timeout, kBankQuietMs}});
    // Also after a failure that has been reported: the tool has always named the timeout here.
    if (!dump.Done()) {
        ShowMessage(Format("No complete bank arrived within %g seconds.", timeout), MessageStyle::Error);
        return kExitFailed;
    }
    // What arrived damaged is named slot by slot; the other slots are kept.
    const std::unique_ptr<VF1Bank> bank = TakeBank(dump.dump.data(), dump.dump.size(),
                                                   {BankReading::Source::Dump, BankReading::Damaged::Empty});
    if (bank == nullptr) throw OperationFailed();
    if (bank->AllValid()) {
        // The dump's images keep the unit's device IDs.
        if (!SaveBankFile(*bank, output, ports.deviceId, ImageDeviceIds::AsTheyAre)) throw OperationFailed();
        return kExitOk;
    }
    // A bank file has no empty slots of its own: the dump is written as it arrived, so that the
    // slots it lost read as empty and nothing damaged in it is given a checksum it didn't carry.
    WriteFileOrFail(output, dump.dump);
    ShowMessage(Format("\"%s\" holds the bank as it arrived: the slots named read as empty.", output.c_str()),
                MessageStyle::Error);
    return kExitFailed;
}
