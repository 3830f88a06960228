// Finding: the text search, the filters and the --where clauses over the stored values, in the
// order asked, and the rows and records of the patches found.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "archive/Archive.h"
#include "archive/ArchiveCommon.h"
#include "archive/Sqlite.h"
#include "model/VF1MasterEffect.h"
#include "model/tables/AlgorithmInfo.h"

namespace fs = std::filesystem;
using archive_detail::Lower;
using archive_detail::Trim;

namespace {

// The text search's query: every word the user typed, quoted (so that nothing in it is FTS5
// syntax) and matched as a prefix.
std::string MatchExpression(const std::string& text) {
    // Splits the text at blanks and punctuation other than underscore and joins the words as
    // quoted prefix terms, all of which FTS5 requires to match: "Tape-Echo 2" gives "Tape"*
    // "Echo"* "2"*. A text with no word gives an empty expression, which FindIds takes as no text
    // search.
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

// The ORDER BY column for each sort; empty for Name, which sorts by name alone. Tags sorts by a
// patch's first tag name (min), null for an untagged patch.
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
    case ArchiveSort::Tags:
        return "(SELECT min(t.name) FROM patch_tag pt JOIN tag t ON t.id = pt.tag WHERE pt.patch = p.id)";
    }
    return "";
}

} // namespace

// Splits the clause at its first comparison character: "Echo:Time >= 120" gives parameter
// "Echo:Time", op >= and value "120". On failure error holds the message and nullopt is returned.
std::optional<WhereClause> ParseWhere(const std::string& text, std::string& error) {
    const auto at = text.find_first_of("<>=!");
    if (at == std::string::npos) {
        error = "no comparison (<, <=, =, !=, >=, >) in \"" + text + "\"";
        return std::nullopt;
    }
    WhereClause clause;
    clause.parameter = Trim(text.substr(0, at));
    const std::string rest = text.substr(at);
    // Two-character operators come first, so that "<=" is not taken as "<" with a value starting
    // "=".
    static const std::pair<const char*, WhereClause::Op> kOps[] = {
        {"<=", WhereClause::Op::LessOrEqual}, {">=", WhereClause::Op::GreaterOrEqual},
        {"!=", WhereClause::Op::NotEqual},    {"=", WhereClause::Op::Equal},
        {"<", WhereClause::Op::Less},         {">", WhereClause::Op::Greater}};
    size_t opLength = 0;
    for (const auto& [op, value] : kOps) {
        // rfind at position 0 tests for a prefix.
        if (rest.rfind(op, 0) == 0) {
            clause.op = value;
            opLength = std::strlen(op);
            break;
        }
    }
    clause.value = Trim(rest.substr(opLength));
    // BLOCK and PARAM both named around a colon (parameter names may hold colons too).
    bool named = false;
    // Named once any colon has something besides blanks on both sides: "Echo:" fails,
    // "Echo:Time:Fine" passes at its first colon.
    for (size_t colon = clause.parameter.find(':'); colon != std::string::npos && !named;
         colon = clause.parameter.find(':', colon + 1))
        named = !Trim(clause.parameter.substr(0, colon)).empty() && !Trim(clause.parameter.substr(colon + 1)).empty();
    // One comparison: "<=>5" and "==5" are no comparison this knows.
    if (opLength == 0 || !named || clause.value.empty() || clause.value.find_first_of("<>=!") == 0) {
        // Refused: "!5" matches no operator; "==5" leaves value "=5" and "<=>5" leaves ">5", both
        // starting with a comparison character; a blank value or a parameter not in BLOCK:PARAM
        // form fails as well.
        error = "expected \"BLOCK:PARAM OP VALUE\": \"" + text + "\"";
        return std::nullopt;
    }
    // A whole number is a stored value, which is an int: beyond that it would compare as some
    // other number.
    const size_t sign = clause.value[0] == '-' || clause.value[0] == '+' ? 1 : 0;
    // The integer path, an optional sign and digits only: "3000000000" is past INT_MAX and
    // refused, "-5" is kept.
    if (clause.value.size() > sign && clause.value.find_first_not_of("0123456789", sign) == std::string::npos) {
        errno = 0;
        const long long number = std::strtoll(clause.value.c_str(), nullptr, 10);
        if (errno == ERANGE || number < INT_MIN || number > INT_MAX) {
            error = "the number in \"" + text + "\" is beyond any stored value";
            return std::nullopt;
        }
        return clause;
    }
    // "nan" and "inf" are numbers to strtod, and shown by no parameter.
    char* end = nullptr;
    // Any other value is kept unless strtod reads the whole of it as infinite or not a number:
    // "1.5" and "Hall" pass, "inf" and "nan" don't.
    const double number = std::strtod(clause.value.c_str(), &end);
    if (*end == '\0' && !std::isfinite(number)) {
        error = "not a number: \"" + text + "\"";
        return std::nullopt;
    }
    return clause;
}

