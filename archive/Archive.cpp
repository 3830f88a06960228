// Opening the archive (making it, bringing its tables up to date, refusing what it can't read),
// setting a damaged one aside, and storing: a patch once by its bytes, its sources, its sightings.

#include "archive/Archive.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "archive/ArchiveCommon.h"
#include "archive/ArchiveSchema.h"
#include "archive/Sqlite.h"
#include "model/Report.h"

namespace fs = std::filesystem;
using archive_detail::AsInt;
using archive_detail::Now;

std::string DefaultArchivePath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/quellin/archive.db";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.local/share/quellin/archive.db";
}

const char* SightingKindName(SightingKind kind) {
    switch (kind) {
    case SightingKind::Found:
        return "found";
    case SightingKind::Opened:
        return "opened";
    case SightingKind::Received:
        return "received";
    case SightingKind::Saved:
        return "saved";
    case SightingKind::Sent:
        return "sent";
    case SightingKind::Made:
        return "made";
    }
    return "";
}

Archive::Archive(std::string path, std::unique_ptr<Connection> connection)
    : path(std::move(path)), db(std::move(connection)) {}

Archive::~Archive() = default;

Archive::Opened Archive::Open(const std::string& path) {
    Opened opened;
    auto fail = [&](ArchiveOpenFailure failure, const std::string& message) {
        opened.failure = failure;
        opened.message = message;
        return std::move(opened);
    };
    const fs::path file(path);
    if (file.has_parent_path()) {
        std::error_code error;
        if (!fs::exists(file.parent_path(), error)) {
            fs::create_directories(file.parent_path(), error);
            // A folder of the user's own, like the settings' folder.
            if (!error) ::chmod(file.parent_path().c_str(), 0700);
        }
        if (error)
            return fail(ArchiveOpenFailure::CannotOpen, Format("The archive \"%s\" can't be opened: %s",
                                                               path.c_str(), error.message().c_str()));
    }
    std::error_code error;
    if (fs::is_directory(file, error))
        return fail(ArchiveOpenFailure::CannotOpen,
                    Format("The archive \"%s\" can't be opened: it is a folder", path.c_str()));
    try {
        auto db = std::make_unique<Connection>(path, true);
        int version = 0;
        try {
            // The first read of the file: a file that is no database fails here, before anything
            // is written to it.
            Statement& v = db->Prepare("PRAGMA user_version");
            if (v.Step()) version = static_cast<int>(v.Int(0));
            v.Reset();
            db->Execute("PRAGMA journal_mode = WAL");
        } catch (const ArchiveError& e) {
            if (e.Code() == SQLITE_NOTADB || e.Code() == SQLITE_CORRUPT)
                return fail(ArchiveOpenFailure::Damaged,
                            Format("The archive \"%s\" is damaged: %s", path.c_str(), e.what()));
            throw;
        }
        const auto migrations = ArchiveMigrations();
        if (version > static_cast<int>(migrations.size()))
            return fail(
                ArchiveOpenFailure::NewerVersion,
                Format("The archive \"%s\" was written by a later version of Quellin (version %d of its "
                       "tables; this one knows %zu).",
                       path.c_str(), version, migrations.size()));
        db->Execute("PRAGMA synchronous = NORMAL");
        // Queries over a large archive read it through the page cache of the system.
        db->Execute("PRAGMA mmap_size = 268435456");
        for (int next = version; next < static_cast<int>(migrations.size()); ++next) {
            Transaction transaction(*db);
            // Another program may have brought it up to date while this one waited.
            Statement& v = db->Prepare("PRAGMA user_version");
            const int now = v.Step() ? static_cast<int>(v.Int(0)) : 0;
            v.Reset();
            if (now > next) continue;
            db->Execute(migrations[static_cast<size_t>(next)]);
            db->Execute(Format("PRAGMA user_version = %d", next + 1).c_str());
            transaction.Commit();
        }
        opened.archive.reset(new Archive(path, std::move(db)));
        return opened;
    } catch (const ArchiveError& e) {
        if (e.Code() == SQLITE_NOTADB || e.Code() == SQLITE_CORRUPT)
            return fail(ArchiveOpenFailure::Damaged,
                        Format("The archive \"%s\" is damaged: %s", path.c_str(), e.what()));
        return fail(ArchiveOpenFailure::CannotOpen,
                    Format("The archive \"%s\" can't be opened: %s", path.c_str(), e.what()));
    }
}

std::optional<std::string> SetArchiveAside(const std::string& path, std::string& error) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int attempt = 1; attempt < 100; ++attempt) {
        const std::string aside =
            path + ".damaged-" + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : std::string());
        // link() never replaces a file: a name taken is tried again with a number.
        if (::link(path.c_str(), aside.c_str()) != 0) {
            if (errno == EEXIST) continue;
            error = std::strerror(errno);
            return std::nullopt;
        }
        for (const char* suffix : {"-wal", "-shm"}) {
            const std::string part = path + suffix;
            if (::access(part.c_str(), F_OK) == 0 && ::rename(part.c_str(), (aside + suffix).c_str()) != 0) {
                error = std::strerror(errno);
                ::unlink(aside.c_str());
                return std::nullopt;
            }
        }
        ::unlink(path.c_str());
        return aside;
    }
    error = "too many archives set aside this second";
    return std::nullopt;
}

// ---- storing ----

