#pragma once
// Shared pieces of the command-line tool: exit codes, file access, loading a patch from a
// single-patch file or a bank slot, and the JSON writer.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library/VF1Bank.h"
#include "model/VF1Algorithm.h"

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDifferent = 3;

// A usage error found after the command line was parsed (a bad assignment, say): exit 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An operation that failed after its message was shown: exit 1.
class OperationFailed : public std::runtime_error {
  public:
    OperationFailed() : std::runtime_error("failed") {}
};

// Files in and out, with OperationFailed once the message has been shown: a bank file as far as
// a bank is read, and any file written through the one safe writer.
std::vector<uint8_t> ReadBankOrFail(const std::string& path);
void WriteFileOrFail(const std::string& path, std::span<const uint8_t> bytes);

// What a command does with a patch whose checksums are wrong (--accept-damaged): it names the
// damage on stderr either way; refused, it stops there (exit 1, nothing written); accepted, it
// goes on, and what it writes carries checksums of its own, as the user asked.
enum class Damaged { Refuse, Accept };

// Says that a patch file (slot < 0) or a bank's slot is damaged: "\"p.syx\" is damaged: the
// checksum of message 2 is wrong." or "Slot A57 of \"b.syx\" is damaged: ...".
void NameDamage(const std::string& path, int slot, const std::vector<int>& messages);
// After the damage has been named: throws OperationFailed when it is refused.
void StopOnDamage(Damaged damaged);

// A bank file with its slots whose checksums are wrong kept as they are (VF1Bank marks them).
std::unique_ptr<VF1Bank> LoadBankFile(const std::string& path);
// Names every damaged slot of the bank but except, then stops when damage is refused.
void CheckBankDamage(const VF1Bank& bank, const std::string& path, Damaged damaged, int except = -1);

// The bank's empty slots as a list: "A5, B17".
std::string SlotList(const std::vector<int>& slots);
std::vector<int> EmptySlots(VF1Bank& bank);

// The image of a single-patch file, checked as the editor's Load checks it and its damage named.
PatchImage LoadPatchImage(const std::string& path, Damaged damaged);

// Opens a patch in list: from a single-patch file, or from a bank's slot when slot >= 0; its
// damage is named, and the messages with wrong checksums go to wrongChecksums when given.
VF1Algorithm& LoadPatch(VF1AlgorithmList& list, const std::string& path, int slot,
                        Damaged damaged = Damaged::Refuse, std::vector<int>* wrongChecksums = nullptr);

// A name from outside (a MIDI device or port) as the terminal may be given it: control characters
// (00H to 1FH, 7FH, the C1 controls 80H to 9FH) and bytes that are no UTF-8 shown as \xNN, so that
// a name cannot move the cursor, clear the screen or retitle the window.
std::string Printable(const std::string& name);

// The parameter's label and name as one line: line breaks shown as blanks.
std::string DisplayName(const std::string& label, const std::string& name);

// Writes JSON on one line with a blank after every ':' and ',' outside strings.
std::string DumpJson(const nlohmann::ordered_json& value);
