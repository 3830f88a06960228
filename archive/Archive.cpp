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

namespace {

// SQLite's result codes of a file that can't be opened or read where it is, as opposed to one
// that is damaged: no permission, a read-only medium, a full disk, an I/O error.
bool CannotOpen(const ArchiveError& e) {
    return e.Code() == SQLITE_CANTOPEN || e.Code() == SQLITE_IOERR || e.Code() == SQLITE_FULL ||
           e.Code() == SQLITE_READONLY || e.Code() == SQLITE_PERM;
}

bool Writable(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return ::access(folder.c_str(), W_OK) == 0 && (::access(file.c_str(), F_OK) != 0 || ::access(file.c_str(), W_OK) == 0);
}

off_t SizeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

// The -wal and -shm files a failed open made beside the archive (on a full disk, say) are taken
// away again, as long as the log holds nothing: no other program had them open before.
class SideFiles {
  public:
    explicit SideFiles(const std::string& path)
        : wal(path + "-wal"), shm(path + "-shm"), hadWal(SizeOf(wal) >= 0), hadShm(SizeOf(shm) >= 0) {}
    void Tidy() const {
        if (hadWal || hadShm || SizeOf(wal) > 0) return;
        ::unlink(wal.c_str());
        ::unlink(shm.c_str());
    }
    // A log with something in it: only a reader that reads the log too sees the archive whole.
    bool LogHolds() const { return SizeOf(wal) > 0; }

  private:
    std::string wal, shm;
    bool hadWal, hadShm;
};

// The version of the archive's tables: PRAGMA user_version, and whether there are tables. The
// first read of the file: a file that is no database fails here, before anything is written.
struct TablesVersion {
    int version = 0;
    bool tables = false;
};
TablesVersion ReadVersion(Connection& db) {
    TablesVersion found;
    Statement& v = db.Prepare("PRAGMA user_version");
    if (v.Step()) found.version = static_cast<int>(v.Int(0));
    v.Reset();
    Statement& t = db.Prepare("SELECT count(*) FROM sqlite_schema");
    if (t.Step()) found.tables = t.Int(0) > 0;
    t.Reset();
    return found;
}

// Known: 1 to the number of migrations, or 0 for a file without tables (new).
bool Known(const TablesVersion& found, size_t migrations) {
    if (found.version == 0) return !found.tables;
    return found.version > 0 && static_cast<size_t>(found.version) <= migrations;
}

std::string OtherVersionText(const std::string& path, int version, size_t known) {
    return Format("The archive \"%s\" was made by another version of Quellin (its tables are of version %d; "
                  "this one knows version %zu).  Nothing was changed.",
                  path.c_str(), version, known);
}

} // namespace

