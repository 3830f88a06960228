#pragma once
// The patch archive: every patch the program has seen, stored once by its 388 bytes, with each
// sighting (where and when it was seen, opened, received, saved or sent), the user's tags,
// favourite, hidden flag and note, and the queries over them. One SQLite database file; one
// Archive object is one connection and belongs to one thread at a time. Database failures throw
// ArchiveError (archive/Sqlite.h) with SQLite's reason; nothing is half written then.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/PatchFacts.h"
#include "archive/PatchSources.h"
#include "model/PatchLayout.h"

class Connection;

// Where the archive lives when no --archive is given: $XDG_DATA_HOME/quellin/archive.db, else
// ~/.local/share/quellin/archive.db.
std::string DefaultArchivePath();

enum class ArchiveOpenFailure {
    None,
    CannotOpen,   // the folder or file can't be made or opened (permissions, a full disk, a folder)
    Damaged,      // the file is not an archive SQLite can read; it is left as it is
    OtherVersion, // its tables are of a version this program does not know; it is left as it is
};

// What an archive is opened for. Reading opens it read-only where it can't be written (a
// read-only folder or medium, a full disk), touching nothing beside it.
enum class ArchiveAccess { Write, Read };

// What a sighting was.
enum class SightingKind {
    Found = 0,    // an import found it in a file
    Opened = 1,   // the window opened it: a file, a bank slot, a request, the command line
    Received = 2, // it came from the unit (a patch or a bank)
    Saved = 3,    // written to a file
    Sent = 4,     // sent to the unit
    Made = 5,     // made in the window: a hill-climb's candidate kept, derived from the climb's start
};
const char* SightingKindName(SightingKind kind); // "found", "opened", ...

// Where: a file (its absolute path) or a MIDI device (its name); a slot 0..201 of a bank or the
// unit's memory, kEditBufferSlot for the edit buffer, none for a single-patch file.
struct Place {
    enum class Type { File = 0, Device = 1 };
    Type type = Type::File;
    std::string text;
    std::optional<int> slot;
};

// One sighting to record: the patch as it was seen and, for a save or send, the patch it was
// opened as (when it differs, the sighting links them: "derived from").
struct Sighted {
    PatchData data{};
    bool checksumsRight = true;
    SightingKind kind = SightingKind::Opened;
    Place place;
    std::optional<PatchData> openedAs;
    int64_t at = 0; // seconds since 1970; 0: now
};

struct ImportCounts {
    int files = 0;   // files read
    int patches = 0; // patches found in them
    int added = 0;   // of them, new to the archive
    int known = 0;   // already stored (earlier, or earlier in the same import)
    int damaged = 0; // found with a wrong checksum or data that builds no algorithm
    int skipped = 0; // files passed over (each with its reason)
    int unreadable = 0; // files and folders that could not be read (each with the system's reason)
};

struct ImportProgress {
    int filesDone = 0;
    int filesTotal = 0;
    std::string path; // the file just done
};

struct ImportOptions {
    std::vector<std::string> tags; // given to every patch found
    // Told of each file passed over and why ("notes.txt: not a MIDI or exclusive-message file").
    std::function<void(const std::string& path, const std::string& reason)> skipped;
    // Told of damage in a file that was read all the same ("bank.syx: slots that hold no patch: A8").
    std::function<void(const std::string& path, const std::string& note)> noted;
    // Told of each file or folder that could not be read and why ("Permission denied"); when not
    // set, skipped is told.
    std::function<void(const std::string& path, const std::string& reason)> unreadable;
    std::function<void(const ImportProgress&)> progress;
    const std::atomic<bool>* cancel = nullptr; // set: the import stops after the file it is in
};

// One comparison of --where: "Tape Echo:Repeat Rate>=80", "Delay:Dly Time=500 ms".
struct WhereClause {
    enum class Op { Less, LessOrEqual, Equal, NotEqual, GreaterOrEqual, Greater };
    std::string parameter; // BLOCK:PARAM
    Op op = Op::Equal;
    std::string value; // a stored value (a whole number) or a shown text
};
// Parses a clause; nullopt (with error set) when it has no BLOCK:PARAM, operator or value.
std::optional<WhereClause> ParseWhere(const std::string& text, std::string& error);

