// The user's data: tags, favourite, hidden, note, with the text search kept true to them; and
// removal of patches with all that was kept of them, to put them back (the window's undo).

#include <sqlite3.h>

#include <memory>

#include "archive/Archive.h"
#include "archive/ArchiveCommon.h"
#include "archive/Sqlite.h"
#include "model/Report.h"

using archive_detail::Joined;
using archive_detail::Trim;

// Everything a removed patch had, column by column, to put it back.
struct RemovedRows {
    // One column as SQLite gave it: integers keep their number, text and blobs keep their bytes,
    // and a null keeps neither.
    struct Value {
        int type = SQLITE_NULL;
        int64_t number = 0;
        std::string bytes;
    };
    using Row = std::vector<Value>;
    // The patch row in kPatchColumns order and the patch_data row as id then data, so Restore
    // binds them back in the order they were read.
    Row patch;
    Row data;
    // Each sighting row in kSightingColumns order.
    std::vector<Row> sightings;
    // Tags by name: they go back through Tag, which makes again any tag row that was forgotten
    // when its last patch went.
    std::vector<std::string> tags;
    std::vector<int64_t> linkedSightings; // other patches' sightings derived from this one
};

// The cached statement is reset after one step so that the next call can use it again.
bool Archive::Exists(int64_t id) {
    Statement& s = db->Prepare("SELECT 1 FROM patch WHERE id = ?");
    s.Bind(id);
    const bool found = s.Step();
    s.Reset();
    return found;
}

// No layout, or a layout id with no row, gives an empty string.
std::string Archive::Words(std::optional<int64_t> layout) {
    if (!layout) return "";
    Statement& s = db->Prepare("SELECT words FROM layout WHERE id = ?");
    s.Bind(*layout);
    std::string words = s.Step() ? s.Text(0) : "";
    s.Reset();
    return words;
}

// The four texts in the text search's column order: name, tags, note, words. Tags are joined by
// spaces, so tags "bass" and "warm" index as "bass warm". A patch with no row gives empty name,
// note and words.
std::array<std::string, 4> Archive::Texts(int64_t id) {
    Statement& s = db->Prepare("SELECT name, note, layout FROM patch WHERE id = ?");
    s.Bind(id);
    std::array<std::string, 4> t;
    std::optional<int64_t> layout;
    if (s.Step()) {
        t[0] = s.Text(0);
        t[2] = s.Text(1);
        if (!s.IsNull(2)) layout = s.Int(2);
    }
    s.Reset();
    t[1] = Joined(TagsOf(id), " ");
    t[3] = Words(layout);
    return t;
}

// The old texts must be read before change() runs and the new ones after it. Each caller runs this
// inside a transaction, so the delete and the insert land together.
void Archive::ChangeText(int64_t id, const std::function<void()>& change) {
    // A contentless index forgets a row only when told the texts it was given.
    DeleteText(id, Texts(id));
    change();
    const auto after = Texts(id);
    db->Prepare("INSERT INTO patch_text (rowid, name, tags, note, words) VALUES (?, ?, ?, ?, ?)")
        .Bind(id)
        .Bind(after[0])
        .Bind(after[1])
        .Bind(after[2])
        .Bind(after[3])
        .Run();
}

// The first column, named after the table, takes the command 'delete'. The other values must be
// the ones the row was inserted with.
void Archive::DeleteText(int64_t id, const std::array<std::string, 4>& texts) {
    db->Prepare("INSERT INTO patch_text (patch_text, rowid, name, tags, note, words) VALUES ('delete', ?, ?, "
                "?, ?, ?)")
        .Bind(id)
        .Bind(texts[0])
        .Bind(texts[1])
        .Bind(texts[2])
        .Bind(texts[3])
        .Run();
}

// With autocommit on, no transaction is open, so Tag makes its own. Inside Restore's or an
// import's transaction, it joins that one instead.
bool Archive::Tag(int64_t id, std::span<const std::string> tags) {
    // Inside an import's transaction, or a transaction of its own.
    std::optional<Transaction> transaction;
    if (sqlite3_get_autocommit(db->Handle())) {
        EnsureSound();
        transaction.emplace(*db);
    }
    // An unknown id changes nothing and gives false.
    if (!Exists(id)) return false;
    ChangeText(id, [&] {
        for (const std::string& tag : tags) {
            // Names are trimmed, and a name that is blank after trimming is skipped.
            const std::string name = Trim(tag);
            if (name.empty()) continue;
            // OR IGNORE keeps an existing tag's id. On the next insert it skips a tag the patch
            // already carries, so a repeated name in tags adds it once.
            db->Prepare("INSERT OR IGNORE INTO tag (name) VALUES (?)").Bind(name).Run();
            db->Prepare("INSERT OR IGNORE INTO patch_tag (patch, tag) SELECT ?, id FROM tag WHERE name = ?")
                .Bind(id)
                .Bind(name)
                .Run();
        }
    });
    if (transaction) transaction->Commit();
    return true;
}

