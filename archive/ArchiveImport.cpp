// Import: files and folders read with their bound, each file's patches and sightings in one
// transaction, with progress and a cancel flag.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "archive/Archive.h"
#include "archive/ArchiveCommon.h"
#include "archive/Sqlite.h"
#include "model/FileIO.h"

namespace fs = std::filesystem;
using archive_detail::Now;

namespace {

// Counts the path as unreadable and reports it through the unreadable callback, or through skipped
// when only that one is set, so a caller listening for skips alone still hears of it.
void Unreadable(const std::string& path, const std::string& reason, const ImportOptions& options,
                ImportCounts& counts) {
    ++counts.unreadable;
    if (options.unreadable) options.unreadable(path, reason);
    else if (options.skipped) options.skipped(path, reason);
}

} // namespace

void Archive::ImportFile(const std::string& file, std::span<const uint8_t> bytes,
                         const ImportOptions& options, ImportCounts& counts) {
    // A source from which the reader takes no patch is counted as skipped, with the reader's
    // reason, and nothing is written for it; files counts only sources that held patches.
    const SourceContents contents = ReadPatchSource(bytes);
    if (contents.patches.empty()) {
        ++counts.skipped;
        if (options.skipped) options.skipped(file, contents.reason);
        return;
    }
    ++counts.files;
    if (options.noted)
        for (const std::string& note : contents.notes) options.noted(file, note);
    // One time for every sighting this file makes.
    const int64_t at = Now();
    // The file's counts gather here and join counts only once WriteFound returns, so a file whose
    // write throws adds no patches, additions or damage to the totals, though it stays counted in
    // files.
    ImportCounts here;
    try {
        EnsureSound();
        WriteFound(file, contents, options, at, here);
    } catch (...) {
        ForgetCached();
        throw;
    }
    counts.patches += here.patches;
    counts.added += here.added;
    counts.known += here.known;
    counts.damaged += here.damaged;
}

void Archive::WriteFound(const std::string& file, const SourceContents& contents,
                         const ImportOptions& options, int64_t at, ImportCounts& here) {
    Transaction transaction(*db);
    const int64_t source = SourceId({Place::Type::File, file, std::nullopt});
    // A set, so that a patch found in several slots of the file is tagged once.
    std::set<int64_t> ids;
    for (const FoundPatch& found : contents.patches) {
        ++here.patches;
        const PatchId patch = Store(found.data, found.checksumsRight, at);
        if (patch.added) ++here.added;
        else ++here.known;
        // Wrong checksums make a patch damaged; one whose checksums are right may still be stored
        // as damaged (the schema's other case, data that builds no algorithm), and that flag is
        // read back only for a patch this call added.
        if (!found.checksumsRight) ++here.damaged;
        else if (patch.added) {
            Statement& damaged = db->Prepare("SELECT damaged FROM patch WHERE id = ?");
            damaged.Bind(patch.id);
            if (damaged.Step() && damaged.Int(0)) ++here.damaged;
            damaged.Reset();
        }
        // Each found patch gets a Found sighting at its slot; the schema's sighting_found_once
        // index keeps one such row per patch, source and slot.
        AddSighting(patch.id, SightingKind::Found, source, found.slot, std::nullopt, at);
        ids.insert(patch.id);
    }
    if (!options.tags.empty())
        for (const int64_t id : ids) Tag(id, options.tags);
    transaction.Commit();
}

// Imports bytes already in memory under the given file name, with counts starting from zero;
// nothing is read from disk.
ImportCounts Archive::ImportBytes(const std::string& file, std::span<const uint8_t> bytes,
                                  const ImportOptions& options) {
    ImportCounts counts;
    ImportFile(file, bytes, options, counts);
    return counts;
}

namespace {

// The regular files below folder (symbolic links to folders not followed), sorted; every folder
// that can't be read is told and counted.
void FilesBelow(const fs::path& folder, std::vector<std::string>& files, const ImportOptions& options,
                ImportCounts& counts) {
    // Folders wait on a stack rather than in recursion; the order they are walked in doesn't
    // matter, as the files are sorted at the end.
    std::vector<std::string> below;
    std::vector<fs::path> folders{folder};
    while (!folders.empty()) {
        const fs::path current = folders.back();
        folders.pop_back();
        std::error_code error;
        fs::directory_iterator it(current, error);
        for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
            std::error_code kind;
            // symlink_status describes the link itself, so a link to a folder is not walked, while
            // is_regular_file follows links, so a link to a regular file is listed.
            const fs::file_status link = it->symlink_status(kind);
            if (!kind && fs::is_directory(link)) folders.push_back(it->path());
            else if (it->is_regular_file(kind)) below.push_back(it->path().string());
            else if (kind) Unreadable(it->path().string(), kind.message(), options, counts);
        }
        // A folder that fails to open, or whose listing fails partway, is reported once; what was
        // listed before the failure is kept.
        if (error) Unreadable(current.string(), error.message(), options, counts);
    }
    // Sorted within this one folder argument only: files from earlier paths stay ahead of them.
    std::sort(below.begin(), below.end());
    files.insert(files.end(), below.begin(), below.end());
}

} // namespace

ImportCounts Archive::Import(const std::vector<std::string>& paths, const ImportOptions& options) {
    // A damaged archive is found before the first file.
    EnsureSound();
    // The files first, so that progress can say how far along it is.
    std::vector<std::string> files;
    ImportCounts counts;
    for (const std::string& given : paths) {
        std::error_code error;
        // Made absolute and normalized so that the file's source in the archive is the same
        // however the path was written.
        const fs::path absolute = fs::absolute(given, error).lexically_normal();
        // A path that is no folder, including one that does not exist, goes to the list and is
        // reported when its turn comes.
        if (fs::is_directory(absolute, error)) FilesBelow(absolute, files, options, counts);
        else files.push_back(absolute.string());
    }
    ImportProgress progress;
    // filesTotal counts every listed file, those later skipped or unreadable included.
    progress.filesTotal = static_cast<int>(files.size());
    for (const std::string& file : files) {
        // Cancel is checked between files only; the file being written is finished first.
        if (options.cancel && options.cancel->load()) break;
        std::vector<uint8_t> bytes;
        std::error_code status;
        // A FIFO or a device named on the command line would be waited on, or read without end.
        const bool regular = fs::is_regular_file(file, status);
        if (status) {
            Unreadable(file, status.message(), options, counts);
        } else if (!regular) {
            ++counts.skipped;
            if (options.skipped) options.skipped(file, "not a regular file");
        } else if (const int error = ReadFileQuietly(file, kArchiveFileLimit + 1, bytes); error != 0) {
            Unreadable(file, std::strerror(error), options, counts);
        } else if (bytes.size() > kArchiveFileLimit) {
            ++counts.skipped;
            if (options.skipped) options.skipped(file, "larger than 16 MiB");
        } else {
            // An exception from the archive here ends the whole import; the counts of earlier
            // files are not returned.
            ImportFile(file, bytes, options, counts);
        }
        // Progress is told after every file, skipped and unreadable ones too, so filesDone reaches
        // filesTotal unless the import is cancelled.
        ++progress.filesDone;
        progress.path = file;
        if (options.progress) options.progress(progress);
    }
    return counts;
}
