/*
 * Queues the window's patch events and writes them to the archive on one background thread. Each
 * Record method copies its bytes into an Event, which Queue stamps with the time and appends under
 * the lock before waking the writer. Run takes one event at a time and releases the lock while
 * Write turns it into sightings and records them, setting writing meanwhile so that Flush waits
 * for the event in flight as well as the queue. Failures become messages kept in errors and passed
 * to the handler outside the lock. The destructor sets stopping, and the writer empties the queue
 * before it returns.
 */
#include "archive/ArchiveRecorder.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "midi/ThreadName.h"
#include "model/PatchImage.h"
#include "model/Report.h"

ArchiveRecorder::Started ArchiveRecorder::Start(const std::string& path) {
    Archive::Opened opened = Archive::Open(path);
    Started started;
    started.failure = opened.failure;
    started.message = opened.message;
    // reset with new because the constructor is private, out of std::make_unique's reach; failure
    // and message are copied whether or not the archive opened.
    if (opened.archive) started.recorder.reset(new ArchiveRecorder(std::move(opened.archive)));
    return started;
}

ArchiveRecorder::ArchiveRecorder(std::unique_ptr<Archive> archive) : archive(std::move(archive)) {
    writer = std::thread([this] { Run(); });
}

ArchiveRecorder::~ArchiveRecorder() {
    {
        const std::lock_guard<std::mutex> hold(lock);
        // Set under the lock so that Run's wait cannot miss it between testing its condition and
        // sleeping.
        stopping = true;
    }
    wake.notify_one();
    // join returns only after Run has written everything queued, since Run stops on an empty queue
    // only.
    writer.join();
}

void ArchiveRecorder::Queue(Event event) {
    // Stamped when queued, not when written, so a sighting's time holds even when the writer is
    // behind.
    event.at = static_cast<int64_t>(std::time(nullptr));
    {
        const std::lock_guard<std::mutex> hold(lock);
        queue.push_back(std::move(event));
    }
    wake.notify_one();
}

void ArchiveRecorder::RecordPatch(const PatchData& data, SightingKind kind, const Place& place,
                                  const std::optional<PatchData>& openedAs) {
    Queue({std::vector<uint8_t>(data.begin(), data.end()), Event::Holds::Patch, kind, place, openedAs, 0});
}

void ArchiveRecorder::RecordImage(std::span<const uint8_t, kPatchImageSize> image, SightingKind kind,
                                  const Place& place, const std::optional<PatchData>& openedAs) {
    Queue({std::vector<uint8_t>(image.begin(), image.end()), Event::Holds::Images, kind, place, openedAs, 0});
}

void ArchiveRecorder::RecordBank(std::span<const uint8_t> images, SightingKind kind, const Place& place) {
    Queue({std::vector<uint8_t>(images.begin(), images.end()), Event::Holds::Images, kind, place, std::nullopt,
           0});
}

void ArchiveRecorder::RecordSource(std::span<const uint8_t> bytes, SightingKind kind, const Place& place) {
    Queue({std::vector<uint8_t>(bytes.begin(), bytes.end()), Event::Holds::Source, kind, place, std::nullopt, 0});
}

void ArchiveRecorder::SetErrorHandler(std::function<void(const std::string&)> handler) {
    const std::lock_guard<std::mutex> hold(lock);
    errorHandler = std::move(handler);
}

std::vector<std::string> ArchiveRecorder::TakeErrors() {
    const std::lock_guard<std::mutex> hold(lock);
    return std::exchange(errors, {});
}

void ArchiveRecorder::Flush() {
    std::unique_lock<std::mutex> hold(lock);
    drained.wait(hold, [this] { return queue.empty() && !writing; });
}

void ArchiveRecorder::Failed(const std::string& message) {
    // The handler is copied under the lock and called outside it, so it may queue events or take
    // errors without waiting on the lock itself.
    std::function<void(const std::string&)> handler;
    {
        const std::lock_guard<std::mutex> hold(lock);
        errors.push_back(message);
        handler = errorHandler;
    }
    if (handler) handler(message);
}

std::vector<Sighted> ArchiveRecorder::Sightings(const Event& event) {
    std::vector<Sighted> sightings;
    auto add = [&](const PatchData& data, bool checksumsRight, std::optional<int> slot) {
        Sighted s;
        s.data = data;
        s.checksumsRight = checksumsRight;
        s.kind = event.kind;
        s.place = event.place;
        if (slot) s.place.slot = slot;
        s.openedAs = event.openedAs;
        s.at = event.at;
        sightings.push_back(std::move(s));
    };
    switch (event.holds) {
    case Event::Holds::Patch: {
        PatchData data{};
        // Bytes shorter than PatchData leave zeros after them; longer ones are cut.
        std::copy_n(event.bytes.begin(), std::min(event.bytes.size(), data.size()), data.begin());
        add(data, true, std::nullopt);
        break;
    }
    case Event::Holds::Images: {
        // A trailing partial image is ignored.
        const size_t count = event.bytes.size() / kPatchImageSize;
        for (size_t i = 0; i < count; ++i) {
            PatchImage image{};
            std::copy_n(event.bytes.begin() + static_cast<long>(i * kPatchImageSize), kPatchImageSize,
                        image.begin());
            PatchData data{};
            if (!ParseImageData(image, ChecksumRepair::None, data)) continue;
            // An image whose frame doesn't parse is skipped; a parsed one is marked by whether all
            // its checksums were right. A slot is set only when the event holds more than one
            // image, so a single image keeps the place's own slot.
            add(data, MessagesWithWrongChecksum(image).empty(),
                count > 1 ? std::optional(static_cast<int>(i)) : std::nullopt);
        }
        break;
    }
    case Event::Holds::Source:
        // Banks come from the bank manager: the slots it shows, damaged ones left out as it leaves them.
        for (const FoundPatch& found : ReadPatchSource(event.bytes, DamagedSlots::LeftOut).patches)
            add(found.data, found.checksumsRight, found.slot);
        break;
    }
    return sightings;
}

void ArchiveRecorder::Write(const Event& event) {
    // Reading a patch may have something to say; the window hears of failures only.
    const MessageCapture quiet;
    try {
        const std::vector<Sighted> sightings = Sightings(event);
        if (!sightings.empty()) archive->Record(sightings);
    } catch (const std::exception& e) {
        // SQLite's reason (ArchiveError), or no memory for the event.
        Failed(Format("The archive \"%s\" could not record what was %s: %s", archive->Path().c_str(),
                      SightingKindName(event.kind), e.what()));
    }
}

void ArchiveRecorder::Run() {
    NameThisThread("archive");
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        wake.wait(hold, [this] { return stopping || !queue.empty(); });
        // Exits only with an empty queue, so what was queued before stopping is still written.
        if (queue.empty()) break; // stopping, and all written
        Event event = std::move(queue.front());
        queue.pop_front();
        writing = true;
        // Unlocked while writing, so the interface thread's Queue never waits on the database.
        hold.unlock();
        Write(event);
        hold.lock();
        writing = false;
        // drained is told only when the queue is empty, matching Flush's condition together with
        // writing being false.
        if (queue.empty()) drained.notify_all();
    }
    drained.notify_all();
}