int64_t Archive::LayoutId(const PatchFacts& facts) {
    const uint64_t hash = *facts.layout;
    if (const auto known = layoutIds.find(hash); known != layoutIds.end()) return known->second;
    Statement& find = db->Prepare("SELECT id FROM layout WHERE hash = ?");
    find.Bind(AsInt(hash));
    std::optional<int64_t> id;
    if (find.Step()) id = find.Int(0);
    find.Reset();
    if (!id) {
        db->Prepare("INSERT INTO layout (hash, algorithm, words) VALUES (?, ?, ?)")
            .Bind(AsInt(hash))
            .Bind(facts.algorithm)
            .Bind(facts.words)
            .Run();
        id = db->LastInsertId();
        Statement& block = db->Prepare("INSERT INTO layout_block (layout, position, name) VALUES (?, ?, ?)");
        for (size_t i = 0; i < facts.blocks.size(); ++i)
            block.Bind(*id).Bind(static_cast<int>(i)).Bind(facts.blocks[i]).Run();
    }
    // Only layouts that are committed may stay known: a rolled-back transaction forgets them.
    return *id;
}

Archive::PatchId Archive::Store(const PatchData& data, bool checksumsRight, int64_t at) {
    const uint64_t digest = ContentHash(data);
    Statement& find =
        db->Prepare("SELECT p.id, d.data FROM patch p JOIN patch_data d ON d.id = p.id WHERE p.digest = ?");
    find.Bind(AsInt(digest));
    while (find.Step()) {
        const auto stored = find.BlobView(1);
        if (stored.size() == data.size() && std::equal(stored.begin(), stored.end(), data.begin())) {
            const int64_t id = find.Int(0);
            find.Reset();
            return {id, false};
        }
    }
    find.Reset();

    const PatchFacts facts = FactsOf(data, checksumsRight);
    std::optional<int64_t> layout;
    std::optional<std::vector<uint8_t>> values;
    if (facts.layout) {
        layout = LayoutId(facts);
        values = PackValues(facts.values);
    }
    Statement& insert = db->Prepare(
        "INSERT INTO patch (digest, sound, name, algorithm, category, damaged, layout, vals, first_seen, "
        "last_seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(AsInt(facts.digest))
        .Bind(AsInt(facts.sound))
        .Bind(facts.name)
        .Bind(facts.algorithm)
        .Bind(facts.category)
        .Bind(facts.damaged)
        .Bind(layout);
    if (values) insert.Bind(std::span<const uint8_t>(*values));
    else insert.BindNull();
    insert.Bind(at).Bind(at).Run();
    const int64_t id = db->LastInsertId();
    db->Prepare("INSERT INTO patch_data (id, data) VALUES (?, ?)")
        .Bind(id)
        .Bind(std::span<const uint8_t>(data))
        .Run();
    db->Prepare("INSERT INTO patch_text (rowid, name, tags, note, words) VALUES (?, ?, '', '', ?)")
        .Bind(id)
        .Bind(facts.name)
        .Bind(facts.words)
        .Run();
    return {id, true};
}

int64_t Archive::SourceId(const Place& place) {
    Statement& find = db->Prepare("SELECT id FROM source WHERE kind = ? AND text = ?");
    find.Bind(static_cast<int>(place.type)).Bind(place.text);
    if (find.Step()) {
        const int64_t id = find.Int(0);
        find.Reset();
        return id;
    }
    find.Reset();
    db->Prepare("INSERT INTO source (kind, text) VALUES (?, ?)")
        .Bind(static_cast<int>(place.type))
        .Bind(place.text)
        .Run();
    return db->LastInsertId();
}

bool Archive::AddSighting(int64_t patch, SightingKind kind, std::optional<int64_t> source,
                          std::optional<int> slot, std::optional<int64_t> derivedFrom, int64_t at) {
    db->Prepare("INSERT OR IGNORE INTO sighting (patch, at, kind, source, slot, derived_from) VALUES (?, ?, "
                "?, ?, ?, ?)")
        .Bind(patch)
        .Bind(at)
        .Bind(static_cast<int>(kind))
        .Bind(source)
        .Bind(slot)
        .Bind(derivedFrom)
        .Run();
    if (db->Changes() == 0) return false;
    db->Prepare("UPDATE patch SET seen = seen + 1, first_seen = min(first_seen, ?1), last_seen = "
                "max(last_seen, ?1) "
                "WHERE id = ?2")
        .Bind(at)
        .Bind(patch)
        .Run();
    return true;
}

void Archive::ForgetCached() {
    layoutIds.clear();
    layouts.clear();
}

void Archive::Record(std::span<const Sighted> sightings) try {
    Transaction transaction(*db);
    for (const Sighted& s : sightings) {
        const int64_t at = s.at ? s.at : Now();
        const PatchId patch = Store(s.data, s.checksumsRight, at);
        std::optional<int64_t> derivedFrom;
        if (s.openedAs && *s.openedAs != s.data) {
            const PatchId origin = Store(*s.openedAs, true, at);
            derivedFrom = origin.id;
        }
        const std::optional<int64_t> source =
            s.place.text.empty() ? std::nullopt : std::optional(SourceId(s.place));
        AddSighting(patch.id, s.kind, source, s.place.slot, derivedFrom, at);
    }
    transaction.Commit();
} catch (...) {
    ForgetCached();
    throw;
}
