#pragma once
// What the archive's tests share: patches made by name and settings, their messages, MIDI files
// of them cut into packets as sequencers record them, a scratch folder, and an archive opened in it.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "archive/Archive.h"
#include "archive/ArchiveExport.h"
#include "archive/ArchiveRecorder.h"
#include "archive/Sqlite.h"
#include "library/BankFile.h"
#include "midi/MessageRun.h"
#include "midi/StandardMidiFile.h"
#include "midi/SysExMessages.h"
#include "model/FileIO.h"
#include "model/PatchImage.h"
#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

namespace archive_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline PatchData DataOf(int algorithm, const std::string& name) {
    VF1Algorithm a(algorithm);
    a.SetName(name);
    PatchData data{};
    a.WritePatchData(data.data());
    return data;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

template <size_t N> inline Bytes B(const std::array<uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

inline Bytes Image(const PatchData& data, int slot) {
    return B(PatchImageMessages(data, slot == kEditBufferSlot ? kEditBufferAddress : PatchAddress(slot), 0));
}

// A Standard MIDI File of one or more tracks, each a list of events already coded (delta included).
inline Bytes MidiFile(int format, const std::vector<Bytes>& tracks) {
    Bytes file = {'M',  'T',
                  'h',  'd',
                  0,    0,
                  0,    6,
                  0,    static_cast<uint8_t>(format),
                  0,    static_cast<uint8_t>(tracks.size()),
                  0x01, 0xE0};
    for (const Bytes& t : tracks) {
        Bytes track = t;
        track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
        const auto n = static_cast<uint32_t>(track.size());
        file.insert(file.end(),
                    {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                     static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

inline Bytes Quantity(uint32_t n) {
    Bytes out{static_cast<uint8_t>(n & 0x7F)};
    while (n >>= 7) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (n & 0x7F)));
    return out;
}

// An exclusive event: F0 (the message's own F0 left out) or F7 (a continuation packet).
inline Bytes Event(uint8_t kind, std::span<const uint8_t> bytes) {
    Bytes e = {0x00, kind};
    const Bytes n = Quantity(static_cast<uint32_t>(bytes.size()));
    e.insert(e.end(), n.begin(), n.end());
    e.insert(e.end(), bytes.begin(), bytes.end());
    return e;
}

// The messages cut into packets of size bytes as a sequencer records a long dump: the first an
// F0 event, the rest F7 continuation events.
inline Bytes InPackets(const Bytes& messages, size_t size) {
    Bytes events;
    for (size_t at = 0; at < messages.size();) {
        // Each message starts an F0 event of its own.
        const size_t end = std::find(messages.begin() + static_cast<long>(at), messages.end(), kSysExEnd) -
                           messages.begin() + 1;
        for (size_t p = at; p < end; p += size) {
            const size_t n = std::min(size, end - p);
            const Bytes e = p == at ? Event(0xF0, std::span(messages).subspan(p + 1, n - 1))
                                    : Event(0xF7, std::span(messages).subspan(p, n));
            events.insert(events.end(), e.begin(), e.end());
        }
        at = end;
    }
    return events;
}

inline void Write(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_EQ(WriteFileSafely(path.string(), bytes), 0);
}

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "quellin-archive-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

inline std::unique_ptr<Archive> OpenAt(const fs::path& path) {
    Archive::Opened opened = Archive::Open(path.string());
    EXPECT_EQ(opened.failure, ArchiveOpenFailure::None) << opened.message;
    return std::move(opened.archive);
}

inline ArchiveQuery Everything() {
    ArchiveQuery q;
    q.damaged = true;
    q.hidden = true;
    return q;
}

// A patch of the algorithm with the name, some parameters set: {block, parameter, stored value}.
struct Setting {
    std::string block, param;
    int value;
};
inline PatchData Made(int algorithm, const std::string& name, const std::vector<Setting>& settings = {}) {
    VF1Algorithm a(algorithm);
    a.SetName(name);
    const std::vector<ArchiveParam> params = ArchiveParams(a);
    for (const Setting& s : settings) {
        bool found = false;
        for (const ArchiveParam& p : params)
            if (p.blockName == s.block && p.name == s.param) {
                p.param->SetValue(s.value);
                found = true;
            }
        EXPECT_TRUE(found) << s.block << ":" << s.param;
    }
    PatchData data{};
    a.WritePatchData(data.data());
    return data;
}

inline Sighted Seen(const PatchData& data, const std::string& file, std::optional<int> slot = std::nullopt) {
    Sighted s;
    s.data = data;
    s.kind = SightingKind::Found;
    s.place = {Place::Type::File, file, slot};
    return s;
}

inline std::vector<std::string> Names(Archive& archive, const std::vector<int64_t>& ids) {
    std::vector<std::string> names;
    for (const ArchiveRow& r : archive.Rows(ids)) names.push_back(r.name);
    return names;
}

inline int64_t IdOf(Archive& archive, const std::string& name) {
    ArchiveQuery q = Everything();
    q.text = name;
    for (const ArchiveRow& r : archive.Search(q))
        if (r.name == name) return r.id;
    ADD_FAILURE() << "no patch " << name;
    return 0;
}

// The search's crafted set: two Multitap Dly patches (20), a Reverb 2 (12), a 10-Band GEQ (29),

} // namespace archive_test
