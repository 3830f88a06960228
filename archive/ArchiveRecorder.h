#pragma once
// The window's side of the archive: every patch it opens, every bank it loads or receives, every
// patch it saves or sends is handed here and written by a thread of the recorder's own, with its
// own connection, so that the user-interface thread only queues (a copy of the bytes, well under a
// millisecond). A bank is one transaction. What fails is kept for the window to show, never lost.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "archive/Archive.h"

class ArchiveRecorder {
  public:
    struct Started;
    // Opens the archive at path on the calling thread (so the window learns at once that it can't,
    // and works on without it) and starts the writer.
    static Started Start(const std::string& path);
    // Writes what is queued, then stops the writer.
    ~ArchiveRecorder();
    ArchiveRecorder(const ArchiveRecorder&) = delete;
    ArchiveRecorder& operator=(const ArchiveRecorder&) = delete;

    // A patch as the editor holds it. openedAs: for a save or send, the patch as it was opened;
    // when the two differ the archive links them ("derived from").
    void RecordPatch(const PatchData& data, SightingKind kind, const Place& place,
                     const std::optional<PatchData>& openedAs = std::nullopt);
    // A patch image (a bank slot, a patch file, the unit's answer): its checksums are checked on the
    // writer's thread. An image whose frame is broken is no patch and is passed over.
    void RecordImage(std::span<const uint8_t, kPatchImageSize> image, SightingKind kind, const Place& place,
                     const std::optional<PatchData>& openedAs = std::nullopt);
    // A bank: its images back to back, image i in slot i of place; empty slots are passed over. One
    // transaction.
    void RecordBank(std::span<const uint8_t> images, SightingKind kind, const Place& place);
    // What a file or a dump holds, read as import reads it (a bank by the one bank reader, a run of
    // the unit's messages), on the writer's thread: each patch in its slot of place, a bank's slots
    // whose checksums are wrong left out as the bank manager leaves them empty. One transaction.
    void RecordSource(std::span<const uint8_t> bytes, SightingKind kind, const Place& place);

    // Called on the writer's thread with the message of each failure (the window posts it to its
    // own thread). The messages are also kept for TakeErrors.
    void SetErrorHandler(std::function<void(const std::string&)> handler);
    std::vector<std::string> TakeErrors();
    // Waits until everything queued so far is written (or has failed).
    void Flush();

  private:
    struct Event {
        enum class Holds { Patch, Images, Source };
        std::vector<uint8_t> bytes; // patch data, images back to back, or a file's bytes
        Holds holds = Holds::Patch;
        SightingKind kind = SightingKind::Opened;
        Place place;
        std::optional<PatchData> openedAs;
        int64_t at = 0;
    };

    explicit ArchiveRecorder(std::unique_ptr<Archive> archive);
    void Queue(Event event);
    void Run();
    void Write(const Event& event);
    // The sightings an event makes.
    static std::vector<Sighted> Sightings(const Event& event);
    void Failed(const std::string& message);

    std::unique_ptr<Archive> archive; // used by the writer's thread only
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<Event> queue;
    bool writing = false;
    bool stopping = false;
    std::vector<std::string> errors;
    std::function<void(const std::string&)> errorHandler;
    std::thread writer;
};

struct ArchiveRecorder::Started {
    std::unique_ptr<ArchiveRecorder> recorder;
    ArchiveOpenFailure failure = ArchiveOpenFailure::None;
    std::string message;
};
