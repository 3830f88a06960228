#pragma once
// The open patches kept between runs, so that neither a closed window nor a crash loses an edit:
// a small text file in the user's state folder, rewritten a moment after each change. Its form:
//
//   Quellin session 1
//   patches <count> current <index>
//   patch <edited 0|1> <From text>          one block of three lines per open patch
//   data <388 bytes as hexadecimal>         the patch as edited
//   stored <388 bytes as hexadecimal>       the patch as it was opened, last saved or sent
//   banks <count>                           the bank manager's unsaved banks (may be missing)
//   bank <number> <slots> <changed> <name>  one block per bank:
//   saved <585 bytes as hexadecimal>        each slot as last loaded or saved,
//   changed <slot> <585 bytes as hex>       then each slot changed since, as it is now
//   end
//
// Reading is bounded: a file larger than kMaxSessionBytes, or with more than kMaxSessionPatches
// patches, is damaged. Both bounds leave room for far more patches than anyone keeps open (a
// patch takes about 1.6 kB here: ten thousand of them fit).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "library/KeptBank.h"
#include "model/PatchLayout.h"

struct SessionPatch {
    PatchData data{};
    PatchData stored{};
    std::string from;
    bool edited = false;
};

struct Session {
    std::vector<SessionPatch> patches;
    int current = 0;
    std::vector<KeptBank> banks;
};

inline constexpr int kMaxSessionPatches = 10000;
inline constexpr size_t kMaxSessionBytes = 24u << 20;
inline constexpr int kMaxSessionBanks = 2;

std::vector<uint8_t> SessionBytes(const Session& session);
// False when the bytes are not a session this program wrote.
bool ParseSession(std::span<const uint8_t> bytes, Session& session);

// The folder of the windows' session files (SessionFiles.h): $XDG_STATE_HOME/quellin, by default
// ~/.local/state/quellin; empty when neither variable names a folder.
std::string DefaultSessionFolder();
