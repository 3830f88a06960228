#pragma once
// What the archive's sources share: the clock its sightings are stamped with, the small text helpers
// of its queries, and the parameters of a layout that the search and the likeness of patches read.
// Included by the archive's own sources only.

#include <cctype>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "model/VF1Algorithm.h"

namespace archive_detail {

inline int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

// A hash as SQLite keeps it: the same 64 bits, signed.
inline int64_t AsInt(uint64_t hash) {
    return static_cast<int64_t>(hash);
}

inline std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

inline std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

inline std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

} // namespace archive_detail

// The parameters of one layout, from a patch that has it, and what --where clauses make of them.
struct Archive::Layout {
    std::unique_ptr<VF1Algorithm> algorithm;
    std::vector<ArchiveParam> params;
};