// Each layout's algorithm and parameter list, built once from the data of any one patch stored
// with that layout and cached by id; the entry is cached even when nothing builds (algorithm null,
// params empty). Entries are held by unique_ptr, so the pointer returned stays valid as more
// layouts are cached.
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
        // Set when the clause's value is not a whole number, so that it is matched against the
        // texts the parameter shows.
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

// Normalizes a shown text for comparison: newlines become blanks, then it is trimmed and lowered,
// so a text shown over two lines as "Hall" and "Large" matches "hall large".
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
    // One test for every parameter of the layout the clause names, matched by block name or by the
    // algorithm's name; the clause passes if any of them does.
    CompiledWhere compiled;
    const std::string wanted = Lower(clause.parameter);
    char* end = nullptr;
    // A whole number compares with the stored value; anything else, "1.5" included, is matched as
    // shown text.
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
        // For a text, value takes the first stored value showing it, which <, <=, > and >= compare
        // with: "Type > Hall" compares with the first value that shows "hall".
        CompiledWhere::Test test{p.valueIndex, clause.op, static_cast<int>(number), {}, !numeric};
        if (!numeric) {
            const std::string text = Shown(clause.value);
            bool first = true;
            for (const auto& [value, shown] : Entries(*p.param)) {
                // Several stored values may show the same text; all of them go into matches.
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

// A value index past the patch's values skips that test. Equality and inequality on text test the
// whole set of values showing it; ordering on text compares with the first of them.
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
    // The sort column's integer value, 0 when sorting by name or by tag.
    int64_t column;
    std::string name;
    std::string text; // the first tag, for ArchiveSort::Tags
};

} // namespace

// Returns the ids matching every condition, in the query's order, with offset and limit applied.
// The text search runs first; up to kFewTextMatches of its ids are joined in SQL, more are tested
// here against the textFound bitmap. SQLite sorts and limits unless where clauses are given, when
// each candidate's values are tested and the candidates sorted here.
std::vector<int64_t> Archive::FindIds(const ArchiveQuery& query) {
    // The text search first: the ids it finds, as a set to test others against.
    const std::string match = MatchExpression(query.text);
    // Indexed by patch id and grown to at least twice its size, so a run of rising ids doesn't
    // resize it each time.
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
        // A text nothing matches ends the search at once.
        if (textCount == 0) return {};
    }
    const bool textInSql = !match.empty() && textCount <= kFewTextMatches;
    const bool textHere = !match.empty() && !textInSql;
    // With --where, every candidate's values are read here: the rows are read in the table's order
    // and sorted here; otherwise SQLite sorts (by the name index when it can).
    const bool sortHere = !query.where.empty();
    // LIMIT and OFFSET go to SQLite only when every row it returns is kept; otherwise rows are
    // counted here after filtering.
    const bool limitInSql = !sortHere && !textHere;
    const std::string column = SortColumns(query.sort);
    const bool byText = query.sort == ArchiveSort::Tags;

    // With where clauses the layout, values, name and sort value come with each id; for a name
    // sort the constant 0 fills the sort column.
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
    // Each block and each tag adds its own condition, so a patch must have all of them; per the
    // schema both names compare without regard to case.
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
        // The folder is made absolute and normalized and its trailing slashes dropped, so a patch
        // matches if found in that file or anywhere below it: "/music/" gives "/music" and
        // "/music/", which take "/music/a.syx" but not "/musicx/a.syx".
        std::string from = fs::absolute(query.from, error).lexically_normal().string();
        while (from.size() > 1 && from.back() == '/') from.pop_back();
        // The root stays "/", as adding a slash would give "//".
        const std::string below = from == "/" ? from : from + "/";
        sql +=
            " AND EXISTS (SELECT 1 FROM sighting s JOIN source o ON o.id = s.source WHERE s.patch = p.id AND "
            "o.kind = 0 AND (o.text = ? OR substr(o.text, 1, length(?)) = ?))";
        binds.emplace_back([from, below](Statement& s) { s.Bind(from).Bind(below).Bind(below); });
    }
    const std::string direction = query.descending ? " DESC" : "";
    // When sorting by a column, it alone takes the direction and name and id break ties ascending;
    // a name sort applies the direction to name and id. Algorithm descending gives "p.algorithm
    // DESC, p.name COLLATE NATURAL_ORDER, p.id". Tags puts untagged patches last in either
    // direction.
    if (!sortHere)
        sql += " ORDER BY " +
               (column.empty() ? "" : column + direction + (byText ? " NULLS LAST, " : ", ")) +
               "p.name COLLATE NATURAL_ORDER" +
               (column.empty() ? direction : "") + ", p.id" + (column.empty() ? direction : "");
    if (limitInSql && (query.limit || query.offset > 0)) {
        sql += " LIMIT ? OFFSET ?";
        // -1 is SQLite's "no limit", used when only an offset is set.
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
            // With more text matches than kFewTextMatches, the text condition is tested here.
            if (textHere && !inText(id)) continue;
            if (!sortHere) {
                if (!limitInSql) {
                    // Offset and limit are counted only over rows that passed the text test.
                    if (skipped++ < query.offset) continue;
                    if (query.limit && static_cast<int>(ids.size()) >= *query.limit) break;
                }
                ids.push_back(id);
                continue;
            }
            // A patch with no layout has no stored values, so no where clause can hold for it.
            if (statement.IsNull(1)) continue;
            const int64_t layout = statement.Int(1);
            // Clauses are compiled once per layout, since parameter places differ between layouts.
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
            // A clause with no test for this layout names no parameter it has, so none of its
            // patches can pass and their values are not unpacked.
            for (const CompiledWhere& c : found->second) possible = possible && !c.tests.empty();
            if (!possible) continue;
            const std::vector<int> values = UnpackValues(statement.BlobView(2));
            bool passes = true;
            for (const CompiledWhere& c : found->second) passes = passes && Passes(c, values);
            if (passes)
                candidates.push_back({id, byText ? 0 : statement.Int(4), statement.Text(3),
                                      byText && !statement.IsNull(4) ? statement.Text(4) : std::string()});
        }
    } catch (...) {
        statement.Reset();
        throw;
    }
    statement.Reset();
    if (!sortHere) return ids;

    // The order SQLite would give: the column (the first tag: untagged last), then the name
    // (NATURAL_ORDER), then the id.
    const bool byName = column.empty();
    // Reproduces the SQL ORDER BY above: untagged last in both directions, the column in the
    // query's direction, then natural name order and id, reversed only for a descending name sort.
    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        if (byText && a.text.empty() != b.text.empty()) return b.text.empty();
        if (byText && CompareNatural(a.text, b.text) != 0) {
            const int texts = CompareNatural(a.text, b.text);
            return query.descending ? texts > 0 : texts < 0;
        }
        if (!byName && a.column != b.column)
            return query.descending ? a.column > b.column : a.column < b.column;
        const int names = CompareNatural(a.name, b.name);
        const bool flip = byName && query.descending;
        if (names != 0) return flip ? names > 0 : names < 0;
        return flip ? a.id > b.id : a.id < b.id;
    });
    // A negative offset counts as 0, and both ends are clipped: offset 20 and limit 10 over 25
    // candidates give candidates 20 to 24.
    const auto from = std::min(candidates.size(), static_cast<size_t>(std::max(0, query.offset)));
    const auto to = query.limit ? std::min(candidates.size(), from + static_cast<size_t>(*query.limit))
                                : candidates.size();
    for (size_t i = from; i < to; ++i) ids.push_back(candidates[i].id);
    return ids;
}

