/*
 * Writes patches from the archive out as exclusive-message files, either as one whole bank or as
 * one file per patch. Both exports first gather each patch's row and bytes through Collect, which
 * stops at the first id that is missing or damaged, so nothing is written then. ExportBank puts
 * the patches in slots by their order in ids and fills the rest with a fresh patch named "empty".
 * ExportEach names each file after its patch. Each result carries the paths written or the first
 * failure, and ExportFailureText turns that failure into a message.
 */
#include "archive/ArchiveExport.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "archive/Archive.h"
#include "midi/SysExMessages.h"
#include "model/FileIO.h"
#include "model/PatchName.h"
#include "model/Report.h"
#include "model/VF1Algorithm.h"

namespace fs = std::filesystem;

namespace {

// How many files of one name ("Slapback (100000).syx") an export tries before it gives up.
constexpr int kMaxSameNames = 100000;

// The patches' data, or the failure of the first that can't be written.
ExportResult Collect(Archive& archive, std::span<const int64_t> ids,
                     std::vector<std::pair<ArchiveRow, PatchData>>& out) {
    ExportResult result;
    // The rows are fetched once for all ids and then matched to each id in turn. A repeated id
    // matches the same row, so it is exported twice.
    const std::vector<ArchiveRow> rows = archive.Rows(ids);
    for (const int64_t id : ids) {
        const auto row =
            std::find_if(rows.begin(), rows.end(), [id](const ArchiveRow& r) { return r.id == id; });
        const std::optional<PatchData> data = archive.Data(id);
        if (row == rows.end() || !data) {
            result.failure = ExportFailure::NoSuchPatch;
            result.patch = id;
            return result;
        }
        if (row->damaged) {
            result.failure = ExportFailure::Damaged;
            result.patch = id;
            return result;
        }
        out.emplace_back(*row, *data);
    }
    return result;
}

// Earlier paths in result.written are kept whether this write succeeds or fails. The caller
// therefore learns which files were already written before a failure.
ExportResult Written(ExportResult result, const std::string& path, int error) {
    if (error == 0) {
        result.written.push_back(path);
    } else {
        result.failure = ExportFailure::WriteFailed;
        result.errorNumber = error;
        result.path = path;
    }
    return result;
}

// "Slap/Back" as a file name: no slashes, no leading dot, never empty.
std::string FileNameOf(const ArchiveRow& row) {
    // Example: "/Slap" becomes "_Slap", ".x" with id 7 becomes "patch 7 .x", and an all-space name
    // becomes "patch 7". Only leading spaces are removed.
    std::string name = row.name;
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    if (name.empty() || name.front() == '.')
        name = "patch " + std::to_string(row.id) + (name.empty() ? "" : " " + name);
    return name;
}

} // namespace

ExportResult ExportBank(Archive& archive, std::span<const int64_t> ids, const std::string& path,
                        int deviceId) {
    // A bank with too many ids fails before any patch is read, and its result carries no patch id.
    if (ids.size() > static_cast<size_t>(kPatchCount)) {
        ExportResult result;
        result.failure = ExportFailure::TooMany;
        return result;
    }
    std::vector<std::pair<ArchiveRow, PatchData>> patches;
    ExportResult result = Collect(archive, ids, patches);
    if (result.failure != ExportFailure::None) return result;
    VF1Algorithm fresh(kDefaultAlgorithm);
    fresh.SetName(NameFromText("empty"));
    PatchData empty{};
    fresh.WritePatchData(empty.data());
    std::vector<uint8_t> bytes;
    bytes.reserve(kBankFileSize);
    // Slot n holds the nth id's patch. With 3 ids, slots 3 to 201 hold the "empty" patch, so the
    // file always has kPatchCount images followed by the closing message.
    for (int slot = 0; slot < kPatchCount; ++slot) {
        const PatchData& data =
            slot < static_cast<int>(patches.size()) ? patches[static_cast<size_t>(slot)].second : empty;
        const PatchImage image = PatchImageMessages(data, PatchAddress(slot), deviceId);
        bytes.insert(bytes.end(), image.begin(), image.end());
    }
    const ClosingMessageBytes end = EndOfBulkMessage(deviceId);
    bytes.insert(bytes.end(), end.begin(), end.end());
    return Written(std::move(result), path, WriteFileSafely(path, bytes));
}

ExportResult ExportEach(Archive& archive, std::span<const int64_t> ids, const std::string& folder,
                        int deviceId) {
    std::vector<std::pair<ArchiveRow, PatchData>> patches;
    ExportResult result = Collect(archive, ids, patches);
    if (result.failure != ExportFailure::None) return result;
    std::error_code error;
    // A failure to make the folder is not reported here; it shows up as the first write's failure.
    fs::create_directories(folder, error);
    for (const auto& [row, data] : patches) {
        const std::string base = (fs::path(folder) / FileNameOf(row)).string();
        const auto file = PatchFileMessages(data, deviceId);
        // The name is taken only by a write that makes the file new: another export into the same
        // folder at the same time takes the next one.
        std::string path = base + ".syx";
        int written = WriteNewFileSafely(path, file);
        // The loop tries "name.syx", then "name (2).syx" and so on, only while the name is taken.
        // If all kMaxSameNames names are taken, the export fails with EEXIST.
        for (int n = 2; written == EEXIST && n <= kMaxSameNames; ++n) {
            path = base + Format(" (%d).syx", n);
            written = WriteNewFileSafely(path, file);
        }
        // The export stops at the first failed write, and the files written before it stay on
        // disk.
        result = Written(std::move(result), path, written);
        if (result.failure != ExportFailure::None) return result;
    }
    return result;
}

std::string ExportFailureText(const ExportResult& result) {
    switch (result.failure) {
    case ExportFailure::None:
        return "";
    case ExportFailure::NoSuchPatch:
        return Format("The archive holds no patch %lld.", static_cast<long long>(result.patch));
    case ExportFailure::Damaged:
        return Format(
            "Patch %lld is damaged (a checksum was wrong, or its data builds no algorithm); it is not "
            "written.",
            static_cast<long long>(result.patch));
    case ExportFailure::TooMany:
        return "A bank holds 202 patches.  Nothing was written.";
    case ExportFailure::WriteFailed:
        return Format("Unable to save the file \"%s\": %s", result.path.c_str(),
                      std::strerror(result.errorNumber));
    }
    // This is reached only for a failure value that none of the cases names.
    return "";
}
