/*
 * Adds the "archive" subcommands to a CLI11 app and runs whichever one was given on the command
 * line. AddArchiveCommands binds every option into one shared Options object and returns a runner
 * to call after parsing. The runner turns search options into an ArchiveQuery and opens the
 * archive read-only or writable. It then hands off to one Run* function, which prints text or
 * JSON. Failures are shown as program messages with an exit code: OperationFailed and UsageError
 * are thrown for the caller to catch, and the runner turns ArchiveError into text.
 */
#include "cli/ArchiveCommands.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "archive/Archive.h"
#include "archive/ArchiveExport.h"
#include "archive/Sqlite.h"
#include "cli/CliSupport.h"
#include "cli/FileCommands.h"
#include "cli/NumberOptions.h"
#include "midi/MessageRun.h"
#include "midi/SysExMessages.h"
#include "model/PatchText.h"
#include "model/Report.h"
#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"

using nlohmann::ordered_json;

namespace {

// Upper bound for patch ids and for --limit; it fits in an int, which AddWholeNumber binds to.
constexpr int kMaxId = 2000000000;

// Search options as typed on the command line; QueryOf turns them into an ArchiveQuery. Algorithm
// and category stay text, so a name can be looked up later, and an empty string means the option
// was not given.
struct SearchOptions {
    std::string text;
    std::string algorithm;
    std::string category;
    std::vector<std::string> blocks;
    std::vector<std::string> tags;
    bool favourites = false;
    std::string from;
    std::vector<std::string> where;
    bool damaged = false;
    bool hidden = false;
    std::optional<int> limit;
};

// One object holds the options of every archive subcommand. Since exactly one runs, fields such as
// json, output, id and tags are shared between subcommands without clashing. minPercent starts at
// 90, the default the --min help text names.
struct Options {
    std::vector<std::string> importPaths;
    std::vector<std::string> importTags;
    bool json = false;
    SearchOptions search;
    int id = 0;
    std::string output;
    std::string each;
    double minPercent = 90;
    std::vector<std::string> tags;
    bool off = false;
    std::string note;
};

std::string Lowered(std::string text) {
    // std::tolower is undefined for negative values other than EOF, so each char goes through
    // unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// --algorithm: a number 0..36 or a name as the window lists it ("tape echo" finds "Tape Echo").
int AlgorithmOption(const std::string& text) {
    // A number in range wins before any name is tried, so "5" is algorithm 5. Names match whole
    // and without regard to case, and null display names are skipped.
    if (const auto number = ParseWholeNumber(text, 0, kAlgorithmCount - 1)) return *number;
    for (int a = 0; a < kAlgorithmCount; ++a)
        if (const char* name = AlgorithmDisplayName(a); name && Lowered(name) == Lowered(text)) return a;
    throw UsageError("no algorithm " + text + ": a number 0 to 36 or a name as 'show' prints it");
}

// Same lookup as AlgorithmOption, over the category names.
int CategoryOption(const std::string& text) {
    if (const auto number = ParseWholeNumber(text, 0, kCategoryCount - 1)) return *number;
    for (int c = 0; c < kCategoryCount; ++c)
        if (Lowered(CategoryName(c)) == Lowered(text)) return c;
    throw UsageError("no category " + text + ": a number 0 to 13 or its name");
}

// Throws UsageError on an unknown algorithm or category, or on the first --where text that
// ParseWhere rejects; the error text ParseWhere fills is passed on. The runner calls this once
// only to validate, before the archive is opened, and RunSearch and RunExport call it again to
// build the query they use.
ArchiveQuery QueryOf(const SearchOptions& o) {
    ArchiveQuery q;
    q.text = o.text;
    if (!o.algorithm.empty()) q.algorithm = AlgorithmOption(o.algorithm);
    if (!o.category.empty()) q.category = CategoryOption(o.category);
    q.blocks = o.blocks;
    q.tags = o.tags;
    q.favourites = o.favourites;
    q.from = o.from;
    for (const std::string& text : o.where) {
        std::string error;
        const std::optional<WhereClause> clause = ParseWhere(text, error);
        if (!clause) throw UsageError("--where: " + error);
        q.where.push_back(*clause);
    }
    q.damaged = o.damaged;
    q.hidden = o.hidden;
    q.limit = o.limit;
    return q;
}

// What helps with a damaged archive that SQLite can still open.
constexpr const char* kDamageAdvice =
    "\n'quellin-cli archive backup -o FILE' keeps a copy of what it holds; 'quellin-cli archive set-aside' "
    "moves it aside, and the next archive command starts a new one.";

// A failure of SQLite's while a command read or wrote the archive, in the program's words.
std::string ArchiveErrorText(const std::string& path, const ArchiveError& e, bool writing) {
    // Damage is tested first and gets the set-aside advice, adding "Nothing was changed" only when
    // writing. A full disk always says nothing was changed. Anything else becomes "could not be
    // read" or "could not be written", depending on writing.
    if (e.IsDamage())
        return Format("The archive \"%s\" is damaged: %s", path.c_str(), e.what()) +
               (writing ? "\nNothing was changed." : "") + kDamageAdvice;
    if (e.IsFull())
        return Format("The archive \"%s\" could not be written: the disk is full.  Nothing was changed.",
                      path.c_str());
    return Format("The archive \"%s\" could not be %s: %s", path.c_str(), writing ? "written" : "read",
                  e.what());
}

// Never returns null. When opening fails, the message is shown and OperationFailed thrown, so
// callers can use the pointer straight away. An empty settings path means the default archive.
std::unique_ptr<Archive> OpenOrFail(const ArchiveSettings& settings, ArchiveAccess access) {
    const std::string path = settings.path.empty() ? DefaultArchivePath() : settings.path;
    Archive::Opened opened = Archive::Open(path, access);
    if (opened.archive) return std::move(opened.archive);
    std::string text = opened.message;
    // Only a damaged archive gets the set-aside advice; other open failures are shown as
    // Archive::Open worded them.
    if (opened.failure == ArchiveOpenFailure::Damaged)
        text +=
            "\nNothing was changed.  'quellin-cli archive set-aside' moves it aside, and the next archive "
            "command starts a new one.";
    ShowMessage(text, MessageStyle::Error);
    throw OperationFailed();
}

std::string Time(int64_t at) {
    // Seconds since the epoch shown as local time to the minute; "YYYY-MM-DD HH:MM" is 16
    // characters plus the terminator, well inside the 32-byte buffer.
    const auto t = static_cast<std::time_t>(at);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Tags, notes, names and places come from outside: in text output their control characters are
// shown escaped (JSON escapes them its own way).
std::string TagsText(const std::vector<std::string>& tags) {
    std::string text;
    // Joined with ", ", each tag passed through Printable.
    for (const std::string& tag : tags) text += (text.empty() ? "" : ", ") + Printable(tag);
    return text;
}

ordered_json RowJson(const ArchiveRow& r) {
    // ordered_json keeps keys in insertion order, so JSON output lists fields in this order.
    // categoryName is derived here and not read from the row.
    ordered_json j;
    j["id"] = r.id;
    j["name"] = r.name;
    j["algorithm"] = r.algorithm;
    j["algorithmName"] = r.algorithmName;
    j["category"] = r.category;
    j["categoryName"] = CategoryName(r.category);
    j["tags"] = r.tags;
    j["favourite"] = r.favourite;
    j["hidden"] = r.hidden;
    j["damaged"] = r.damaged;
    j["firstSeen"] = r.firstSeen;
    j["lastSeen"] = r.lastSeen;
    j["sightings"] = r.sightings;
    return j;
}

// One line a patch: id, name, algorithm, category, tags, sightings.
std::string RowLine(const ArchiveRow& r) {
    // The widths pad short values but never cut long ones, so a name over 13 characters pushes the
    // later columns right.
    std::string line = Format("%6lld  %-13s  %-16s  %-12s", static_cast<long long>(r.id), Printable(r.name).c_str(),
                              r.algorithmName.c_str(), CategoryName(r.category));
    // "-" stands in for no tags so the column is never blank; the favourite, damaged and hidden
    // markers follow only when set.
    line += "  " + (r.tags.empty() ? std::string("-") : TagsText(r.tags));
    line += Format("  %d seen", r.sightings);
    if (r.favourite) line += "  *";
    if (r.damaged) line += "  damaged";
    if (r.hidden) line += "  hidden";
    return line;
}

std::string PlaceText(const Place& place) {
    // A file place shows its path; any other place is a device, shown as "the unit on" its text. A
    // slot is added only when present, with kEditBufferSlot named as the edit buffer.
    std::string text = place.type == Place::Type::File ? Printable(place.text) : "the unit on " + Printable(place.text);
    if (place.slot)
        text += *place.slot == kEditBufferSlot ? std::string(", edit buffer")
                                               : std::string(", slot ") + SlotName(*place.slot);
    return text;
}

std::string SightingText(const SightingRecord& s) {
    // Only Opened has a wording without a place, and Made ignores the place.
    std::string where = s.place ? PlaceText(*s.place) : "";
    std::string text = Time(s.at) + "  ";
    switch (s.kind) {
    case SightingKind::Found:
        text += "found in " + where;
        break;
    case SightingKind::Opened:
        text += where.empty() ? "opened" : "opened from " + where;
        break;
    case SightingKind::Received:
        text += "received from " + where;
        break;
    case SightingKind::Saved:
        text += "saved as " + where;
        break;
    case SightingKind::Sent:
        text += "sent to " + where;
        break;
    case SightingKind::Made:
        text += "made in the window";
        break;
    }
    // The derived-from id is added after whichever wording was chosen.
    if (s.derivedFrom) text += Format(" (derived from %lld)", static_cast<long long>(*s.derivedFrom));
    return text;
}

int RunImport(Archive& archive, const Options& o) {
    ImportOptions options;
    options.tags = o.importTags;
    ordered_json skipped = ordered_json::array();
    // Each skipped file is printed to stderr as it happens and also kept for the JSON report.
    options.skipped = [&](const std::string& path, const std::string& reason) {
        std::fprintf(stderr, "skipped %s: %s\n", Printable(path).c_str(), reason.c_str());
        skipped.push_back({{"path", path}, {"reason", reason}});
    };
    // Notes about damaged patches go to stderr only; they are not part of the JSON output.
    options.noted = [](const std::string& path, const std::string& note) {
        std::fprintf(stderr, "damaged %s: %s\n", Printable(path).c_str(), note.c_str());
    };
    ordered_json unreadable = ordered_json::array();
    options.unreadable = [&](const std::string& path, const std::string& reason) {
        std::fprintf(stderr, "could not read %s: %s\n", Printable(path).c_str(), reason.c_str());
        unreadable.push_back({{"path", path}, {"reason", reason}});
    };
    int filesDone = 0;
    // The last progress count tells the damage message below whether any file was already in the
    // archive when the import stopped.
    options.progress = [&](const ImportProgress& progress) { filesDone = progress.filesDone; };
    ImportCounts counts;
    try {
        counts = archive.Import(o.importPaths, options);
    } catch (const ArchiveError& e) {
        // With filesDone 0 the message says nothing was changed; with, say, 3 it says the three
        // imported files are kept and the one in progress is not.
        if (e.IsDamage()) {
            ShowMessage(Format("The archive \"%s\" is damaged: %s\n%s", archive.Path().c_str(), e.what(),
                               filesDone == 0 ? "Nothing was changed."
                                              : "The import stopped; the files imported before are kept "
                                                "whole, the one it was at is not in it.") +
                            kDamageAdvice,
                        MessageStyle::Error);
            return kExitFailed;
        }
        // Any other ArchiveError stopped the import while writing; the full-disk case gets its own
        // words.
        ShowMessage(Format("The import stopped: the archive \"%s\" could not be written: %s.  The files "
                           "imported before are kept whole; the one it was at is not in it.",
                           archive.Path().c_str(), e.IsFull() ? "the disk is full" : e.what()),
                    MessageStyle::Error);
        return kExitFailed;
    }
    if (o.json) {
        ordered_json j;
        j["files"] = counts.files;
        j["patches"] = counts.patches;
        j["new"] = counts.added;
        j["known"] = counts.known;
        j["damaged"] = counts.damaged;
        j["skipped"] = counts.skipped;
        j["skippedFiles"] = std::move(skipped);
        j["unreadable"] = counts.unreadable;
        j["unreadableFiles"] = std::move(unreadable);
        std::printf("%s\n", DumpJson(j).c_str());
    } else {
        // The string Format returns lives until the end of the full expression, so its c_str()
        // stays valid during printf.
        std::printf(
            "Files read: %d, patches found: %d, new: %d, already known: %d, damaged: %d, skipped: %d%s\n",
            counts.files, counts.patches, counts.added, counts.known, counts.damaged, counts.skipped,
            counts.unreadable ? Format(", could not be read: %d", counts.unreadable).c_str() : "");
    }
    // What could not be read may hold patches that are not in the archive now.
    return counts.unreadable ? kExitFailed : kExitOk;
}

// An empty result prints "[]" in JSON and nothing in text; either way the exit code is success.
int RunSearch(Archive& archive, const Options& o) {
    const std::vector<ArchiveRow> rows = archive.Search(QueryOf(o.search));
    if (o.json) {
        ordered_json j = ordered_json::array();
        for (const ArchiveRow& r : rows) j.push_back(RowJson(r));
        std::printf("%s\n", DumpJson(j).c_str());
    } else {
        for (const ArchiveRow& r : rows) std::printf("%s\n", RowLine(r).c_str());
    }
    return kExitOk;
}

// Shows the message and throws OperationFailed when the id is unknown, so callers only ever see a
// record.
PatchRecord RecordOrFail(Archive& archive, int64_t id) {
    std::optional<PatchRecord> record = archive.Find(id);
    if (!record) {
        ShowMessage(Format("The archive holds no patch %lld.", static_cast<long long>(id)),
                    MessageStyle::Error);
        throw OperationFailed();
    }
    return *record;
}

int RunShow(Archive& archive, const Options& o) {
    const PatchRecord record = RecordOrFail(archive, o.id);
    // BuildQuietly can give null when the stored data builds no algorithm; both output forms below
    // handle that.
    const std::unique_ptr<VF1Algorithm> algorithm = BuildQuietly(record.data);
    if (o.json) {
        ordered_json j = RowJson(record.row);
        j["note"] = record.note;
        j["patch"] = algorithm ? PatchJson(*algorithm) : ordered_json();
        ordered_json sightings = ordered_json::array();
        for (const SightingRecord& s : record.sightings) {
            ordered_json js;
            js["at"] = s.at;
            js["kind"] = SightingKindName(s.kind);
            if (s.place) {
                // The place goes under "file" or "device" by its type, and the edit buffer slot is
                // written as "edit".
                js[s.place->type == Place::Type::File ? "file" : "device"] = s.place->text;
                if (s.place->slot)
                    js["slot"] = *s.place->slot == kEditBufferSlot ? "edit" : SlotName(*s.place->slot);
            }
            if (s.derivedFrom) js["derivedFrom"] = *s.derivedFrom;
            sightings.push_back(std::move(js));
        }
        j["sightings"] = std::move(sightings);
        j["derivedFrom"] = record.derivedFrom;
        j["derivatives"] = record.derivatives;
        std::printf("%s\n", DumpJson(j).c_str());
        return kExitOk;
    }
    std::printf("Patch %lld%s%s%s\n", static_cast<long long>(record.row.id),
                record.row.favourite ? ", favourite" : "", record.row.hidden ? ", hidden" : "",
                record.row.damaged ? ", damaged" : "");
    // With no algorithm, only the stored name can be shown, with a line saying why.
    if (algorithm)
        for (const std::string& line : PatchTextLines(*algorithm)) std::printf("%s\n", Printable(line).c_str());
    else std::printf("Name:      %s\n(its data builds no algorithm)\n", Printable(record.row.name).c_str());
    std::printf("\nTags:      %s\n", record.row.tags.empty() ? "-" : TagsText(record.row.tags).c_str());
    std::printf("Note:      %s\n", record.note.empty() ? "-" : Printable(record.note).c_str());
    std::printf("\nSightings:\n");
    for (const SightingRecord& s : record.sightings) std::printf("  %s\n", SightingText(s).c_str());
    auto ids = [](const std::vector<int64_t>& list) {
        std::string text;
        for (const int64_t id : list) text += (text.empty() ? "" : ", ") + std::to_string(id);
        return text;
    };
    if (!record.derivedFrom.empty()) std::printf("Derived from: %s\n", ids(record.derivedFrom).c_str());
    if (!record.derivatives.empty())
        std::printf("Versions made from it: %s\n", ids(record.derivatives).c_str());
    return kExitOk;
}

// A damaged patch is not written: fresh checksums would hide what was wrong with it.
int Exported(const ExportResult& result, bool print) {
    // Returns the exit code for an export result: any failure is shown as ExportFailureText words.
    // When print is set, each written path goes on its own line.
    if (result.failure != ExportFailure::None) {
        ShowMessage(ExportFailureText(result), MessageStyle::Error);
        return kExitFailed;
    }
    if (print)
        for (const std::string& path : result.written) std::printf("%s\n", path.c_str());
    return kExitOk;
}

int RunGet(Archive& archive, const Options& o, int deviceId) {
    const PatchRecord record = RecordOrFail(archive, o.id);
    // A damaged patch is refused with a made-up Damaged ExportResult, so the message reads the
    // same as export's.
    if (record.row.damaged) return Exported({ExportFailure::Damaged, record.row.id, 0, {}, {}}, false);
    WriteFileOrFail(o.output, PatchFileMessages(record.data, deviceId));
    return kExitOk;
}

int RunExport(Archive& archive, const Options& o, int deviceId) {
    // The query is built before the target is known; --each goes first because it writes one file
    // per patch and has no count limit.
    const std::vector<int64_t> ids = archive.FindIds(QueryOf(o.search));
    if (!o.each.empty()) return Exported(ExportEach(archive, ids, o.each, deviceId), true);
    // A single bank holds kPatchCount patches. With 203 matches, for example, nothing is written,
    // since the check comes before ExportBank.
    if (ids.size() > static_cast<size_t>(kPatchCount)) {
        ShowMessage(
            Format("The search finds %zu patches; a bank holds 202.  Nothing was written.", ids.size()),
            MessageStyle::Error);
        return kExitFailed;
    }
    const int status = Exported(ExportBank(archive, ids, o.output, deviceId), false);
    // The count is printed only when the bank was written.
    if (status == kExitOk) std::printf("%zu patches written to %s\n", ids.size(), o.output.c_str());
    return status;
}

int RunSimilar(Archive& archive, const Options& o) {
    // No result is taken as an unknown id: RecordOrFail shows the message and throws, so the
    // return below is reached only when the record does exist.
    const std::optional<std::vector<SimilarPatch>> similar = archive.Similar(o.id, o.minPercent);
    if (!similar) {
        RecordOrFail(archive, o.id);
        return kExitFailed;
    }
    std::vector<int64_t> ids;
    for (const SimilarPatch& s : *similar) ids.push_back(s.id);
    // Row i is paired with similar entry i, so Rows must return one row per id, in the order
    // given.
    const std::vector<ArchiveRow> rows = archive.Rows(ids);
    if (o.json) {
        ordered_json j = ordered_json::array();
        for (size_t i = 0; i < rows.size(); ++i) {
            ordered_json row = RowJson(rows[i]);
            row["percent"] = (*similar)[i].percent;
            j.push_back(std::move(row));
        }
        std::printf("%s\n", DumpJson(j).c_str());
    } else {
        for (size_t i = 0; i < rows.size(); ++i)
            std::printf("%5.1f%%  %s\n", (*similar)[i].percent, RowLine(rows[i]).c_str());
    }
    return kExitOk;
}

int RunDupes(Archive& archive, const Options& o) {
    // Each group holds the ids of one sound. In text, groups are set apart by a blank line; in
    // JSON each group is an inner array.
    const std::vector<std::vector<int64_t>> groups = archive.Dupes();
    ordered_json j = ordered_json::array();
    for (const auto& group : groups) {
        const std::vector<ArchiveRow> rows = archive.Rows(group);
        if (o.json) {
            ordered_json g = ordered_json::array();
            for (const ArchiveRow& r : rows) g.push_back(RowJson(r));
            j.push_back(std::move(g));
        } else {
            for (const ArchiveRow& r : rows) std::printf("%s\n", RowLine(r).c_str());
            std::printf("\n");
        }
    }
    if (o.json) std::printf("%s\n", DumpJson(j).c_str());
    return kExitOk;
}

// For the setters, which report an unknown id with false: unlike RecordOrFail this returns an exit
// code and does not throw.
int NoSuchPatch(int64_t id) {
    ShowMessage(Format("The archive holds no patch %lld.", static_cast<long long>(id)), MessageStyle::Error);
    return kExitFailed;
}

int RunStats(Archive& archive, const Options& o) {
    const ArchiveStats s = archive.Stats();
    if (o.json) {
        ordered_json j;
        j["path"] = archive.Path();
        j["patches"] = s.patches;
        j["damaged"] = s.damaged;
        j["hidden"] = s.hidden;
        j["favourites"] = s.favourites;
        j["sightings"] = s.sightings;
        j["files"] = s.files;
        j["devices"] = s.devices;
        j["tags"] = s.tags;
        j["bytes"] = s.bytes;
        std::printf("%s\n", DumpJson(j).c_str());
        return kExitOk;
    }
    std::printf("Archive:   %s\n", archive.Path().c_str());
    std::printf("Patches:   %lld (damaged %lld, hidden %lld, favourites %lld)\n",
                static_cast<long long>(s.patches), static_cast<long long>(s.damaged),
                static_cast<long long>(s.hidden), static_cast<long long>(s.favourites));
    std::printf("Sightings: %lld, in %lld files and on %lld devices\n", static_cast<long long>(s.sightings),
                static_cast<long long>(s.files), static_cast<long long>(s.devices));
    std::printf("Tags:      %lld\n", static_cast<long long>(s.tags));
    std::printf("Size:      %lld bytes\n", static_cast<long long>(s.bytes));
    return kExitOk;
}

int RunCheck(Archive& archive) {
    // Each problem goes to stdout; the summary with the advice goes out as an error message, with
    // "problem" made plural for any count but one.
    const std::vector<std::string> problems = archive.Check();
    for (const std::string& problem : problems) std::printf("%s\n", problem.c_str());
    if (!problems.empty()) {
        ShowMessage(Format("The archive \"%s\" has %zu problem%s.", archive.Path().c_str(), problems.size(),
                           problems.size() == 1 ? "" : "s") +
                        kDamageAdvice,
                    MessageStyle::Error);
        return kExitFailed;
    }
    std::printf("The archive is sound: %lld patches checked.\n",
                static_cast<long long>(archive.Stats().patches));
    return kExitOk;
}

int RunBackup(Archive& archive, const Options& o) {
    // Backup returns an errno-style code, 0 for success, which strerror turns into words.
    const int error = archive.Backup(o.output);
    if (error == 0) return kExitOk;
    ShowMessage(Format("Unable to save the file \"%s\": %s", o.output.c_str(), std::strerror(error)),
                MessageStyle::Error);
    return kExitFailed;
}

// Runs before any OpenOrFail, because opening for use would refuse the very archive this command
// is for. It moves the file only when it is damaged and refuses otherwise.
int RunSetAside(const ArchiveSettings& settings) {
    const std::string path = settings.path.empty() ? DefaultArchivePath() : settings.path;
    std::string refusal;
    std::error_code missing;
    // symlink_status with an error_code neither throws nor follows a link, so a dangling link
    // still counts as something to move.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, missing))) {
        refusal = Format("There is no archive \"%s\"; nothing was moved.", path.c_str());
    } else {
        // Damaged: SQLite can't open it as a database, or it opens and fails its check. What the
        // check reads may have something to say; the refusal is said after it.
        const MessageCapture quiet;
        Archive::Opened opened = Archive::Open(path, ArchiveAccess::Read);
        // Damaged means Open said so, or it opened but Check found problems or threw ArchiveError.
        bool damaged = opened.failure == ArchiveOpenFailure::Damaged;
        if (opened.archive) {
            try {
                damaged = !opened.archive->Check().empty();
            } catch (const ArchiveError&) {
                damaged = true;
            }
        }
        // An archive that opened and passed is left alone. Without this branch a sound archive
        // would be moved aside.
        if (opened.archive && !damaged)
            refusal = Format("The archive \"%s\" is not damaged; nothing was moved.", path.c_str());
        else if (!damaged)
            refusal = opened.message + (opened.failure == ArchiveOpenFailure::OtherVersion ? "" : "  Nothing was moved.");
    }
    if (!refusal.empty()) {
        ShowMessage(refusal, MessageStyle::Error);
        return kExitFailed;
    }
    // By this point the Opened value, and the archive it held, was destroyed at the end of the
    // block above, before the file is moved.
    std::string error;
    const std::optional<std::string> aside = SetArchiveAside(path, error);
    if (!aside) {
        ShowMessage(Format("The archive \"%s\" could not be moved aside: %s", path.c_str(), error.c_str()),
                    MessageStyle::Error);
        return kExitFailed;
    }
    // The path SetArchiveAside reports is where the old file now is.
    std::printf("Moved to %s; the next archive command starts a new archive.\n", aside->c_str());
    return kExitOk;
}

// Registers the options shared by search and export; both calls in this file pass withText, which
// adds the positional search text.
void AddSearchOptions(CLI::App* command, SearchOptions& s, bool withText) {
    if (withText)
        command->add_option("text", s.text,
                            "Words of the name, tags, note, algorithm or blocks (prefixes match)");
    command->add_option("--algorithm", s.algorithm, "Algorithm number (0..36) or name");
    command->add_option("--category", s.category, "Category number (0..13) or name");
    command->add_option("--block", s.blocks, "A block the patch uses (its name as 'show --json' gives it)");
    command->add_option("--tag", s.tags, "A tag the patch carries");
    command->add_flag("--favourite", s.favourites, "Favourites only");
    command->add_option("--from", s.from, "Seen in this file, or in a file below this folder");
    command->add_option(
        "--where", s.where,
        "\"BLOCK:PARAM OP VALUE\": OP one of < <= = != >= >, VALUE a stored value or the shown text");
    command->add_flag("--damaged", s.damaged, "Damaged patches too");
    command->add_flag("--hidden", s.hidden, "Hidden patches too");
    // --limit takes 1 to kMaxId; left unset, the query has no limit.
    AddWholeNumber(command, "--limit", s.limit, 1, kMaxId, "At most this many patches");
}

} // namespace

// The Options live in a shared_ptr that the returned runner captures by value, because CLI11
// writes parsed values into the fields bound here after this function has returned.
std::function<std::optional<int>(const ArchiveSettings&)> AddArchiveCommands(CLI::App& app) {
    auto o = std::make_shared<Options>();
    auto* archive = app.add_subcommand("archive", "The patch archive: every patch Quellin has seen");
    // Exactly one archive subcommand must be given, which is why one Options object can serve all
    // of them.
    archive->require_subcommand(1);

    auto* import =
        archive->add_subcommand("import", "Import files and folders (recursively) into the archive");
    import->add_option("paths", o->importPaths, "Files and folders")->required();
    import->add_option("--tag", o->importTags, "Tag every patch found with TAG");
    import->add_flag("--json", o->json, "Print JSON");

    auto* search = archive->add_subcommand("search", "Find patches: one line each, sorted by name");
    AddSearchOptions(search, o->search, true);
    search->add_flag("--json", o->json, "Print JSON");

    // Captures o by reference; it is only used while this function runs.
    auto addId = [&](CLI::App* command) {
        AddWholeNumber(command, "id", o->id, 1, kMaxId, "Patch id")->required();
    };
    auto* show = archive->add_subcommand("show", "Show a patch, its tags, note, sightings and versions");
    addId(show);
    show->add_flag("--json", o->json, "Print JSON");
    auto* get = archive->add_subcommand("get", "Write a patch as a single-patch file");
    addId(get);
    get->add_option("-o,--output", o->output, "Output file")->required();
    auto* exportCommand =
        archive->add_subcommand("export", "Write the patches a search finds: a bank, or a file each");
    AddSearchOptions(exportCommand, o->search, true);
    auto* bankOut = exportCommand->add_option("-o,--output", o->output, "Bank file (up to 202 patches)");
    // CLI11 rejects -o together with --each, but neither is required here; the runner refuses when
    // both are missing.
    exportCommand->add_option("--each", o->each, "Folder for one single-patch file per patch")
        ->excludes(bankOut);
    auto* similar =
        archive->add_subcommand("similar", "Patches of the same algorithm with most parameters alike");
    addId(similar);
    AddNumber(similar, "--min", o->minPercent, 0, 100, "Least share of equal parameters, in % (default 90)");
    similar->add_flag("--json", o->json, "Print JSON");
    auto* dupes = archive->add_subcommand("dupes", "Groups of the same sound under different names");
    dupes->add_flag("--json", o->json, "Print JSON");
    auto* tag = archive->add_subcommand("tag", "Tag a patch");
    addId(tag);
    tag->add_option("tags", o->tags, "Tags")->required();
    auto* untag = archive->add_subcommand("untag", "Take tags off a patch");
    addId(untag);
    untag->add_option("tags", o->tags, "Tags")->required();
    auto* fav = archive->add_subcommand("fav", "Mark a patch as a favourite");
    addId(fav);
    fav->add_flag("--off", o->off, "Unmark it");
    auto* hide = archive->add_subcommand("hide", "Hide a patch from searches");
    addId(hide);
    hide->add_flag("--off", o->off, "Show it again");
    auto* note = archive->add_subcommand("note", "Set a patch's note (an empty text clears it)");
    addId(note);
    note->add_option("text", o->note, "The note")->required();
    auto* stats = archive->add_subcommand("stats", "Count what the archive holds");
    stats->add_flag("--json", o->json, "Print JSON");
    auto* check = archive->add_subcommand("check", "Check the database and every stored patch");
    auto* backup = archive->add_subcommand("backup", "Copy the archive while it is in use");
    backup->add_option("-o,--output", o->output, "Output file")->required();
    auto* setAside =
        archive->add_subcommand("set-aside", "Move a damaged archive aside so that a new one starts");

    // Returns nullopt when "archive" was not on the command line, so the caller can try other
    // commands. The order matters: set-aside runs before any open, and argument errors are raised
    // before the archive is opened or made.
    return [=](const ArchiveSettings& settings) -> std::optional<int> {
        if (!*archive) return std::nullopt;
        if (*setAside) return RunSetAside(settings);
        if (*exportCommand && o->output.empty() && o->each.empty())
            throw UsageError("archive export needs -o BANK.syx or --each DIR");
        // Options are checked before the archive is opened (or made).
        if (*search || *exportCommand) QueryOf(o->search);
        // Only these subcommands change the archive, so only they open it for writing; the flag
        // also chooses "read" or "written" in error text.
        const bool writing = *import || *tag || *untag || *fav || *hide || *note;
        const std::unique_ptr<Archive> a = OpenOrFail(settings, writing ? ArchiveAccess::Write : ArchiveAccess::Read);
        // ArchiveError from any command becomes a message here. OperationFailed and UsageError
        // pass through to the caller.
        try {
            if (*import) return RunImport(*a, *o);
            if (*search) return RunSearch(*a, *o);
            if (*show) return RunShow(*a, *o);
            if (*get) return RunGet(*a, *o, settings.deviceId);
            if (*exportCommand) return RunExport(*a, *o, settings.deviceId);
            if (*similar) return RunSimilar(*a, *o);
            if (*dupes) return RunDupes(*a, *o);
            // The setters return false for an unknown id, which NoSuchPatch reports.
            if (*tag) return a->Tag(o->id, o->tags) ? kExitOk : NoSuchPatch(o->id);
            if (*untag) return a->Untag(o->id, o->tags) ? kExitOk : NoSuchPatch(o->id);
            if (*fav) return a->SetFavourite(o->id, !o->off) ? kExitOk : NoSuchPatch(o->id);
            if (*hide) return a->SetHidden(o->id, !o->off) ? kExitOk : NoSuchPatch(o->id);
            if (*note) return a->SetNote(o->id, o->note) ? kExitOk : NoSuchPatch(o->id);
            if (*stats) return RunStats(*a, *o);
            if (*check) return RunCheck(*a);
            if (*backup) return RunBackup(*a, *o);
        } catch (const ArchiveError& e) {
            ShowMessage(ArchiveErrorText(a->Path(), e, writing), MessageStyle::Error);
            return kExitFailed;
        }
        return std::nullopt;
    };
}
