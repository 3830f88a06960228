#include "archive/Archive.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "archive/ArchiveSchema.h"
#include "archive/Sqlite.h"
#include "model/FileIO.h"
#include "model/Report.h"
#include "model/VF1Algorithm.h"
#include "model/VF1MasterEffect.h"
#include "model/tables/AlgorithmInfo.h"

namespace fs = std::filesystem;

namespace {

int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t AsInt(uint64_t hash) {
    return static_cast<int64_t>(hash);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

// The text search's query: every word the user typed, quoted (so that nothing in it is FTS5
// syntax) and matched as a prefix.
std::string MatchExpression(const std::string& text) {
    std::string expression;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        std::string quoted = "\"";
        for (const char c : word) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        expression += (expression.empty() ? "" : " ") + quoted + "\"*";
        word.clear();
    };
    for (const char c : text) {
        // What the tokenizer would split on anyway; kept out so that a word is one token.
        if (std::isspace(static_cast<unsigned char>(c)) ||
            (std::ispunct(static_cast<unsigned char>(c)) && c != '_'))
            flush();
        else word += c;
    }
    flush();
    return expression;
}

const char* SortColumns(ArchiveSort sort) {
    switch (sort) {
    case ArchiveSort::Name:
        return "";
    case ArchiveSort::Algorithm:
        return "p.algorithm";
    case ArchiveSort::Category:
        return "p.category";
    case ArchiveSort::FirstSeen:
        return "p.first_seen";
    case ArchiveSort::LastSeen:
        return "p.last_seen";
    case ArchiveSort::Sightings:
        return "p.seen";
    case ArchiveSort::Favourite:
        return "p.favourite";
    }
    return "";
}

} // namespace

// The parameters of one layout, from a patch that has it, and what --where clauses make of them.
struct Archive::Layout {
    std::unique_ptr<VF1Algorithm> algorithm;
    std::vector<ArchiveParam> params;
};

// Everything a removed patch had, column by column, to put it back.
struct RemovedRows {
    struct Value {
        int type = SQLITE_NULL;
        int64_t number = 0;
        std::string bytes;
    };
    using Row = std::vector<Value>;
    Row patch;
    Row data;
    std::vector<Row> sightings;
    std::vector<std::string> tags;
    std::vector<int64_t> linkedSightings; // other patches' sightings derived from this one
};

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
    }
    return "";
}

