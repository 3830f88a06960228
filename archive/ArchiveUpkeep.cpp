// Upkeep: the archive's counts, its check (SQLite's and every stored patch read again), and its
// online backup through the one safe writer.

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>

#include "archive/Archive.h"
#include "archive/ArchiveCommon.h"
#include "archive/Sqlite.h"
#include "model/FileIO.h"
#include "model/Report.h"

using archive_detail::AsInt;
using archive_detail::Joined;

ArchiveStats Archive::Stats() {
    ArchiveStats stats;
    Statement& s = db->Prepare("SELECT (SELECT count(*) FROM patch), (SELECT count(*) FROM patch WHERE "
                               "damaged), (SELECT count(*) FROM patch "
                               "WHERE hidden), (SELECT count(*) FROM patch WHERE favourite), (SELECT "
                               "count(*) FROM sighting), (SELECT "
                               "count(*) FROM source WHERE kind = 0), (SELECT count(*) FROM source WHERE "
                               "kind = 1), (SELECT count(*) FROM "
                               "tag)");
    if (s.Step()) {
        stats.patches = s.Int(0);
        stats.damaged = s.Int(1);
        stats.hidden = s.Int(2);
        stats.favourites = s.Int(3);
        stats.sightings = s.Int(4);
        stats.files = s.Int(5);
        stats.devices = s.Int(6);
        stats.tags = s.Int(7);
    }
    s.Reset();
    Statement& pages =
        db->Prepare("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
    if (pages.Step()) stats.bytes = pages.Int(0);
    pages.Reset();
    return stats;
}

std::vector<std::string> Archive::Check() {
    std::vector<std::string> problems;
    // A page damaged so that SQLite's check can't follow it stops the check with an error (which
    // may be "out of memory" for a page that claims to be huge): then the quick check, which reads
    // less, names what it can, or the error is the damage named.
    std::string stopped;
    const auto integrity = [&](const char* pragma) {
        Statement& check = db->Prepare(pragma);
        try {
            while (check.Step())
                if (check.Text(0) != "ok") problems.push_back("database: " + check.Text(0));
            check.Reset();
            return true;
        } catch (const ArchiveError& e) {
            if (!e.IsDamage() && e.Code() != SQLITE_NOMEM) throw;
            if (stopped.empty())
                stopped = e.IsDamage() ? e.what() : "damaged so that SQLite's check can't read it through";
            return false;
        }
    };
    if (!integrity("PRAGMA integrity_check") && problems.empty() && !integrity("PRAGMA quick_check") &&
        problems.empty())
        problems.push_back("database: " + stopped);
    try {
        db->Execute("INSERT INTO patch_text (patch_text) VALUES ('integrity-check')");
    } catch (const ArchiveError& e) {
        // The text search's check is asked as a write, which an archive opened to read refuses.
        if (e.Code() != SQLITE_READONLY)
            problems.push_back(std::string("text search: ") +
                               (e.Code() == SQLITE_NOMEM ? "damaged so that its check can't read it through" : e.what()));
    }
    // The rows themselves may be where the damage is: what can be read is checked.
    try {
        CheckPatches(problems);
    } catch (const ArchiveError& e) {
        if (!e.IsDamage() && e.Code() != SQLITE_NOMEM) throw;
        problems.push_back(std::string("patches: reading them stopped: ") +
                           (e.IsDamage() ? e.what() : "a damaged page"));
    }
    return problems;
}

void Archive::CheckPatches(std::vector<std::string>& problems) {
    Statement& patches = db->Prepare("SELECT p.id, d.data, p.digest, p.sound, p.name, p.algorithm, "
                                     "p.category, p.layout, p.vals FROM patch p "
                                     "LEFT JOIN patch_data d ON d.id = p.id");
    while (patches.Step()) {
        const int64_t id = patches.Int(0);
        const auto bytes = patches.BlobView(1);
        if (bytes.size() != static_cast<size_t>(kPatchDataSize)) {
            problems.push_back(
                Format("patch %lld: %zu bytes of patch data", static_cast<long long>(id), bytes.size()));
            continue;
        }
        PatchData data{};
        std::copy(bytes.begin(), bytes.end(), data.begin());
        const PatchFacts facts = FactsOf(data, true);
        std::vector<std::string> wrong;
        if (AsInt(facts.digest) != patches.Int(2)) wrong.push_back("content hash");
        if (AsInt(facts.sound) != patches.Int(3)) wrong.push_back("sound hash");
        if (facts.name != patches.Text(4)) wrong.push_back("name");
        if (facts.algorithm != patches.Int(5)) wrong.push_back("algorithm");
        if (facts.category != patches.Int(6)) wrong.push_back("category");
        if (facts.layout.has_value() == patches.IsNull(7)) wrong.push_back("parameter layout");
        else if (facts.layout && PackValues(facts.values) != patches.Blob(8))
            wrong.push_back("parameter values");
        if (!wrong.empty())
            problems.push_back(Format("patch %lld: its %s do%s not match its bytes",
                                      static_cast<long long>(id), Joined(wrong, ", ").c_str(),
                                      wrong.size() == 1 ? "es" : ""));
    }
    patches.Reset();
}

int Archive::Backup(const std::string& output) {
    // SQLite's online backup into memory, then the one safe writer: the copy appears whole or not
    // at all.
    sqlite3* memory = nullptr;
    if (sqlite3_open(":memory:", &memory) != SQLITE_OK) {
        sqlite3_close(memory);
        throw ArchiveError("no memory for the backup", SQLITE_NOMEM);
    }
    sqlite3_backup* backup = sqlite3_backup_init(memory, "main", db->Handle(), "main");
    if (!backup) {
        const std::string text = sqlite3_errmsg(memory);
        sqlite3_close(memory);
        throw ArchiveError(text, SQLITE_ERROR);
    }
    int result;
    while ((result = sqlite3_backup_step(backup, -1)) == SQLITE_OK || result == SQLITE_BUSY ||
           result == SQLITE_LOCKED)
        sqlite3_sleep(10);
    sqlite3_backup_finish(backup);
    if (result != SQLITE_DONE) {
        sqlite3_close(memory);
        throw ArchiveError(sqlite3_errstr(result), result);
    }
    // The copy is a file of its own: no write-ahead log beside it.
    sqlite3_exec(memory, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(memory, "main", &size, 0);
    int error = ENOMEM;
    if (bytes) {
        error = WriteFileSafely(output, std::span<const uint8_t>(bytes, static_cast<size_t>(size)));
        sqlite3_free(bytes);
    }
    sqlite3_close(memory);
    return error;
}