// A patch's tag names in natural order; empty for an untagged or unknown id.
std::vector<std::string> Archive::TagsOf(int64_t id) {
    Statement& tags = db->Prepare("SELECT t.name FROM patch_tag pt JOIN tag t ON t.id = pt.tag WHERE "
                                  "pt.patch = ? ORDER BY t.name COLLATE NATURAL_ORDER");
    tags.Bind(id);
    std::vector<std::string> names;
    while (tags.Step()) names.push_back(tags.Text(0));
    tags.Reset();
    return names;
}

// Rows in the order of ids; an id the archive doesn't hold is left out, so there may be fewer rows
// than ids.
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
            // An algorithm number with no display name gets an empty name.
            const char* display = AlgorithmDisplayName(r.algorithm);
            r.algorithmName = display ? display : "";
            r.category = static_cast<int>(row.Int(2));
            r.favourite = row.Int(3) != 0;
            r.hidden = row.Int(4) != 0;
            r.damaged = row.Int(5) != 0;
            r.firstSeen = row.Int(6);
            r.lastSeen = row.Int(7);
            r.sightings = static_cast<int>(row.Int(8));
            // Reset before TagsOf and in both branches, so the next Bind finds the statement
            // ready.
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

// nullopt for an unknown id, or for data whose length is not kPatchDataSize.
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
    // Both the row and the data are needed; either one missing gives nullopt.
    if (rows.empty() || !data) return std::nullopt;
    PatchRecord record;
    record.row = rows.front();
    record.data = *data;
    Statement& note = db->Prepare("SELECT note FROM patch WHERE id = ?");
    note.Bind(id);
    if (note.Step()) record.note = note.Text(0);
    note.Reset();
    // Sightings in time order, ids breaking ties; the LEFT JOIN keeps sightings with no source,
    // whose place stays empty.
    Statement& s = db->Prepare("SELECT s.at, s.kind, o.kind, o.text, s.slot, s.derived_from FROM sighting s "
                               "LEFT JOIN source o ON o.id = s.source WHERE s.patch = ? ORDER BY s.at, s.id");
    s.Bind(id);
    // A set, so each patch this one was derived from is listed once, in id order.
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
    // Every distinct patch with a sighting naming this one as the patch it was derived from, in id
    // order.
    Statement& d = db->Prepare("SELECT DISTINCT patch FROM sighting WHERE derived_from = ? ORDER BY patch");
    d.Bind(id);
    while (d.Step()) record.derivatives.push_back(d.Int(0));
    d.Reset();
    return record;
}