// Names are trimmed as Tag trims them. A name with no tag row makes the subquery null, which
// matches no patch_tag row, so nothing is deleted.
bool Archive::Untag(int64_t id, std::span<const std::string> tags) {
    EnsureSound();
    Transaction transaction(*db);
    if (!Exists(id)) return false;
    ChangeText(id, [&] {
        for (const std::string& tag : tags)
            db->Prepare("DELETE FROM patch_tag WHERE patch = ? AND tag = (SELECT id FROM tag WHERE name = ?)")
                .Bind(id)
                .Bind(Trim(tag))
                .Run();
        // A tag no patch carries any more is forgotten.
        db->Execute("DELETE FROM tag WHERE id NOT IN (SELECT tag FROM patch_tag)");
    });
    transaction.Commit();
    return true;
}

// The update binds value first and id second. Favourite and hidden are not in the text search, so
// no ChangeText is needed. The result is false when no row was changed, as for an unknown id.
bool Archive::SetFlag(const char* update, int64_t id, bool value) {
    EnsureSound();
    Transaction transaction(*db);
    db->Prepare(update).Bind(value).Bind(id).Run();
    const bool changed = db->Changes() > 0;
    transaction.Commit();
    return changed;
}

bool Archive::SetFavourite(int64_t id, bool favourite) {
    return SetFlag("UPDATE patch SET favourite = ? WHERE id = ?", id, favourite);
}

bool Archive::SetHidden(int64_t id, bool hidden) {
    return SetFlag("UPDATE patch SET hidden = ? WHERE id = ?", id, hidden);
}

// The note is one of the search texts, so its change goes through ChangeText.
bool Archive::SetNote(int64_t id, const std::string& note) {
    EnsureSound();
    Transaction transaction(*db);
    if (!Exists(id)) return false;
    ChangeText(id, [&] { db->Prepare("UPDATE patch SET note = ? WHERE id = ?").Bind(note).Bind(id).Run(); });
    transaction.Commit();
    return true;
}

// The first column of every row, in the query's order.
std::vector<std::string> Archive::Names(const char* sql) {
    Statement& s = db->Prepare(sql);
    std::vector<std::string> names;
    while (s.Step()) names.push_back(s.Text(0));
    s.Reset();
    return names;
}

std::vector<std::string> Archive::AllTags() {
    return Names("SELECT name FROM tag ORDER BY name COLLATE NATURAL_ORDER");
}

// Only blocks of layouts that some patch still uses are listed.
std::vector<std::string> Archive::AllBlocks() {
    return Names("SELECT DISTINCT name FROM layout_block WHERE layout IN (SELECT layout FROM patch) ORDER BY "
                 "name COLLATE NATURAL_ORDER");
}

namespace {

// sqlite3_column_blob also gives the bytes of a text column. It may give null for zero bytes,
// hence the empty string in its place.
RemovedRows::Row ReadRow(sqlite3_stmt* statement) {
    RemovedRows::Row row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        RemovedRows::Value v;
        v.type = sqlite3_column_type(statement, c);
        if (v.type == SQLITE_INTEGER) v.number = sqlite3_column_int64(statement, c);
        else if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, c));
            v.bytes.assign(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(statement, c)));
        }
        row.push_back(std::move(v));
    }
    return row;
}

// The id is bound to the one parameter. The statement is finalized before the step's result is
// checked.
std::vector<RemovedRows::Row> ReadRows(sqlite3* db, const char* sql, int64_t id) {
    sqlite3_stmt* statement = nullptr;
    CheckResult(db, sqlite3_prepare_v2(db, sql, -1, &statement, nullptr));
    sqlite3_bind_int64(statement, 1, id);
    std::vector<RemovedRows::Row> rows;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) rows.push_back(ReadRow(statement));
    sqlite3_finalize(statement);
    CheckResult(db, result);
    return rows;
}

// Values bind in row order to parameters 1, 2 and on. SQLITE_TRANSIENT makes SQLite copy the
// bytes, and one step runs the insert.
void WriteRow(sqlite3* db, const char* sql, const RemovedRows::Row& row) {
    sqlite3_stmt* statement = nullptr;
    CheckResult(db, sqlite3_prepare_v2(db, sql, -1, &statement, nullptr));
    for (size_t c = 0; c < row.size(); ++c) {
        const auto& v = row[c];
        const int at = static_cast<int>(c) + 1;
        if (v.type == SQLITE_INTEGER) sqlite3_bind_int64(statement, at, v.number);
        else if (v.type == SQLITE_TEXT)
            sqlite3_bind_text(statement, at, v.bytes.data(), static_cast<int>(v.bytes.size()),
                              SQLITE_TRANSIENT);
        else if (v.type == SQLITE_BLOB)
            sqlite3_bind_blob(statement, at, v.bytes.data(), static_cast<int>(v.bytes.size()),
                              SQLITE_TRANSIENT);
        else sqlite3_bind_null(statement, at);
    }
    const int result = sqlite3_step(statement);
    sqlite3_finalize(statement);
    CheckResult(db, result);
}