Archive::Opened Archive::Open(const std::string& path, ArchiveAccess access) {
    Opened opened;
    auto fail = [&](ArchiveOpenFailure failure, const std::string& message) {
        opened.failure = failure;
        opened.message = message;
        return std::move(opened);
    };
    auto failWith = [&](const ArchiveError& e) {
        if (e.IsDamage())
            return fail(ArchiveOpenFailure::Damaged,
                        Format("The archive \"%s\" is damaged: %s", path.c_str(), e.what()));
        if (e.IsFull())
            return fail(ArchiveOpenFailure::CannotOpen,
                        Format("The archive \"%s\" can't be written: the disk is full.  Nothing was changed.",
                               path.c_str()));
        return fail(ArchiveOpenFailure::CannotOpen,
                    Format("The archive \"%s\" can't be opened: %s", path.c_str(), e.what()));
    };
    const fs::path file(path);
    std::error_code error;
    const bool exists = fs::exists(file, error);
    if (file.has_parent_path() && !exists) {
        if (!fs::exists(file.parent_path(), error)) {
            fs::create_directories(file.parent_path(), error);
            // A folder of the user's own, like the settings' folder.
            if (!error) ::chmod(file.parent_path().c_str(), 0700);
        }
        if (error)
            return fail(ArchiveOpenFailure::CannotOpen, Format("The archive \"%s\" can't be opened: %s",
                                                               path.c_str(), error.message().c_str()));
    }
    if (fs::is_directory(file, error))
        return fail(ArchiveOpenFailure::CannotOpen,
                    Format("The archive \"%s\" can't be opened: it is a folder", path.c_str()));
    const auto migrations = ArchiveMigrations();
    const SideFiles sideFiles(path);

    // Reading what can't be written: the file as it is, and its log when there is one.
    auto openToRead = [&]() {
        sideFiles.Tidy();
        try {
            auto db = std::make_unique<Connection>(
                path, sideFiles.LogHolds() ? Connection::Mode::ReadOnly : Connection::Mode::Immutable);
            const TablesVersion found = ReadVersion(*db);
            if (!Known(found, migrations.size()))
                return fail(ArchiveOpenFailure::OtherVersion, OtherVersionText(path, found.version, migrations.size()));
            if (static_cast<size_t>(found.version) != migrations.size())
                return fail(ArchiveOpenFailure::CannotOpen,
                            Format("The archive \"%s\" can't be opened: it can't be written, and its tables "
                                   "are not made yet",
                                   path.c_str()));
            opened.archive.reset(new Archive(path, std::move(db)));
            opened.archive->readOnly = true;
            return std::move(opened);
        } catch (const ArchiveError& e) {
            if (CannotOpen(e)) sideFiles.Tidy();
            return failWith(e);
        }
    };
    if (access == ArchiveAccess::Read && exists && !Writable(file)) return openToRead();

    try {
        auto db = std::make_unique<Connection>(path, true);
        const TablesVersion found = ReadVersion(*db);
        // Nothing is written before the version is known: not even the journal mode.
        if (!Known(found, migrations.size()))
            return fail(ArchiveOpenFailure::OtherVersion, OtherVersionText(path, found.version, migrations.size()));
        db->Execute("PRAGMA journal_mode = WAL");
        db->Execute("PRAGMA synchronous = NORMAL");
        // The log is copied into the file every 256 pages and cut back to 1 MiB then, so that it
        // never grows much beyond what one import of a file adds.
        db->Execute("PRAGMA wal_autocheckpoint = 256");
        db->Execute("PRAGMA journal_size_limit = 1048576");
        // Queries over a large archive read it through the page cache of the system.
        db->Execute("PRAGMA mmap_size = 268435456");
        for (int next = found.version; next < static_cast<int>(migrations.size()); ++next) {
            Transaction transaction(*db);
            // Another program may have brought it up to date while this one waited.
            const TablesVersion now = ReadVersion(*db);
            if (!Known(now, migrations.size()))
                return fail(ArchiveOpenFailure::OtherVersion, OtherVersionText(path, now.version, migrations.size()));
            if (now.version > next) continue;
            db->Execute(migrations[static_cast<size_t>(next)]);
            db->Execute(Format("PRAGMA user_version = %d", next + 1).c_str());
            transaction.Commit();
        }
        opened.archive.reset(new Archive(path, std::move(db)));
        return opened;
    } catch (const ArchiveError& e) {
        if (!CannotOpen(e)) return failWith(e);
        sideFiles.Tidy();
        if (access == ArchiveAccess::Read && exists) return openToRead();
        if (!e.IsFull() && !Writable(file))
            return fail(ArchiveOpenFailure::CannotOpen,
                        Format("The archive \"%s\" can't be written: its folder or file is read-only (%s).  "
                               "Nothing was changed.",
                               path.c_str(), e.what()));
        return failWith(e);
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

void Archive::EnsureSound() {
    if (checkedSound) return;
    std::string damage;
    try {
        Statement& check = db->Prepare("PRAGMA quick_check");
        while (check.Step())
            if (const std::string line = check.Text(0); line != "ok" && damage.empty()) damage = line;
        check.Reset();
        // The text search keeps its index in rows of its own, which the quick check reads as any
        // rows: its own check reads them as an index.
        if (damage.empty()) db->Execute("INSERT INTO patch_text (patch_text) VALUES ('integrity-check')");
    } catch (const ArchiveError& e) {
        // A page so damaged that the check itself can't follow it (it may say "out of memory").
        if (!e.IsDamage() && e.Code() != SQLITE_NOMEM) throw;
        damage = e.what();
    }
    if (!damage.empty()) throw ArchiveError(damage, SQLITE_CORRUPT);
    checkedSound = true;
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
    EnsureSound();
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