// Tags sorts by a patch's first tag in alphabetical order, untagged patches last either way.
enum class ArchiveSort { Name, Algorithm, Category, FirstSeen, LastSeen, Sightings, Favourite, Tags };

struct ArchiveQuery {
    std::string text; // words of the text search; each also matches as a prefix
    std::optional<int> algorithm;
    std::optional<int> category;
    std::vector<std::string> blocks; // the patch uses a block of each name
    std::vector<std::string> tags;   // the patch carries each tag
    bool favourites = false;
    std::string from; // seen in this file or in a file below this folder
    std::vector<WhereClause> where;
    bool damaged = false; // damaged patches too
    bool hidden = false;  // hidden patches too
    ArchiveSort sort = ArchiveSort::Name;
    bool descending = false;
    int offset = 0;
    std::optional<int> limit;
};

struct ArchiveRow {
    int64_t id = 0;
    std::string name;
    int algorithm = 0;
    std::string algorithmName;
    int category = 0;
    std::vector<std::string> tags;
    bool favourite = false;
    bool hidden = false;
    bool damaged = false;
    int64_t firstSeen = 0;
    int64_t lastSeen = 0;
    int sightings = 0;
};

struct SightingRecord {
    int64_t at = 0;
    SightingKind kind = SightingKind::Found;
    std::optional<Place> place;
    std::optional<int64_t> derivedFrom;
};

struct PatchRecord {
    ArchiveRow row;
    PatchData data{};
    std::string note;
    std::vector<SightingRecord> sightings; // oldest first
    std::vector<int64_t> derivedFrom;      // the patches this one was made from
    std::vector<int64_t> derivatives;      // the patches made from this one
};

struct SimilarPatch {
    int64_t id = 0;
    double percent = 0; // of the first patch's parameters that hold the same value
};

struct ArchiveStats {
    int64_t patches = 0, damaged = 0, hidden = 0, favourites = 0, sightings = 0, files = 0, devices = 0,
            tags = 0, bytes = 0;
};

// A removed patch with all that was kept of it, to put it back (the window's undo).
struct RemovedPatch;

class Archive {
  public:
    struct Opened;
    // Opens the archive at path, making it (and its folder) when there is none, and brings its
    // tables to this version. Never writes to a file it can't read as an archive, nor to one whose
    // tables are of a version it does not know (negative, later, or 0 with tables there).
    static Opened Open(const std::string& path, ArchiveAccess access = ArchiveAccess::Write);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    const std::string& Path() const { return path; }
    // Opened for reading only: it could not be opened for writing (see ArchiveAccess).
    bool ReadOnly() const { return readOnly; }

    // Files and folders (recursively, symbolic links to folders not followed), each file in one
    // transaction: a kill or a full disk leaves whole files stored or none of a file. Paths that
    // could not be read (missing, no permission) are counted as unreadable.
    ImportCounts Import(const std::vector<std::string>& paths, const ImportOptions& options = {});
    // The bytes of one file, named path, as Import takes a file in.
    ImportCounts ImportBytes(const std::string& path, std::span<const uint8_t> bytes,
                             const ImportOptions& options = {});

    // Sightings of the window's, all in one transaction.
    void Record(std::span<const Sighted> sightings);

    std::vector<int64_t> FindIds(const ArchiveQuery& query);
    std::vector<ArchiveRow> Rows(std::span<const int64_t> ids);
    std::vector<ArchiveRow> Search(const ArchiveQuery& query);
    std::optional<PatchRecord> Find(int64_t id);
    std::optional<PatchData> Data(int64_t id);

    // Patches of the same algorithm with at least minPercent of id's parameters at the same value,
    // most alike first; nullopt when id is no patch.
    std::optional<std::vector<SimilarPatch>> Similar(int64_t id, double minPercent);
    // Groups of the same sound under different names, each ordered by name.
    std::vector<std::vector<int64_t>> Dupes();

