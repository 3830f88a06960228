#pragma once
// A thin layer over SQLite's C API for the archive: a connection, statements prepared once and
// reset after each use, and transactions that roll back unless committed. Every failure throws
// ArchiveError with SQLite's own words; the archive's entry points turn it into their results.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class ArchiveError : public std::runtime_error {
  public:
    ArchiveError(const std::string& text, int code) : std::runtime_error(text), code(code) {}
    // SQLite's primary result code: SQLITE_FULL, SQLITE_CORRUPT, SQLITE_BUSY, ...
    int Code() const { return code; }
    // The database file is damaged (SQLITE_CORRUPT, SQLITE_NOTADB).
    bool IsDamage() const { return code == 11 || code == 26; }
    // The disk (or the user's share of it) is full: SQLITE_FULL, also for the I/O errors SQLite
    // reports when the system said ENOSPC, EDQUOT or EFBIG.
    bool IsFull() const { return code == 13; }

  private:
    int code;
};

class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binding starts at parameter 1 after each Reset.
    Statement& Bind(int64_t value);
    Statement& Bind(int value) { return Bind(static_cast<int64_t>(value)); }
    Statement& Bind(bool value) { return Bind(static_cast<int64_t>(value ? 1 : 0)); }
    Statement& Bind(double value);
    Statement& Bind(std::string_view text);
    Statement& Bind(const char* text) { return Bind(std::string_view(text)); }
    Statement& Bind(const std::string& text) { return Bind(std::string_view(text)); }
    Statement& Bind(std::span<const uint8_t> blob);
    Statement& BindNull();
    template <typename T> Statement& Bind(const std::optional<T>& value) {
        return value ? Bind(*value) : BindNull();
    }

    // One row further: true while there is a row to read.
    bool Step();
    // Runs a statement that returns no rows (or whose rows don't matter), then resets it.
    void Run();

    int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    std::vector<uint8_t> Blob(int column) const;
    std::span<const uint8_t> BlobView(int column) const; // valid until the next Step or Reset
    bool IsNull(int column) const;

    // Ready to run again, bindings cleared.
    void Reset();

  private:
    sqlite3* db;
    sqlite3_stmt* statement = nullptr;
    int next = 1;
};

// The order names are listed in ("NATURAL_ORDER", a collation of every connection): ASCII letters
// folded as NOCASE folds them, and runs of digits compared by their value, so that A2 comes before
// A10 and A10 before A100. Negative, zero or positive, as strcmp.
int CompareNatural(std::string_view a, std::string_view b);

class Connection {
  public:
    // How a database file is opened. ReadOnly reads the file and its write-ahead log as other
    // programs leave them (the -shm file must be there or be made); Immutable reads the file alone,
    // touching nothing beside it, for a medium nobody writes to.
    enum class Mode { ReadWrite, Create, ReadOnly, Immutable };
    // Opens the database file; throws ArchiveError.
    Connection(const std::string& path, Mode mode);
    Connection(const std::string& path, bool create) : Connection(path, create ? Mode::Create : Mode::ReadWrite) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs SQL text without parameters (the schema, pragmas).
    void Execute(const char* sql);
    // A statement of this connection, prepared on first use and kept: the SQL text is the key.
    Statement& Prepare(const std::string& sql);
    int64_t LastInsertId() const;
    int Changes() const;
    sqlite3* Handle() const { return db; }

  private:
    sqlite3* db = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>> statements;
};

// BEGIN IMMEDIATE (a writer waits for the lock once, at the start, rather than failing half way);
// rolled back when it goes out of scope uncommitted.
class Transaction {
  public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

  private:
    Connection& connection;
    bool done = false;
};

// Throws ArchiveError for a result other than SQLITE_OK, SQLITE_ROW and SQLITE_DONE.
void CheckResult(sqlite3* db, int result);