// The order here must match the fifteen placeholders in Restore's insert.
constexpr const char* kPatchColumns = "id, digest, sound, name, algorithm, category, damaged, layout, vals, "
                                      "first_seen, last_seen, seen, favourite, hidden, note";
// The index of layout in kPatchColumns: id 0, digest 1, sound 2, name 3, algorithm 4, category 5,
// damaged 6, layout 7.
constexpr size_t kLayoutColumn = 7;
// Seven columns, matching Restore's seven placeholders.
constexpr const char* kSightingColumns = "id, patch, at, kind, source, slot, derived_from";

} // namespace

// Everything of a patch is read before anything of it is deleted. An id with no patch row is
// skipped and left out of the result.
std::vector<RemovedPatch> Archive::Remove(std::span<const int64_t> ids) {
    std::vector<RemovedPatch> removed;
    EnsureSound();
    Transaction transaction(*db);
    for (const int64_t id : ids) {
        auto rows = std::make_shared<RemovedRows>();
        const auto patch =
            ReadRows(db->Handle(), Format("SELECT %s FROM patch WHERE id = ?", kPatchColumns).c_str(), id);
        if (patch.empty()) continue;
        rows->patch = patch.front();
        const auto data = ReadRows(db->Handle(), "SELECT id, data FROM patch_data WHERE id = ?", id);
        // A patch without a patch_data row is skipped, and its rows stay in place.
        if (data.empty()) continue;
        rows->data = data.front();
        rows->sightings = ReadRows(
            db->Handle(), Format("SELECT %s FROM sighting WHERE patch = ?", kSightingColumns).c_str(), id);
        rows->tags = TagsOf(id);
        for (const auto& row : ReadRows(db->Handle(), "SELECT id FROM sighting WHERE derived_from = ?", id))
            rows->linkedSightings.push_back(row.front().number);
        // The texts are read while the patch and its tags still exist, as the index's delete needs
        // them.
        DeleteText(id, Texts(id));
        // Other patches' sightings lose their link here. The sighting ids were kept above so
        // Restore can link them again.
        db->Prepare("UPDATE sighting SET derived_from = NULL WHERE derived_from = ?").Bind(id).Run();
        db->Prepare("DELETE FROM patch_tag WHERE patch = ?").Bind(id).Run();
        db->Prepare("DELETE FROM sighting WHERE patch = ?").Bind(id).Run();
        db->Prepare("DELETE FROM patch_data WHERE id = ?").Bind(id).Run();
        db->Prepare("DELETE FROM patch WHERE id = ?").Bind(id).Run();
        removed.push_back({id, std::move(rows)});
    }
    // Tags left on no patch are forgotten once, after the whole loop.
    db->Execute("DELETE FROM tag WHERE id NOT IN (SELECT tag FROM patch_tag)");
    transaction.Commit();
    return removed;
}

// Entries with no rows, or whose id exists again, are skipped. The patch row goes first, then its
// data, its sightings and the relinked sightings.
void Archive::Restore(std::span<const RemovedPatch> removed) {
    EnsureSound();
    Transaction transaction(*db);
    for (const RemovedPatch& r : removed) {
        if (!r.rows || Exists(r.id)) continue;
        WriteRow(
            db->Handle(),
            Format("INSERT INTO patch (%s) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", kPatchColumns).c_str(),
            r.rows->patch);
        WriteRow(db->Handle(), "INSERT INTO patch_data (id, data) VALUES (?, ?)", r.rows->data);
        for (const auto& row : r.rows->sightings)
            WriteRow(db->Handle(),
                     Format("INSERT INTO sighting (%s) VALUES (?,?,?,?,?,?,?)", kSightingColumns).c_str(),
                     row);
        // Sightings of other patches that came from this one point to it again.
        for (const int64_t sighting : r.rows->linkedSightings)
            db->Prepare("UPDATE sighting SET derived_from = ? WHERE id = ?").Bind(r.id).Bind(sighting).Run();
        // The index entry is made with empty tags because no tags are back yet. Tag's ChangeText
        // then deletes it with the same empty tags and inserts it with the restored ones.
        db->Prepare("INSERT INTO patch_text (rowid, name, tags, note, words) SELECT id, name, '', note, ? "
                    "FROM patch WHERE id = ?")
            .Bind(Words(r.rows->patch[kLayoutColumn].type == SQLITE_INTEGER
                            ? std::optional(r.rows->patch[kLayoutColumn].number)
                            : std::nullopt))
            .Bind(r.id)
            .Run();
        // Tag sees this transaction open and joins it, so the whole restore commits together.
        if (!r.rows->tags.empty()) Tag(r.id, r.rows->tags);
    }
    transaction.Commit();
}
