/*
 * Shared helpers of the command-line commands: file reading and writing, loading a bank or one
 * patch (from a single-patch file or a bank slot), naming checksum damage, and shaping names and
 * JSON for output. Failures end in OperationFailed, which callers turn into exit 1. Damage is
 * always named through NameDamage before StopOnDamage decides whether to go on, so a refusal never
 * comes without saying which file or slot was damaged.
 */
#include "cli/CliSupport.h"

#include <algorithm>

#include "library/BankFile.h"
#include "midi/PatchFile.h"
#include "model/FileIO.h"
#include "model/PatchImage.h"
#include "model/PatchText.h"
#include "model/Report.h"

std::vector<uint8_t> ReadBankOrFail(const std::string& path) {
    // Whatever the file holds up to that bound is a bank for the parser to judge.
    std::vector<uint8_t> bytes;
    if (!ReadFileUpTo(path, kBankReadLimit, bytes)) throw OperationFailed();
    return bytes;
}

void WriteFileOrFail(const std::string& path, std::span<const uint8_t> bytes) {
    if (!WriteFileReplacing(path, bytes)) throw OperationFailed();
}

void NameDamage(const std::string& path, int slot, const std::vector<int>& messages) {
    const std::string what =
        slot < 0 ? Format("\"%s\"", path.c_str()) : Format("Slot %s of \"%s\"", SlotName(slot), path.c_str());
    ShowMessage(Format("%s is damaged: %s.", what.c_str(), WrongChecksumText(messages).c_str()),
                MessageStyle::Error);
}

void StopOnDamage(Damaged damaged) {
    if (damaged == Damaged::Accept) return;
    ShowMessage("Damaged patches are refused; --accept-damaged takes them all the same.",
                MessageStyle::Error);
    throw OperationFailed();
}

std::unique_ptr<VF1Bank> LoadBankFile(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBankOrFail(path);
    // Damaged slots are kept rather than refused here, so the caller decides through
    // CheckBankDamage; a parse error becomes OperationFailed.
    try {
        return std::make_unique<VF1Bank>(bytes.data(), bytes.size(),
                                         BankReading{BankReading::Source::File, BankReading::Damaged::Keep});
    } catch (const BankParseError&) {
        throw OperationFailed();
    }
}

void CheckBankDamage(const VF1Bank& bank, const std::string& path, Damaged damaged, int except) {
    bool any = false;
    // Every damaged slot but except is named first, and StopOnDamage runs once afterwards, so a
    // refusal still lists all of them.
    for (const SlotDamage& d : bank.Findings().damaged) {
        if (d.slot == except) continue;
        NameDamage(path, d.slot, d.messages);
        any = true;
    }
    if (any) StopOnDamage(damaged);
}

VF1Algorithm& LoadPatch(VF1AlgorithmList& list, const std::string& path, int slot, Damaged damaged,
                        std::vector<int>* wrongChecksums) {
    PatchRead read = PatchFault::Unreadable;
    // A negative slot means a single-patch file; otherwise path is a bank and slot indexes into
    // it.
    if (slot < 0) {
        read = LoadPatchFile(path);
    } else {
        // The bank lives only to the end of this block, so the patch pointer is used only for its
        // image, taken here.
        const auto bank = LoadBankFile(path);
        VF1Patch* patch = bank->GetAt(slot);
        if (patch == nullptr || !patch->IsValid()) {
            ShowMessage(Format("Slot %s of \"%s\" is empty.", SlotName(slot), path.c_str()),
                        MessageStyle::Error);
            throw OperationFailed();
        }
        read = PatchFromImage(patch->Image());
    }
    if (!read) throw OperationFailed();
    if (read.Damaged()) {
        NameDamage(path, slot, read.wrongChecksums);
        StopOnDamage(damaged);
    }
    // Reached only when there was no damage or it was accepted, since a refusal throws above.
    if (wrongChecksums) *wrongChecksums = read.wrongChecksums;
    if (!list.LoadFromPatchData(*read)) throw OperationFailed();
    // The reference points into list and is valid only while list lives.
    return *list.GetCurrent();
}

std::string SlotList(const std::vector<int>& slots) {
    std::string text;
    // The separator goes only between names, so an empty vector gives an empty string.
    for (const int slot : slots) text += (text.empty() ? "" : ", ") + std::string(SlotName(slot));
    return text;
}

std::vector<int> EmptySlots(VF1Bank& bank) {
    std::vector<int> slots;
    for (int i = 0; i < bank.GetCount(); ++i)
        if (!bank.GetAt(i)->IsValid()) slots.push_back(i);
    return slots;
}

PatchImage LoadPatchImage(const std::string& path, Damaged damaged) {
    // Read once: the path may be a pipe or standard input.
    const PatchResult<PatchFileBytes> bytes = ReadCheckedPatchFile(path);
    if (!bytes) throw OperationFailed();
    if (bytes.Damaged()) {
        NameDamage(path, -1, bytes.wrongChecksums);
        StopOnDamage(damaged);
    }
    PatchImage image{};
    // Only the first kPatchImageSize bytes of what the file check returned form the image.
    std::copy(bytes->begin(), bytes->begin() + kPatchImageSize, image.begin());
    return image;
}

std::string Printable(const std::string& name) {
    std::string shown;
    const auto escape = [&shown](size_t from, size_t to, const std::string& text) {
        for (size_t k = from; k < to; ++k) shown += Format("\\x%02X", static_cast<unsigned char>(text[k]));
    };
    for (size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        // The length of a UTF-8 sequence by its first byte, and the least code point it may carry.
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xC2 && lead < 0xE0 ? 2
                              : lead >= 0xE0 && lead < 0xF0 ? 3
                              : lead >= 0xF0 && lead < 0xF5 ? 4
                                                            : 0;
        // A sequence cut off by the end of the name is not whole.
        bool whole = length > 0 && i + length <= name.size();
        unsigned code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        for (size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[i + k]);
            whole = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // The least code points reject overlong forms, such as E0H 80H 80H decoding to 0, below
        // 800H; surrogates D800H to DFFFH are refused too.
        static constexpr unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        whole = whole && code >= kLeast[length] && code <= 0x10FFFF && !(code >= 0xD800 && code < 0xE000);
        if (!whole) {
            // A bad sequence escapes only its lead byte and resumes at the next byte, so a valid
            // character after it still shows; a lone C3H at the end becomes "\xC3".
            escape(i, i + 1, name);
            ++i;
            continue;
        }
        // ESC (1BH) becomes "\x1B", and U+0085, two bytes C2H 85H, becomes "\xC2\x85".
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) escape(i, i + length, name);
        else shown.append(name, i, length);
        i += length;
    }
    return shown;
}

std::string DisplayName(const std::string& label, const std::string& name) {
    return ParamDisplayName(label, name);
}

std::string DumpJson(const nlohmann::ordered_json& value) {
    // With the replace handler, invalid UTF-8 in a string is replaced instead of making dump
    // throw.
    const std::string compact = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::string out;
    out.reserve(compact.size() + compact.size() / 4);
    bool inString = false;
    bool escaped = false;
    for (char c : compact) {
        out += c;
        // Escapes are tracked so that \" does not end a string, and ':' or ',' inside strings get
        // no blank: {"a":"x,y"} becomes {"a": "x,y"}.
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ':' || c == ',') {
            out += ' ';
        }
    }
    return out;
}
