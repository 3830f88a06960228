/*
 * Wraps SQLite for the archive: Fail turns any failing result into an ArchiveError carrying
 * SQLite's text and primary code, with the system's reason added for I/O failures. A Connection
 * opens the file (the read-only modes through an escaped file URI), sets a busy timeout, registers
 * the NATURAL_ORDER collation and caches one Statement per SQL text. Statements bind parameters in
 * order from 1 and reset themselves after Run or a failed Step, so the cached object is ready for
 * its next user. A Transaction begins on construction and rolls back in its destructor unless
 * Commit succeeded.
 */
#include "archive/Sqlite.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

// Keeps the literal codes that ArchiveError::IsDamage compares with in step with SQLite's
// constants.
static_assert(SQLITE_CORRUPT == 11 && SQLITE_NOTADB == 26, "ArchiveError::IsDamage");

namespace {

// How long a writer waits for another program's transaction to end.
constexpr int kBusyTimeoutMs = 30000;

// The connection's latest error text is used when there is a connection, the generic text for the
// code otherwise.
[[noreturn]] void Fail(sqlite3* db, int result) {
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    std::string message = text ? text : sqlite3_errstr(result);
    // Only the primary code is kept, the low eight bits of an extended code.
    int code = result & 0xFF;
    // "disk I/O error" says little: the system's reason says more, and a full disk is named so.
    const int system = db && (code == SQLITE_IOERR || code == SQLITE_CANTOPEN || code == SQLITE_FULL)
                           ? sqlite3_system_errno(db)
                           : 0;
    // A full disk, quota or file-size limit becomes SQLITE_FULL, so IsFull reports it whatever
    // code SQLite gave.
    if (system == ENOSPC || system == EDQUOT || system == EFBIG) code = SQLITE_FULL;
    if (system != 0) message += std::string(" (") + std::strerror(system) + ")";
    throw ArchiveError(message, code);
}

// A file name as an SQLite URI, so that names holding '?', '#' or '%' stay what they are.
std::string Uri(const std::string& path, const char* parameter) {
    std::string uri = "file:";
    const std::string absolute = std::filesystem::absolute(path).string();
    for (const char c : absolute) {
        // Only these three are escaped, as %XX ('#' becomes %23); every other byte passes as it
        // is.
        if (c == '?' || c == '#' || c == '%') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    // The parameter follows the escaped path, so a '?' in the file name can't be read as the start
    // of the query.
    return uri + "?" + parameter;
}

} // namespace

void CheckResult(sqlite3* db, int result) {
    // ROW and DONE are successes of a step, so binding, preparing and stepping calls can share
    // this check.
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE) Fail(db, result);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db(db) {
    // The persistent flag tells SQLite the statement will be kept and reused, which is how
    // Connection::Prepare holds it.
    CheckResult(db, sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                       SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
}

Statement::~Statement() {
    sqlite3_finalize(statement);
}

Statement& Statement::Bind(int64_t value) {
    // Parameters are bound in call order; next names the one this call fills.
    CheckResult(db, sqlite3_bind_int64(statement, next++, value));
    return *this;
}

Statement& Statement::Bind(double value) {
    CheckResult(db, sqlite3_bind_double(statement, next++, value));
    return *this;
}

Statement& Statement::Bind(std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before Step.
    CheckResult(db, sqlite3_bind_text(statement, next++, text.data(), static_cast<int>(text.size()),
                                      SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::Bind(std::span<const uint8_t> blob) {
    CheckResult(db, sqlite3_bind_blob(statement, next++, blob.data(), static_cast<int>(blob.size()),
                                      SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::BindNull() {
    CheckResult(db, sqlite3_bind_null(statement, next++));
    return *this;
}

bool Statement::Step() {
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    // The statement must be usable again after a failure (a busy database, a full disk).
    sqlite3_reset(statement);
    next = 1;
    Fail(db, result);
}

void Statement::Run() {
    try {
        while (Step()) {}
    } catch (...) {
        // Reset on both paths, so a statement shared through Prepare never keeps its cursor or
        // bindings from this run.
        Reset();
        throw;
    }
    Reset();
}

int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(statement, column);
}

double Statement::Real(int column) const {
    return sqlite3_column_double(statement, column);
}

std::string Statement::Text(int column) const {
    const auto* text = sqlite3_column_text(statement, column);
    // The byte count is read after the text so it is that text's length; a NULL column reads as an
    // empty string, so only IsNull tells the two apart.
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

std::span<const uint8_t> Statement::BlobView(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    // A zero-length blob and NULL both come back as a null pointer, and both give an empty span.
    return data ? std::span<const uint8_t>(data, static_cast<size_t>(size)) : std::span<const uint8_t>();
}

std::vector<uint8_t> Statement::Blob(int column) const {
    const auto view = BlobView(column);
    return {view.begin(), view.end()};
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

void Statement::Reset() {
    sqlite3_reset(statement);
    // Cleared bindings become NULL, so a parameter left unbound on the next use is NULL rather
    // than the last run's value.
    sqlite3_clear_bindings(statement);
    next = 1;
}

int CompareNatural(std::string_view a, std::string_view b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            const size_t aStart = i, bStart = j;
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            size_t aEnd = i, bEnd = j;
            while (aEnd < a.size() && digit(a[aEnd])) ++aEnd;
            while (bEnd < b.size() && digit(b[bEnd])) ++bEnd;
            // More digits (past leading zeros) is a larger number; as many, the first digit that differs.
            if (aEnd - i != bEnd - j) return aEnd - i < bEnd - j ? -1 : 1;
            for (; i < aEnd; ++i, ++j)
                if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
            // The same number: fewer leading zeros first.
            if (aEnd - aStart != bEnd - bStart) return aEnd - aStart < bEnd - bStart ? -1 : 1;
            continue;
        }
        // Non-digits, and a digit against a non-digit, compare case-folded by character code.
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[j]));
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text runs out first, the shorter sorts first: "A" before "A1".
    return i < a.size() ? 1 : j < b.size() ? -1 : 0;
}

namespace {

// SQLite hands the texts with byte lengths and no terminator, hence string_views of exactly those
// sizes.
int NaturalCollation(void*, int aSize, const void* a, int bSize, const void* b) {
    return CompareNatural(std::string_view(static_cast<const char*>(a), static_cast<size_t>(aSize)),
                          std::string_view(static_cast<const char*>(b), static_cast<size_t>(bSize)));
}

} // namespace

Connection::Connection(const std::string& path, Mode mode) {
    const bool reading = mode == Mode::ReadOnly || mode == Mode::Immutable;
    // NOMUTEX opens the connection without its own mutex, so one connection must not be used by
    // two threads at once.
    const int flags = (reading ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE) |
                      (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    // Only the reading modes go through a URI, whose parameter picks plain read-only or immutable;
    // the writing modes pass the path as it is.
    const std::string name = reading ? Uri(path, mode == Mode::Immutable ? "immutable=1" : "mode=ro") : path;
    const int result = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    // Fail reads the error text from the handle SQLite may hand back even on failure, and only
    // then is the handle closed.
    if (result != SQLITE_OK) {
        try {
            Fail(db, result);
        } catch (...) {
            sqlite3_close_v2(db);
            db = nullptr;
            throw;
        }
    }
    // Results stay primary codes, the ones ArchiveError keeps.
    sqlite3_extended_result_codes(db, 0);
    // A locked database is retried for up to 30 seconds before SQLITE_BUSY is thrown.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // A collation lives with its connection, so each connection registers it for SQL that sorts
    // with COLLATE NATURAL_ORDER.
    sqlite3_create_collation_v2(db, "NATURAL_ORDER", SQLITE_UTF8, nullptr, &NaturalCollation, nullptr);
}

Connection::~Connection() {
    // Statements are finalized before the connection closes, so close_v2 finds none still open.
    statements.clear();
    sqlite3_close_v2(db);
}

void Connection::Execute(const char* sql) {
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The error text is freed unread; Fail takes the message from the connection instead.
    sqlite3_free(error);
    if (result != SQLITE_OK) Fail(db, result);
}

Statement& Connection::Prepare(const std::string& sql) {
    // operator[] makes an empty entry on first use; every caller of one SQL text gets the same
    // Statement, so each must finish with it (Run or Reset) before the next uses it.
    auto& statement = statements[sql];
    if (!statement) {
        try {
            statement = std::make_unique<Statement>(db, sql);
        } catch (...) {
            // A failed prepare leaves no empty entry behind.
            statements.erase(sql);
            throw;
        }
    }
    return *statement;
}

int64_t Connection::LastInsertId() const {
    return sqlite3_last_insert_rowid(db);
}

int Connection::Changes() const {
    return sqlite3_changes(db);
}

Transaction::Transaction(Connection& connection) : connection(connection) {
    // A failure here throws out of the constructor, so no destructor runs and no ROLLBACK is sent.
    connection.Prepare("BEGIN IMMEDIATE").Run();
}

Transaction::~Transaction() {
    // Run through exec with its result ignored because a destructor must not throw; it also runs
    // when Commit threw, since done is set only after COMMIT succeeds.
    if (!done) sqlite3_exec(connection.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    connection.Prepare("COMMIT").Run();
    done = true;
}