std::optional<WhereClause> ParseWhere(const std::string& text, std::string& error) {
    const auto at = text.find_first_of("<>=!");
    if (at == std::string::npos) {
        error = "no comparison (<, <=, =, !=, >=, >) in \"" + text + "\"";
        return std::nullopt;
    }
    WhereClause clause;
    clause.parameter = Trim(text.substr(0, at));
    const std::string rest = text.substr(at);
    static const std::pair<const char*, WhereClause::Op> kOps[] = {
        {"<=", WhereClause::Op::LessOrEqual}, {">=", WhereClause::Op::GreaterOrEqual},
        {"!=", WhereClause::Op::NotEqual},    {"=", WhereClause::Op::Equal},
        {"<", WhereClause::Op::Less},         {">", WhereClause::Op::Greater}};
    size_t opLength = 0;
    for (const auto& [op, value] : kOps) {
        if (rest.rfind(op, 0) == 0) {
            clause.op = value;
            opLength = std::strlen(op);
            break;
        }
    }
    clause.value = Trim(rest.substr(opLength));
    if (opLength == 0 || clause.parameter.find(':') == std::string::npos || clause.value.empty()) {
        error = "expected \"BLOCK:PARAM OP VALUE\": \"" + text + "\"";
        return std::nullopt;
    }
    return clause;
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

// ---- import ----

void Archive::ImportFile(const std::string& file, std::span<const uint8_t> bytes,
                         const ImportOptions& options, ImportCounts& counts) {
    const SourceContents contents = ReadPatchSource(bytes);
    if (contents.patches.empty()) {
        ++counts.skipped;
        if (options.skipped) options.skipped(file, contents.reason);
        return;
    }
    ++counts.files;
    const int64_t at = Now();
    ImportCounts here;
    try {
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
    std::set<int64_t> ids;
    for (const FoundPatch& found : contents.patches) {
        ++here.patches;
        const PatchId patch = Store(found.data, found.checksumsRight, at);
        if (patch.added) ++here.added;
        else ++here.known;
        if (!found.checksumsRight) ++here.damaged;
        else if (patch.added) {
            Statement& damaged = db->Prepare("SELECT damaged FROM patch WHERE id = ?");
            damaged.Bind(patch.id);
            if (damaged.Step() && damaged.Int(0)) ++here.damaged;
            damaged.Reset();
        }
        AddSighting(patch.id, SightingKind::Found, source, found.slot, std::nullopt, at);
        ids.insert(patch.id);
    }
    if (!options.tags.empty())
        for (const int64_t id : ids) Tag(id, options.tags);
    transaction.Commit();
}

ImportCounts Archive::ImportBytes(const std::string& file, std::span<const uint8_t> bytes,
                                  const ImportOptions& options) {
    ImportCounts counts;
    ImportFile(file, bytes, options, counts);
    return counts;
}

ImportCounts Archive::Import(const std::vector<std::string>& paths, const ImportOptions& options) {
    // The files first, so that progress can say how far along it is.
    std::vector<std::string> files;
    ImportCounts counts;
    for (const std::string& given : paths) {
        std::error_code error;
        const fs::path absolute = fs::absolute(given, error).lexically_normal();
        if (fs::is_directory(absolute, error)) {
            std::vector<std::string> below;
            for (fs::recursive_directory_iterator
                     it(absolute, fs::directory_options::skip_permission_denied, error),
                 end;
                 !error && it != end; it.increment(error)) {
                if (it->is_regular_file(error)) below.push_back(it->path().string());
            }
            std::sort(below.begin(), below.end());
            files.insert(files.end(), below.begin(), below.end());
        } else {
            files.push_back(absolute.string());
        }
    }
    ImportProgress progress;
    progress.filesTotal = static_cast<int>(files.size());
    for (const std::string& file : files) {
        if (options.cancel && options.cancel->load()) break;
        std::vector<uint8_t> bytes;
        std::error_code status;
        // A FIFO or a device named on the command line would be waited on, or read without end.
        if (!fs::is_regular_file(file, status)) {
            ++counts.skipped;
            if (options.skipped) options.skipped(file, status ? status.message() : "not a regular file");
            ++progress.filesDone;
            progress.path = file;
            if (options.progress) options.progress(progress);
            continue;
        }
        const int error = ReadFileQuietly(file, kArchiveFileLimit + 1, bytes);
        if (error != 0) {
            ++counts.skipped;
            if (options.skipped) options.skipped(file, std::strerror(error));
        } else if (bytes.size() > kArchiveFileLimit) {
            ++counts.skipped;
            if (options.skipped) options.skipped(file, "larger than 16 MiB");
        } else {
            ImportFile(file, bytes, options, counts);
        }
        ++progress.filesDone;
        progress.path = file;
        if (options.progress) options.progress(progress);
    }
    return counts;
}

// ---- finding ----

Archive::Layout* Archive::LayoutOf(int64_t layout) {
    if (const auto known = layouts.find(layout); known != layouts.end()) return known->second.get();
    Statement& example =
        db->Prepare("SELECT d.data FROM patch p JOIN patch_data d ON d.id = p.id WHERE p.layout = ? LIMIT 1");
    example.Bind(layout);
    auto entry = std::make_unique<Layout>();
    if (example.Step()) {
        PatchData data{};
        const auto bytes = example.BlobView(0);
        if (bytes.size() == data.size()) std::copy(bytes.begin(), bytes.end(), data.begin());
        entry->algorithm = BuildQuietly(data);
        if (entry->algorithm) entry->params = ArchiveParams(*entry->algorithm);
    }
    example.Reset();
    return layouts.emplace(layout, std::move(entry)).first->second.get();
}

namespace {

// A --where clause as it applies to one layout: the places of the values it compares and, for each,
// the stored values it accepts.
struct CompiledWhere {
    struct Test {
        int valueIndex;
        WhereClause::Op op;
        int value;             // for a stored value, or the value of the first entry that shows the text
        std::set<int> matches; // for a shown text: every stored value that shows it
        bool byText;
    };
    std::vector<Test> tests; // any of them passing passes the clause
};

bool Compare(WhereClause::Op op, int a, int b) {
    switch (op) {
    case WhereClause::Op::Less:
        return a < b;
    case WhereClause::Op::LessOrEqual:
        return a <= b;
    case WhereClause::Op::Equal:
        return a == b;
    case WhereClause::Op::NotEqual:
        return a != b;
    case WhereClause::Op::GreaterOrEqual:
        return a >= b;
    case WhereClause::Op::Greater:
        return a > b;
    }
    return false;
}

std::string Shown(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return Lower(Trim(text));
}

// Every stored value of the parameter and the text it shows.
std::vector<std::pair<int, std::string>> Entries(VF1Param& p) {
    std::vector<std::pair<int, std::string>> entries;
    if (p.IsTarget()) {
        const auto* master = static_cast<const VF1MasterEffect*>(p.GetOwner());
        if (!master) return entries;
        for (int i = p.GetMin(); i <= p.GetMax(); ++i)
            entries.emplace_back(master->GetTargetTable()[static_cast<size_t>(i)].target, p.GetEntryText(i));
    } else if (const VF1ValueType* type = p.GetValueType()) {
        for (int i = 0; i < type->Count(); ++i) entries.emplace_back(type->ValueAt(i), type->TextAt(i));
    }
    return entries;
}

// BLOCK is a block's name, or the algorithm's ("Tape Echo:Repeat Rate" for the Echo block of the
// algorithm Tape Echo).
CompiledWhere Compile(const WhereClause& clause, const std::vector<ArchiveParam>& params,
                      const std::string& algorithmName) {
    CompiledWhere compiled;
    const std::string wanted = Lower(clause.parameter);
    char* end = nullptr;
    const long number = std::strtol(clause.value.c_str(), &end, 10);
    const bool numeric = !clause.value.empty() && *end == '\0';
    for (const ArchiveParam& p : params) {
        // "Block:Param", blanks around the colon allowed; parameter names may hold colons too.
        bool named = false;
        for (size_t at = wanted.find(':'); at != std::string::npos && !named; at = wanted.find(':', at + 1))
            named = (Trim(wanted.substr(0, at)) == Lower(p.blockName) ||
                     Trim(wanted.substr(0, at)) == Lower(algorithmName)) &&
                    Trim(wanted.substr(at + 1)) == Lower(p.name);
        if (!named) continue;
        CompiledWhere::Test test{p.valueIndex, clause.op, static_cast<int>(number), {}, !numeric};
        if (!numeric) {
            const std::string text = Shown(clause.value);
            bool first = true;
            for (const auto& [value, shown] : Entries(*p.param)) {
                if (Shown(shown) != text) continue;
                test.matches.insert(value);
                if (first) test.value = value;
                first = false;
            }
            // A text no value shows: only "!=" holds.
            if (test.matches.empty() && clause.op != WhereClause::Op::NotEqual) continue;
        }
        compiled.tests.push_back(std::move(test));
    }
    return compiled;
}

bool Passes(const CompiledWhere& compiled, const std::vector<int>& values) {
    for (const CompiledWhere::Test& t : compiled.tests) {
        if (t.valueIndex >= static_cast<int>(values.size())) continue;
        const int v = values[static_cast<size_t>(t.valueIndex)];
        if (!t.byText) {
            if (Compare(t.op, v, t.value)) return true;
        } else if (t.op == WhereClause::Op::Equal) {
            if (t.matches.count(v)) return true;
        } else if (t.op == WhereClause::Op::NotEqual) {
            if (!t.matches.count(v)) return true;
        } else if (Compare(t.op, v, t.value)) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

// A text search that finds more patches than this is joined to the other conditions here, over the
// patches in name order, rather than by SQLite's lookups of each one and a sort of them all.
constexpr size_t kFewTextMatches = 3000;

// A row of the query's result before it is sorted here: its sort values.
struct Candidate {
    int64_t id;
    int64_t column;
    std::string name;
};

// NOCASE's order: ASCII letters folded.
int CompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

std::vector<int64_t> Archive::FindIds(const ArchiveQuery& query) {
    // The text search first: the ids it finds, as a set to test others against.
    const std::string match = MatchExpression(query.text);
    std::vector<bool> textFound;
    size_t textCount = 0;
    if (!match.empty()) {
        Statement& text = db->Prepare("SELECT rowid FROM patch_text WHERE patch_text MATCH ?");
        text.Bind(match);
        try {
            while (text.Step()) {
                const auto id = static_cast<size_t>(text.Int(0));
                if (id >= textFound.size()) textFound.resize(std::max(id + 1, textFound.size() * 2));
                textFound[id] = true;
                ++textCount;
            }
        } catch (...) {
            text.Reset();
            throw;
        }
        text.Reset();
        if (textCount == 0) return {};
    }
    const bool textInSql = !match.empty() && textCount <= kFewTextMatches;
    const bool textHere = !match.empty() && !textInSql;
    // With --where, every candidate's values are read here: the rows are read in the table's order
    // and sorted here; otherwise SQLite sorts (by the name index when it can).
    const bool sortHere = !query.where.empty();
    const bool limitInSql = !sortHere && !textHere;
    const std::string column = SortColumns(query.sort);

    std::string sql = sortHere ? "SELECT p.id, p.layout, p.vals, p.name, " +
                                     (column.empty() ? std::string("0") : column) + " FROM patch p WHERE 1"
                               : "SELECT p.id FROM patch p WHERE 1";
    // Each condition a fixed piece of SQL; what the user typed goes in as parameters only.
    std::vector<std::function<void(Statement&)>> binds;
    if (textInSql) {
        sql += " AND p.id IN (SELECT rowid FROM patch_text WHERE patch_text MATCH ?)";
        binds.emplace_back([match](Statement& s) { s.Bind(match); });
    }
    if (!query.damaged) sql += " AND p.damaged = 0";
    if (!query.hidden) sql += " AND p.hidden = 0";
    if (query.algorithm) {
        sql += " AND p.algorithm = ?";
        binds.emplace_back([a = *query.algorithm](Statement& s) { s.Bind(a); });
    }
    if (query.category) {
        sql += " AND p.category = ?";
        binds.emplace_back([c = *query.category](Statement& s) { s.Bind(c); });
    }
    if (query.favourites) sql += " AND p.favourite = 1";
    for (const std::string& block : query.blocks) {
        sql += " AND p.layout IN (SELECT layout FROM layout_block WHERE name = ?)";
        binds.emplace_back([block](Statement& s) { s.Bind(block); });
    }
    for (const std::string& tag : query.tags) {
        sql +=
            " AND EXISTS (SELECT 1 FROM patch_tag pt JOIN tag t ON t.id = pt.tag WHERE pt.patch = p.id AND "
            "t.name = ?)";
        binds.emplace_back([tag](Statement& s) { s.Bind(tag); });
    }
    if (!query.from.empty()) {
        std::error_code error;
        std::string from = fs::absolute(query.from, error).lexically_normal().string();
        while (from.size() > 1 && from.back() == '/') from.pop_back();
        const std::string below = from == "/" ? from : from + "/";
        sql +=
            " AND EXISTS (SELECT 1 FROM sighting s JOIN source o ON o.id = s.source WHERE s.patch = p.id AND "
            "o.kind = 0 AND (o.text = ? OR substr(o.text, 1, length(?)) = ?))";
        binds.emplace_back([from, below](Statement& s) { s.Bind(from).Bind(below).Bind(below); });
    }
    const std::string direction = query.descending ? " DESC" : "";
    if (!sortHere)
        sql += " ORDER BY " + (column.empty() ? "" : column + direction + ", ") + "p.name COLLATE NOCASE" +
               (column.empty() ? direction : "") + ", p.id" + (column.empty() ? direction : "");
    if (limitInSql && (query.limit || query.offset > 0)) {
        sql += " LIMIT ? OFFSET ?";
        binds.emplace_back([&query](Statement& s) { s.Bind(query.limit.value_or(-1)).Bind(query.offset); });
    }

    Statement& statement = db->Prepare(sql);
    for (const auto& bind : binds) bind(statement);
    std::vector<int64_t> ids;
    std::vector<Candidate> candidates;
    std::map<int64_t, std::vector<CompiledWhere>> compiled;
    int skipped = 0;
    auto inText = [&](int64_t id) {
        return static_cast<size_t>(id) < textFound.size() && textFound[static_cast<size_t>(id)];
    };
    try {
        while (statement.Step()) {
            const int64_t id = statement.Int(0);
            if (textHere && !inText(id)) continue;
            if (!sortHere) {
                if (!limitInSql) {
                    if (skipped++ < query.offset) continue;
                    if (query.limit && static_cast<int>(ids.size()) >= *query.limit) break;
                }
                ids.push_back(id);
                continue;
            }
            if (statement.IsNull(1)) continue;
            const int64_t layout = statement.Int(1);
            auto found = compiled.find(layout);
            if (found == compiled.end()) {
                std::vector<CompiledWhere> clauses;
                const Layout& known = *LayoutOf(layout);
                const char* algorithmName = known.algorithm ? known.algorithm->GetDisplayName() : nullptr;
                for (const WhereClause& clause : query.where)
                    clauses.push_back(Compile(clause, known.params, algorithmName ? algorithmName : ""));
                found = compiled.emplace(layout, std::move(clauses)).first;
            }
            bool possible = true;
            for (const CompiledWhere& c : found->second) possible = possible && !c.tests.empty();
            if (!possible) continue;
            const std::vector<int> values = UnpackValues(statement.BlobView(2));
            bool passes = true;
            for (const CompiledWhere& c : found->second) passes = passes && Passes(c, values);
            if (passes) candidates.push_back({id, statement.Int(4), statement.Text(3)});
        }
    } catch (...) {
        statement.Reset();
        throw;
    }
    statement.Reset();
    if (!sortHere) return ids;

    // The order SQLite would give: the column, then the name (NOCASE), then the id.
    const bool byName = column.empty();
    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        if (!byName && a.column != b.column)
            return query.descending ? a.column > b.column : a.column < b.column;
        const int names = CompareNoCase(a.name, b.name);
        const bool flip = byName && query.descending;
        if (names != 0) return flip ? names > 0 : names < 0;
        return flip ? a.id > b.id : a.id < b.id;
    });
    const auto from = std::min(candidates.size(), static_cast<size_t>(std::max(0, query.offset)));
    const auto to = query.limit ? std::min(candidates.size(), from + static_cast<size_t>(*query.limit))
                                : candidates.size();
    for (size_t i = from; i < to; ++i) ids.push_back(candidates[i].id);
    return ids;
}

std::vector<std::string> Archive::TagsOf(int64_t id) {
    Statement& tags = db->Prepare("SELECT t.name FROM patch_tag pt JOIN tag t ON t.id = pt.tag WHERE "
                                  "pt.patch = ? ORDER BY t.name COLLATE NOCASE");
    tags.Bind(id);
    std::vector<std::string> names;
    while (tags.Step()) names.push_back(tags.Text(0));
    tags.Reset();
    return names;
}

std::vector<ArchiveRow> Archive::Rows(std::span<const int64_t> ids) {
    std::vector<ArchiveRow> rows;
    rows.reserve(ids.size());
    Statement& row =
        db->Prepare("SELECT name, algorithm, category, favourite, hidden, damaged, first_seen, last_seen, "
                    "seen FROM patch WHERE id = ?");
    for (const int64_t id : ids) {
        row.Bind(id);
        if (row.Step()) {
            ArchiveRow r;
            r.id = id;
            r.name = row.Text(0);
            r.algorithm = static_cast<int>(row.Int(1));
            const char* display = AlgorithmDisplayName(r.algorithm);
            r.algorithmName = display ? display : "";
            r.category = static_cast<int>(row.Int(2));
            r.favourite = row.Int(3) != 0;
            r.hidden = row.Int(4) != 0;
            r.damaged = row.Int(5) != 0;
            r.firstSeen = row.Int(6);
            r.lastSeen = row.Int(7);
            r.sightings = static_cast<int>(row.Int(8));
            row.Reset();
            r.tags = TagsOf(id);
            rows.push_back(std::move(r));
        } else {
            row.Reset();
        }
    }
    return rows;
}

std::vector<ArchiveRow> Archive::Search(const ArchiveQuery& query) {
    const std::vector<int64_t> ids = FindIds(query);
    return Rows(ids);
}

std::optional<PatchData> Archive::Data(int64_t id) {
    Statement& s = db->Prepare("SELECT data FROM patch_data WHERE id = ?");
    s.Bind(id);
    std::optional<PatchData> data;
    if (s.Step()) {
        const auto bytes = s.BlobView(0);
        if (bytes.size() == static_cast<size_t>(kPatchDataSize)) {
            data.emplace();
            std::copy(bytes.begin(), bytes.end(), data->begin());
        }
    }
    s.Reset();
    return data;
}

std::optional<PatchRecord> Archive::Find(int64_t id) {
    const std::vector<ArchiveRow> rows = Rows(std::span<const int64_t>(&id, 1));
    const std::optional<PatchData> data = Data(id);
    if (rows.empty() || !data) return std::nullopt;
    PatchRecord record;
    record.row = rows.front();
    record.data = *data;
    Statement& note = db->Prepare("SELECT note FROM patch WHERE id = ?");
    note.Bind(id);
    if (note.Step()) record.note = note.Text(0);
    note.Reset();
    Statement& s = db->Prepare("SELECT s.at, s.kind, o.kind, o.text, s.slot, s.derived_from FROM sighting s "
                               "LEFT JOIN source o ON o.id = s.source WHERE s.patch = ? ORDER BY s.at, s.id");
    s.Bind(id);
    std::set<int64_t> from;
    while (s.Step()) {
        SightingRecord r;
        r.at = s.Int(0);
        r.kind = static_cast<SightingKind>(s.Int(1));
        if (!s.IsNull(2)) {
            Place place;
            place.type = static_cast<Place::Type>(s.Int(2));
            place.text = s.Text(3);
            if (!s.IsNull(4)) place.slot = static_cast<int>(s.Int(4));
            r.place = place;
        }
        if (!s.IsNull(5)) {
            r.derivedFrom = s.Int(5);
            from.insert(*r.derivedFrom);
        }
        record.sightings.push_back(std::move(r));
    }
    s.Reset();
    record.derivedFrom.assign(from.begin(), from.end());
    Statement& d = db->Prepare("SELECT DISTINCT patch FROM sighting WHERE derived_from = ? ORDER BY patch");
    d.Bind(id);
    while (d.Step()) record.derivatives.push_back(d.Int(0));
    d.Reset();
    return record;
}

std::optional<std::vector<SimilarPatch>> Archive::Similar(int64_t id, double minPercent) {
    Statement& target = db->Prepare("SELECT algorithm, layout, vals FROM patch WHERE id = ?");
    target.Bind(id);
    if (!target.Step()) {
        target.Reset();
        return std::nullopt;
    }
    const int algorithm = static_cast<int>(target.Int(0));
    const bool built = !target.IsNull(1);
    const int64_t targetLayout = built ? target.Int(1) : 0;
    const std::vector<int> targetValues = UnpackValues(target.BlobView(2));
    target.Reset();
    std::vector<SimilarPatch> similar;
    if (!built) return similar;
    const std::vector<ArchiveParam>& params = LayoutOf(targetLayout)->params;
    if (params.empty()) return similar;

    // For each other layout of the algorithm: where each of the first patch's parameters lies in it
    // (the same block, name, type and place in the stream), or -1.
    std::map<int64_t, std::vector<int>> places;
    auto placesIn = [&](int64_t layout) -> const std::vector<int>& {
        auto found = places.find(layout);
        if (found != places.end()) return found->second;
        std::vector<int> map;
        const std::vector<ArchiveParam>& other = LayoutOf(layout)->params;
        for (const ArchiveParam& p : params) {
            int place = -1;
            for (const ArchiveParam& o : other)
                if (o.block == p.block && o.name == p.name && o.param->GetType() == p.param->GetType() &&
                    o.param->GetOffset() == p.param->GetOffset() && o.target == p.target) {
                    place = o.valueIndex;
                    break;
                }
            map.push_back(place);
        }
        return places.emplace(layout, std::move(map)).first->second;
    };

    Statement& candidates = db->Prepare("SELECT id, layout, vals FROM patch WHERE algorithm = ? AND id <> ? "
                                        "AND damaged = 0 AND layout IS NOT NULL");
    candidates.Bind(algorithm).Bind(id);
    const double total = static_cast<double>(params.size());
    std::vector<int> values;
    try {
        while (candidates.Step()) {
            const int64_t layout = candidates.Int(1);
            const std::vector<int>& map = placesIn(layout);
            values = UnpackValues(candidates.BlobView(2));
            int same = 0;
            for (size_t i = 0; i < params.size(); ++i) {
                const int at = map[i];
                const int mine = params[i].valueIndex;
                const int width = params[i].target ? 3 : 1;
                if (at < 0 || at + width > static_cast<int>(values.size()) ||
                    mine + width > static_cast<int>(targetValues.size()))
                    continue;
                bool equal = true;
                for (int k = 0; k < width; ++k)
                    equal = equal && values[static_cast<size_t>(at + k)] ==
                                         targetValues[static_cast<size_t>(mine + k)];
                same += equal ? 1 : 0;
            }
            const double percent = 100.0 * same / total;
            if (percent + 1e-9 >= minPercent) similar.push_back({candidates.Int(0), percent});
        }
    } catch (...) {
        candidates.Reset();
        throw;
    }
    candidates.Reset();
    std::stable_sort(similar.begin(), similar.end(), [](const SimilarPatch& a, const SimilarPatch& b) {
        return a.percent != b.percent ? a.percent > b.percent : a.id < b.id;
    });
    return similar;
}

std::vector<std::vector<int64_t>> Archive::Dupes() {
    Statement& s =
        db->Prepare("SELECT p.sound, p.id, d.data FROM patch p JOIN patch_data d ON d.id = p.id "
                    "WHERE p.damaged = 0 AND p.sound IN "
                    "(SELECT sound FROM patch WHERE damaged = 0 GROUP BY sound HAVING count(*) > 1) "
                    "ORDER BY p.sound, p.name COLLATE NOCASE, p.id");
    std::vector<std::vector<int64_t>> groups;
    // Within one hash, patches are grouped by their bytes without the name (a hash is not proof).
    std::map<std::vector<uint8_t>, std::vector<int64_t>> bySound;
    std::optional<int64_t> current;
    auto flush = [&] {
        for (auto& [bytes, ids] : bySound)
            if (ids.size() > 1) groups.push_back(std::move(ids));
        bySound.clear();
    };
    while (s.Step()) {
        if (current && *current != s.Int(0)) flush();
        current = s.Int(0);
        std::vector<uint8_t> nameless = s.Blob(2);
        if (nameless.size() >= static_cast<size_t>(kNameEnd))
            std::fill(nameless.begin() + kNameOffset, nameless.begin() + kNameEnd, 0);
        bySound[nameless].push_back(s.Int(1));
    }
    s.Reset();
    flush();
    return groups;
}

// ---- the user's data ----

bool Archive::Exists(int64_t id) {
    Statement& s = db->Prepare("SELECT 1 FROM patch WHERE id = ?");
    s.Bind(id);
    const bool found = s.Step();
    s.Reset();
    return found;
}

std::string Archive::Words(std::optional<int64_t> layout) {
    if (!layout) return "";
    Statement& s = db->Prepare("SELECT words FROM layout WHERE id = ?");
    s.Bind(*layout);
    std::string words = s.Step() ? s.Text(0) : "";
    s.Reset();
    return words;
}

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

bool Archive::Tag(int64_t id, std::span<const std::string> tags) {
    // Inside an import's transaction, or a transaction of its own.
    std::optional<Transaction> transaction;
    if (sqlite3_get_autocommit(db->Handle())) transaction.emplace(*db);
    if (!Exists(id)) return false;
    ChangeText(id, [&] {
        for (const std::string& tag : tags) {
            const std::string name = Trim(tag);
            if (name.empty()) continue;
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

bool Archive::Untag(int64_t id, std::span<const std::string> tags) {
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

bool Archive::SetFlag(const char* update, int64_t id, bool value) {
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

bool Archive::SetNote(int64_t id, const std::string& note) {
    Transaction transaction(*db);
    if (!Exists(id)) return false;
    ChangeText(id, [&] { db->Prepare("UPDATE patch SET note = ? WHERE id = ?").Bind(note).Bind(id).Run(); });
    transaction.Commit();
    return true;
}

std::vector<std::string> Archive::Names(const char* sql) {
    Statement& s = db->Prepare(sql);
    std::vector<std::string> names;
    while (s.Step()) names.push_back(s.Text(0));
    s.Reset();
    return names;
}

std::vector<std::string> Archive::AllTags() {
    return Names("SELECT name FROM tag ORDER BY name COLLATE NOCASE");
}

std::vector<std::string> Archive::AllBlocks() {
    return Names("SELECT DISTINCT name FROM layout_block WHERE layout IN (SELECT layout FROM patch) ORDER BY "
                 "name COLLATE NOCASE");
}

namespace {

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

constexpr const char* kPatchColumns = "id, digest, sound, name, algorithm, category, damaged, layout, vals, "
                                      "first_seen, last_seen, seen, favourite, hidden, note";
constexpr size_t kLayoutColumn = 7;
constexpr const char* kSightingColumns = "id, patch, at, kind, source, slot, derived_from";

} // namespace

std::vector<RemovedPatch> Archive::Remove(std::span<const int64_t> ids) {
    std::vector<RemovedPatch> removed;
    Transaction transaction(*db);
    for (const int64_t id : ids) {
        auto rows = std::make_shared<RemovedRows>();
        const auto patch =
            ReadRows(db->Handle(), Format("SELECT %s FROM patch WHERE id = ?", kPatchColumns).c_str(), id);
        if (patch.empty()) continue;
        rows->patch = patch.front();
        const auto data = ReadRows(db->Handle(), "SELECT id, data FROM patch_data WHERE id = ?", id);
        if (data.empty()) continue;
        rows->data = data.front();
        rows->sightings = ReadRows(
            db->Handle(), Format("SELECT %s FROM sighting WHERE patch = ?", kSightingColumns).c_str(), id);
        rows->tags = TagsOf(id);
        for (const auto& row : ReadRows(db->Handle(), "SELECT id FROM sighting WHERE derived_from = ?", id))
            rows->linkedSightings.push_back(row.front().number);
        DeleteText(id, Texts(id));
        db->Prepare("UPDATE sighting SET derived_from = NULL WHERE derived_from = ?").Bind(id).Run();
        db->Prepare("DELETE FROM patch_tag WHERE patch = ?").Bind(id).Run();
        db->Prepare("DELETE FROM sighting WHERE patch = ?").Bind(id).Run();
        db->Prepare("DELETE FROM patch_data WHERE id = ?").Bind(id).Run();
        db->Prepare("DELETE FROM patch WHERE id = ?").Bind(id).Run();
        removed.push_back({id, std::move(rows)});
    }
    db->Execute("DELETE FROM tag WHERE id NOT IN (SELECT tag FROM patch_tag)");
    transaction.Commit();
    return removed;
}

void Archive::Restore(std::span<const RemovedPatch> removed) {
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
        for (const int64_t sighting : r.rows->linkedSightings)
            db->Prepare("UPDATE sighting SET derived_from = ? WHERE id = ?").Bind(r.id).Bind(sighting).Run();
        db->Prepare("INSERT INTO patch_text (rowid, name, tags, note, words) SELECT id, name, '', note, ? "
                    "FROM patch WHERE id = ?")
            .Bind(Words(r.rows->patch[kLayoutColumn].type == SQLITE_INTEGER
                            ? std::optional(r.rows->patch[kLayoutColumn].number)
                            : std::nullopt))
            .Bind(r.id)
            .Run();
        if (!r.rows->tags.empty()) Tag(r.id, r.rows->tags);
    }
    transaction.Commit();
}

// ---- upkeep ----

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
    Statement& integrity = db->Prepare("PRAGMA integrity_check");
    while (integrity.Step())
        if (integrity.Text(0) != "ok") problems.push_back("database: " + integrity.Text(0));
    integrity.Reset();
    try {
        db->Execute("INSERT INTO patch_text (patch_text) VALUES ('integrity-check')");
    } catch (const ArchiveError& e) {
        problems.push_back(std::string("text search: ") + e.what());
    }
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
    return problems;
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
