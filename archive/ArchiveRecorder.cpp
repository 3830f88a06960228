#include "archive/ArchiveRecorder.h"

#include <ctime>
#include <utility>

#include "archive/Sqlite.h"
#include "midi/ThreadName.h"
#include "model/PatchImage.h"
#include "model/Report.h"

ArchiveRecorder::Started ArchiveRecorder::Start(const std::string& path) {
    Archive::Opened opened = Archive::Open(path);
    Started started;
    started.failure = opened.failure;
    started.message = opened.message;
    if (opened.archive) started.recorder.reset(new ArchiveRecorder(std::move(opened.archive)));
    return started;
}

ArchiveRecorder::ArchiveRecorder(std::unique_ptr<Archive> archive) : archive(std::move(archive)) {
    writer = std::thread([this] { Run(); });
}

ArchiveRecorder::~ArchiveRecorder() {
    {
        const std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    wake.notify_one();
    writer.join();
}

void ArchiveRecorder::Queue(Event event) {
    event.at = static_cast<int64_t>(std::time(nullptr));
    {
        const std::lock_guard<std::mutex> hold(lock);
        queue.push_back(std::move(event));
    }
    wake.notify_one();
}

void ArchiveRecorder::RecordPatch(const PatchData& data, SightingKind kind, const Place& place,
                                  const std::optional<PatchData>& openedAs) {
    Queue({std::vector<uint8_t>(data.begin(), data.end()), false, kind, place, openedAs, 0});
}

void ArchiveRecorder::RecordImage(std::span<const uint8_t, kPatchImageSize> image, SightingKind kind,
                                  const Place& place, const std::optional<PatchData>& openedAs) {
    Queue({std::vector<uint8_t>(image.begin(), image.end()), true, kind, place, openedAs, 0});
}

void ArchiveRecorder::RecordBank(std::span<const uint8_t> images, SightingKind kind, const Place& place) {
    Queue({std::vector<uint8_t>(images.begin(), images.end()), true, kind, place, std::nullopt, 0});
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
    std::function<void(const std::string&)> handler;
    {
        const std::lock_guard<std::mutex> hold(lock);
        errors.push_back(message);
        handler = errorHandler;
    }
    if (handler) handler(message);
}

void ArchiveRecorder::Write(const Event& event) {
    // Reading a patch may have something to say; the window hears of failures only.
    const MessageCapture quiet;
    std::vector<Sighted> sightings;
    if (!event.images) {
        Sighted s;
        std::copy(event.bytes.begin(), event.bytes.end(), s.data.begin());
        s.kind = event.kind;
        s.place = event.place;
        s.openedAs = event.openedAs;
        s.at = event.at;
        sightings.push_back(std::move(s));
    } else {
        const size_t count = event.bytes.size() / kPatchImageSize;
        for (size_t i = 0; i < count; ++i) {
            PatchImage image{};
            std::copy_n(event.bytes.begin() + static_cast<long>(i * kPatchImageSize), kPatchImageSize,
                        image.begin());
            const std::vector<int> wrong = MessagesWithWrongChecksum(image);
            Sighted s;
            if (!ParseImageData(image, false, s.data)) continue;
            s.checksumsRight = wrong.empty();
            s.kind = event.kind;
            s.place = event.place;
            if (count > 1) s.place.slot = static_cast<int>(i);
            s.openedAs = event.openedAs;
            s.at = event.at;
            sightings.push_back(std::move(s));
        }
    }
    if (sightings.empty()) return;
    try {
        archive->Record(sightings);
    } catch (const ArchiveError& e) {
        Failed(Format("The archive \"%s\" could not record what was %s: %s", archive->Path().c_str(),
                      SightingKindName(event.kind), e.what()));
    } catch (const std::exception& e) {
        Failed(Format("The archive \"%s\" could not record what was %s: %s", archive->Path().c_str(),
                      SightingKindName(event.kind), e.what()));
    }
}

void ArchiveRecorder::Run() {
    NameThisThread("archive");
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        wake.wait(hold, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) break; // stopping, and all written
        Event event = std::move(queue.front());
        queue.pop_front();
        writing = true;
        hold.unlock();
        Write(event);
        hold.lock();
        writing = false;
        if (queue.empty()) drained.notify_all();
    }
    drained.notify_all();
}