    // The user's data. False when id is no patch.
    bool Tag(int64_t id, std::span<const std::string> tags);
    bool Untag(int64_t id, std::span<const std::string> tags);
    bool SetFavourite(int64_t id, bool favourite);
    bool SetHidden(int64_t id, bool hidden);
    bool SetNote(int64_t id, const std::string& note);
    // What the filters offer: every tag, every block name of a stored patch, sorted.
    std::vector<std::string> AllTags();
    std::vector<std::string> AllBlocks();

    // Takes patches out with their sightings and tags; Restore puts them back as they were.
    std::vector<RemovedPatch> Remove(std::span<const int64_t> ids);
    void Restore(std::span<const RemovedPatch> removed);

    ArchiveStats Stats();
    // SQLite's integrity check, then every stored patch read again from its bytes; the problems
    // found, one line each (none: the archive is sound).
    std::vector<std::string> Check();
    // A copy of the whole archive taken while it is in use, written through the one safe writer.
    // 0, or the errno of a failed write.
    int Backup(const std::string& output);

  private:
    Archive(std::string path, std::unique_ptr<Connection> connection);
    // Before the first write through this connection: SQLite's quick check of the file. A damaged
    // archive is never written: ArchiveError (IsDamage) with the first damage found.
    void EnsureSound();
    // Every stored patch read again from its bytes; what does not match them goes to problems.
    void CheckPatches(std::vector<std::string>& problems);
    struct PatchId {
        int64_t id;
        bool added;
    };
    PatchId Store(const PatchData& data, bool checksumsRight, int64_t at);
    int64_t SourceId(const Place& place);
    bool AddSighting(int64_t patch, SightingKind kind, std::optional<int64_t> source, std::optional<int> slot,
                     std::optional<int64_t> derivedFrom, int64_t at);
    int64_t LayoutId(const PatchFacts& facts);
    std::string Words(std::optional<int64_t> layout);
    std::vector<std::string> TagsOf(int64_t id);
    bool Exists(int64_t id);
    // The first column of every row of sql.
    std::vector<std::string> Names(const char* sql);
    // Runs update (SET column = ? WHERE id = ?) in a transaction: false when id is no patch.
    bool SetFlag(const char* update, int64_t id, bool value);
    // The search texts of a patch as they are now (name, tags, note, words); out of patch_text
    // and back in after change.
    std::array<std::string, 4> Texts(int64_t id);
    void ChangeText(int64_t id, const std::function<void()>& change);
    void DeleteText(int64_t id, const std::array<std::string, 4>& texts);
    // After a rolled-back transaction: what was cached of it is forgotten.
    void ForgetCached();
    void ImportFile(const std::string& path, std::span<const uint8_t> bytes, const ImportOptions& options,
                    ImportCounts& counts);
    void WriteFound(const std::string& path, const SourceContents& contents, const ImportOptions& options,
                    int64_t at, ImportCounts& counts);
    struct Layout;
    Layout* LayoutOf(int64_t layout);

    std::string path;
    std::unique_ptr<Connection> db;
    std::map<uint64_t, int64_t> layoutIds;
    std::map<int64_t, std::unique_ptr<Layout>> layouts;
    bool readOnly = false;
    bool checkedSound = false;
};

struct Archive::Opened {
    std::unique_ptr<Archive> archive;
    ArchiveOpenFailure failure = ArchiveOpenFailure::None;
    std::string message; // "The archive \"...\" is damaged: file is not a database"
};

struct RemovedRows;
struct RemovedPatch {
    int64_t id = 0;
    std::shared_ptr<const RemovedRows> rows; // the patch's row, its sightings, tags and links
};

// Moves a damaged archive (and its -wal and -shm files) aside as path.damaged-YYYYMMDD-HHMMSS,
// never over another file, so that the next Open starts a new one. The new name, or nullopt with
// error set.
std::optional<std::string> SetArchiveAside(const std::string& path, std::string& error);
