#include "midi/StandardMidiFile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr size_t kHeaderDataSize = 6;
// A variable-length quantity has at most four bytes (28 bits).
constexpr int kMaxQuantityBytes = 4;

class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes(bytes) {}

    bool AtEnd() const { return at >= bytes.size(); }
    size_t Left() const { return bytes.size() - at; }
    std::optional<uint8_t> Byte() {
        if (AtEnd()) return std::nullopt;
        return bytes[at++];
    }
    std::optional<uint32_t> Quantity() {
        uint32_t value = 0;
        for (int i = 0; i < kMaxQuantityBytes; ++i) {
            const std::optional<uint8_t> b = Byte();
            if (!b) return std::nullopt;
            value = (value << 7) | (*b & 0x7F);
            if ((*b & 0x80) == 0) return value;
        }
        return std::nullopt;
    }
    std::optional<std::span<const uint8_t>> Take(size_t n) {
        if (n > Left()) return std::nullopt;
        const auto part = bytes.subspan(at, n);
        at += n;
        return part;
    }
    std::optional<uint32_t> Big(int n) {
        const auto part = Take(static_cast<size_t>(n));
        if (!part) return std::nullopt;
        uint32_t value = 0;
        for (const uint8_t b : *part) value = (value << 8) | b;
        return value;
    }

  private:
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

// The data bytes a channel message of this status carries.
int ChannelDataBytes(uint8_t status) {
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// An exclusive event where a player would send it: its absolute time, and its place among the
// file's events for ties.
struct ExclusiveEvent {
    uint64_t tick = 0;
    std::span<const uint8_t> data;
    bool starts = false; // an F0 event: F0 goes before its bytes
};

SmfFailure ReadTrack(std::span<const uint8_t> track, std::vector<ExclusiveEvent>& events) {
    Reader r(track);
    uint8_t running = 0;
    uint64_t tick = 0;
    while (!r.AtEnd()) {
        const std::optional<uint32_t> delta = r.Quantity();
        if (!delta) return SmfFailure::Truncated;
        tick += *delta;
        const std::optional<uint8_t> first = r.Byte();
        if (!first) return SmfFailure::Truncated;
        if (*first == 0xFF) {
            if (!r.Byte()) return SmfFailure::Truncated;
            const std::optional<uint32_t> length = r.Quantity();
            if (!length || !r.Take(*length)) return SmfFailure::Truncated;
            continue;
        }
        if (*first == 0xF0 || *first == 0xF7) {
            const std::optional<uint32_t> length = r.Quantity();
            if (!length) return SmfFailure::Truncated;
            const auto data = r.Take(*length);
            if (!data) return SmfFailure::Truncated;
            events.push_back({tick, *data, *first == 0xF0});
            // Exclusive and meta events cancel running status.
            running = 0;
            continue;
        }
        uint8_t status = *first;
        int dataLeft = 0;
        if (status < 0x80) {
            if (running == 0) return SmfFailure::BadEvent;
            status = running;
            dataLeft = ChannelDataBytes(status) - 1; // the byte read was the first data byte
        } else if (status < 0xF0) {
            running = status;
            dataLeft = ChannelDataBytes(status);
        } else {
            return SmfFailure::BadEvent;
        }
        if (!r.Take(static_cast<size_t>(dataLeft))) return SmfFailure::Truncated;
    }
    return SmfFailure::None;
}

} // namespace

SmfContents ReadStandardMidiFile(std::span<const uint8_t> bytes) {
    SmfContents contents;
    Reader r(bytes);
    const auto id = r.Take(4);
    if (!id || std::memcmp(id->data(), "MThd", 4) != 0) {
        contents.failure = SmfFailure::NotMidiFile;
        return contents;
    }
    const std::optional<uint32_t> headerLength = r.Big(4);
    if (!headerLength) {
        contents.failure = SmfFailure::Truncated;
        return contents;
    }
    const auto header = r.Take(*headerLength);
    if (!header) {
        contents.failure = SmfFailure::Truncated;
        return contents;
    }
    if (header->size() < kHeaderDataSize) {
        contents.failure = SmfFailure::UnsupportedFormat;
        return contents;
    }
    contents.format = ((*header)[0] << 8) | (*header)[1];
    if (contents.format > 1) {
        contents.failure = SmfFailure::UnsupportedFormat;
        return contents;
    }
    // The tracks of a format 1 file play at once: their exclusive events are merged by time as a
    // player sends them (a stable sort, so that events at the same time keep the order of their
    // tracks), and a message split into packets stays whole only if nothing came between them.
    std::vector<ExclusiveEvent> events;
    const auto merge = [&] {
        std::stable_sort(events.begin(), events.end(),
                         [](const ExclusiveEvent& a, const ExclusiveEvent& b) { return a.tick < b.tick; });
        for (const ExclusiveEvent& e : events) {
            if (e.starts) contents.exclusive.push_back(0xF0);
            contents.exclusive.insert(contents.exclusive.end(), e.data.begin(), e.data.end());
        }
        contents.exclusiveEvents = static_cast<int>(events.size());
    };
    // Chunks of other types are passed over, as the format asks of readers.
    while (r.Left() > 0) {
        const auto chunkId = r.Take(4);
        const std::optional<uint32_t> length = r.Big(4);
        if (!chunkId || !length) {
            contents.failure = SmfFailure::Truncated;
            merge();
            return contents;
        }
        const bool isTrack = std::memcmp(chunkId->data(), "MTrk", 4) == 0;
        const size_t available = std::min<size_t>(*length, r.Left());
        const auto chunk = r.Take(available);
        if (isTrack) {
            ++contents.tracks;
            contents.failure = ReadTrack(*chunk, events);
        }
        if (available < *length) contents.failure = SmfFailure::Truncated;
        if (contents.failure != SmfFailure::None) break;
    }
    merge();
    return contents;
}

std::string SmfFailureText(SmfFailure failure) {
    switch (failure) {
    case SmfFailure::None:
        return "";
    case SmfFailure::NotMidiFile:
        return "not a MIDI file";
    case SmfFailure::UnsupportedFormat:
        return "MIDI file of format 2, or with a damaged header";
    case SmfFailure::Truncated:
        return "MIDI file cut short";
    case SmfFailure::BadEvent:
        return "MIDI file with a damaged track";
    }
    return "";
}
