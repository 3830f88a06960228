// Finding patches: every filter of the search and their combinations on a crafted set, the text
// search kept true through tags, notes and removal, similar and dupes, and broad searches in the
// order of the narrow ones.

#include "tests/ArchiveFixture.h"

using namespace archive_test;

namespace {

// and a hidden Rotary Multi (5).
class ArchiveSearchTest : public ::testing::Test {
  protected:
    // Records the five patches first and only then tags, notes, favourites and hides them, because
    // IdOf finds each id by a search and a patch has no id until Record has stored it. A fatal
    // ASSERT here stops SetUp, and gtest then skips the test body.
    void SetUp() override {
        // The database lives inside the scratch folder, so every test starts from an empty archive
        // of its own.
        archive = OpenAt(dir.path / "archive.db");
        // Only Slapback carries a slot. Only Slap Copy changes FB Dly, so Slapback keeps the
        // layout's default FB Dly, which the where cases below compare as the shown text "200 ms".
        // "/music/oldies.syx" shares a prefix with "/music/old/" and tests that the folder filter
        // matches whole folders.
        const std::vector<Sighted> seen = {
            Seen(Made(20, "Slapback", {{"Delay", "FB Lvl", 10}}), "/music/old/dump.syx", 16),
            Seen(Made(20, "Slap Copy", {{"Delay", "FB Lvl", 50}, {"Delay", "FB Dly", 5}}),
                 "/music/new/copy.syx"),
            Seen(Made(12, "Big Verb"), "/music/old/sub/verb.syx"),
            Seen(Made(29, "Clean Hall"), "/music/oldies.syx"),
            Seen(Made(5, "Secret"), "/music/new/secret.syx"),
        };
        // All five go in as one batch of sightings of kind Found. Each one comes from its own
        // file.
        archive->Record(seen);
        ASSERT_TRUE(archive->Tag(IdOf(*archive, "Slapback"), std::vector<std::string>{"rock", "slap"}));
        ASSERT_TRUE(archive->Tag(IdOf(*archive, "Big Verb"), std::vector<std::string>{"ambient"}));
        ASSERT_TRUE(archive->SetNote(IdOf(*archive, "Big Verb"), "for the bridge"));
        ASSERT_TRUE(archive->SetFavourite(IdOf(*archive, "Slapback"), true));
        // Once hidden, Secret drops out of every default search, which is why the first case lists
        // only four names.
        ASSERT_TRUE(archive->SetHidden(IdOf(*archive, "Secret"), true));
    }

    // Declared before archive, so it is built first and destroyed last: the archive is closed
    // before the folder holding its database is removed.
    ScratchDir dir;
    std::unique_ptr<Archive> archive;
};

} // namespace

TEST_F(ArchiveSearchTest, EachFilterAndTheirCombinations) {
    // On a parse failure the case records the parser's message and gets an empty WhereClause, so
    // the other cases still run and report.
    auto where = [](const char* text) {
        std::string error;
        const auto clause = ParseWhere(text, error);
        EXPECT_TRUE(clause) << error;
        return clause.value_or(WhereClause{});
    };
    struct Case {
        const char* name;
        ArchiveQuery query;
        std::vector<std::string> expected;
    };
    // Starts each case from a default ArchiveQuery, so a case sets only the fields it tests and
    // every other filter stays off.
    auto q = [](auto&& fill) {
        ArchiveQuery query;
        fill(query);
        return query;
    };
    // With no sort given, names come in natural, case-blind order. "Slap Copy" precedes "Slapback"
    // because the blank at their fifth character sorts before the letter b.
    const std::vector<Case> cases = {
        {"everything shown, by name", {}, {"Big Verb", "Clean Hall", "Slap Copy", "Slapback"}},
        {"a word's prefix", q([](ArchiveQuery& x) { x.text = "sla"; }), {"Slap Copy", "Slapback"}},
        {"a whole word", q([](ArchiveQuery& x) { x.text = "slapback"; }), {"Slapback"}},
        {"two words, both needed", q([](ArchiveQuery& x) { x.text = "slap cop"; }), {"Slap Copy"}},
        {"a block's name", q([](ArchiveQuery& x) { x.text = "graphic"; }), {"Clean Hall"}},
        {"the algorithm's name", q([](ArchiveQuery& x) { x.text = "multitap"; }), {"Slap Copy", "Slapback"}},
        {"a tag", q([](ArchiveQuery& x) { x.text = "rock"; }), {"Slapback"}},
        {"the note", q([](ArchiveQuery& x) { x.text = "bridge"; }), {"Big Verb"}},
        {"FTS syntax is only text",
         q([](ArchiveQuery& x) { x.text = "(slap* -\""; }),
         {"Slap Copy", "Slapback"}},
        {"algorithm by number", q([](ArchiveQuery& x) { x.algorithm = 12; }), {"Big Verb"}},
        {"a block", q([](ArchiveQuery& x) { x.blocks = {"graphic eq"}; }), {"Clean Hall"}},
        {"two blocks",
         q([](ArchiveQuery& x) {
             // Only the two algorithm-20 patches are found. That layout has both a Delay block and
             // an EQ block, as the Far patch of the similar test shows by setting EQ parameters on
             // it.
             x.blocks = {"EQ", "Delay"};
         }),
         {"Slap Copy", "Slapback"}},
        {"a tag filter", q([](ArchiveQuery& x) { x.tags = {"ambient"}; }), {"Big Verb"}},
        {"favourites", q([](ArchiveQuery& x) { x.favourites = true; }), {"Slapback"}},
        {"hidden ones when asked",
         q([](ArchiveQuery& x) {
             // The text alone finds nothing when hidden is off (the next case). Turning hidden on
             // is what lets Secret through.
             x.text = "secret";
             x.hidden = true;
         }),
         {"Secret"}},
        {"hidden ones not otherwise", q([](ArchiveQuery& x) { x.text = "secret"; }), {}},
        {"seen below a folder", q([](ArchiveQuery& x) { x.from = "/music/old/"; }), {"Big Verb", "Slapback"}},
        {"seen in one file", q([](ArchiveQuery& x) { x.from = "/music/new/copy.syx"; }), {"Slap Copy"}},
        {"stored value, >=",
         q([&](ArchiveQuery& x) { x.where = {where("Delay:FB Lvl>=50")}; }),
         {"Slap Copy"}},
        {"stored value, blanks and case",
         q([&](ArchiveQuery& x) { x.where = {where("delay : fb lvl = 10")}; }),
         {"Slapback"}},
        {"shown text", q([&](ArchiveQuery& x) { x.where = {where("Delay:FB Dly=200 ms")}; }), {"Slapback"}},
        {"shown text, ordered",
         q([&](ArchiveQuery& x) { x.where = {where("Delay:FB Dly<200 ms")}; }),
         {"Slap Copy"}},
        {"the algorithm's name for the block",
         q([&](ArchiveQuery& x) { x.where = {where("Multitap Dly:FB Lvl>20")}; }),
         {"Slap Copy"}},
        {"a parameter no layout has", q([&](ArchiveQuery& x) { x.where = {where("Delay:No Such=1")}; }), {}},
        {"text, algorithm and where together",
         q([&](ArchiveQuery& x) {
             // Each filter narrows the one before it. The text "slap" keeps both algorithm-20
             // patches, algorithm 20 keeps both, and FB Lvl<20 keeps Slapback (10) and drops Slap
             // Copy (50).
             x.text = "slap";
             x.algorithm = 20;
             x.where = {where("Delay:FB Lvl<20")};
         }),
         {"Slapback"}},
        {"limit and offset",
         q([](ArchiveQuery& x) {
             // Over the default order Big Verb, Clean Hall, Slap Copy, Slapback, offset 1 skips
             // Big Verb and limit 2 takes the next two.
             x.offset = 1;
             x.limit = 2;
         }),
         {"Clean Hall", "Slap Copy"}},
        {"limit after where",
         q([&](ArchiveQuery& x) {
             // FB Lvl>0 matches Slap Copy (50) and Slapback (10). Limit 1 then takes the first of
             // those in name order. If the limit were applied before the filter, Big Verb would be
             // taken and then dropped, leaving nothing.
             x.where = {where("Delay:FB Lvl>0")};
             x.limit = 1;
         }),
         {"Slap Copy"}},
        {"sorted by algorithm, descending",
         q([](ArchiveQuery& x) {
             // Algorithms 29, 20, 20, 12 in descending order. The tie between the two algorithm-20
             // patches stays in ascending name order, so Slap Copy still comes before Slapback.
             x.sort = ArchiveSort::Algorithm;
             x.descending = true;
         }),
         {"Clean Hall", "Slap Copy", "Slapback", "Big Verb"}},
        {"sorted by the first tag, untagged last",
         q([](ArchiveQuery& x) { x.sort = ArchiveSort::Tags; }),
         {"Big Verb", "Slapback", "Clean Hall", "Slap Copy"}},
        {"sorted by the first tag, descending, untagged still last",
         q([](ArchiveQuery& x) {
             // The first tags are "rock" for Slapback and "ambient" for Big Verb, so descending
             // puts Slapback first. The untagged pair stays after them, in ascending name order.
             x.sort = ArchiveSort::Tags;
             x.descending = true;
         }),
         {"Slapback", "Big Verb", "Clean Hall", "Slap Copy"}},
        {"sorted by the first tag after where",
         q([&](ArchiveQuery& x) {
             x.sort = ArchiveSort::Tags;
             // Every patch passes this clause, so the result must match the plain tag sort above;
             // it checks that the path which filters parameters itself also sorts by tags.
             x.where = {where("Master:Master Lvl>=0")};
         }),
         {"Big Verb", "Slapback", "Clean Hall", "Slap Copy"}},
    };
    // Comparing names rather than ids makes a failing case print readable lists, labelled with the
    // case's name.
    for (const Case& c : cases) EXPECT_EQ(Names(*archive, archive->FindIds(c.query)), c.expected) << c.name;
}

// The texts lack, in turn, the colon, the operator, the value, and both block and parameter. Each
// must give an empty optional together with a message saying why.
TEST(ArchiveWhereTest, ClausesThatCannotBeReadAreRefused) {
    for (const char* text : {"Delay FB Lvl=1", "Delay:FB Lvl", "Delay:FB Lvl>=", ":"}) {
        std::string error;
        EXPECT_FALSE(ParseWhere(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST_F(ArchiveSearchTest, TagsNotesAndRemovalKeepTheTextSearchTrue) {
    const int64_t verb = IdOf(*archive, "Big Verb");
    auto found = [&](const char* text) {
        ArchiveQuery q;
        q.text = text;
        return Names(*archive, archive->FindIds(q));
    };
    // After untagging, neither the text search nor AllTags may still find "ambient", since no
    // other patch carries it.
    ASSERT_TRUE(archive->Untag(verb, std::vector<std::string>{"ambient"}));
    EXPECT_TRUE(found("ambient").empty());
    EXPECT_EQ(archive->AllTags(), (std::vector<std::string>{"rock", "slap"}));
    // Both algorithm-20 patches have a Delay block, yet AllBlocks lists each block name once.
    const std::vector<std::string> blocks = archive->AllBlocks();
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), "Delay"), 1);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), "Graphic EQ"), 1);
    ASSERT_TRUE(archive->SetNote(verb, "outro"));
    EXPECT_TRUE(found("bridge").empty());
    EXPECT_EQ(found("outro"), std::vector<std::string>{"Big Verb"});
    // Tagging an id that no patch has fails, and returns false rather than creating a row.
    EXPECT_FALSE(archive->Tag(999, std::vector<std::string>{"x"}));

    const int64_t slap = IdOf(*archive, "Slapback");
    // Copied by value before Remove, so the snapshot still exists to compare against once the
    // patch is gone.
    const PatchRecord before = *archive->Find(slap);
    // The returned RemovedPatch values are all that Restore gets, so they must carry the data, the
    // tags, the favourite flag and the sightings.
    const std::vector<RemovedPatch> removed = archive->Remove(std::vector<int64_t>{slap});
    EXPECT_FALSE(archive->Find(slap));
    EXPECT_TRUE(found("rock").empty());
    archive->Restore(removed);
    const PatchRecord after = *archive->Find(slap);
    EXPECT_EQ(after.data, before.data);
    EXPECT_EQ(after.row.tags, before.row.tags);
    EXPECT_EQ(after.row.favourite, true);
    EXPECT_EQ(after.sightings.size(), before.sightings.size());
    EXPECT_EQ(found("rock"), std::vector<std::string>{"Slapback"});
    // After a remove and a restore, the archive's own consistency check finds nothing to report.
    EXPECT_TRUE(archive->Check().empty());
}

TEST(ArchiveSimilarTest, SimilarRanksByEqualParametersAndDupesGroupTheSameSound) {
    ScratchDir dir;
    const auto archive = OpenAt(dir.path / "archive.db");
    const std::vector<Sighted> seen = {
        Seen(Made(20, "Base"), "/a.syx"),
        Seen(Made(20, "Base Twin"), "/b.syx"),
        Seen(Made(20, "One Off", {{"Delay", "FB Lvl", 33}}), "/c.syx"),
        Seen(Made(20, "Far",
                  {{"Delay", "FB Lvl", 33},
                   {"Delay", "FB Dly", 3},
                   {"Delay", "FX Lvl", 5},
                   {"Delay", "Dir Lvl", 7},
                   {"EQ", "Lo EQ", 2},
                   {"EQ", "Hi EQ", 3}}),
             "/d.syx"),
        Seen(Made(12, "Other Algo"), "/e.syx"),
        Seen(Made(12, "Other Twin"), "/f.syx"),
    };
    archive->Record(seen);
    const int64_t base = IdOf(*archive, "Base");
    VF1Algorithm a(20);
    // n is the parameter count of algorithm 20's layout. Similarity is the share of equal
    // parameters: One Off differs in one, giving 100(n-1)/n, and Far differs in six, giving
    // 100(n-6)/n.
    const double n = static_cast<double>(ArchiveParams(a).size());

    // A threshold of 0 still lists only the three other algorithm-20 patches. Base itself and the
    // two algorithm-12 patches are left out, highest percent first.
    const auto all = *archive->Similar(base, 0);
    std::vector<std::pair<std::string, double>> ranked;
    for (const SimilarPatch& s : all) ranked.emplace_back(Names(*archive, {s.id}).front(), s.percent);
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0], std::make_pair(std::string("Base Twin"), 100.0));
    EXPECT_EQ(ranked[1].first, "One Off");
    EXPECT_DOUBLE_EQ(ranked[1].second, 100.0 * (n - 1) / n);
    EXPECT_EQ(ranked[2].first, "Far");
    EXPECT_DOUBLE_EQ(ranked[2].second, 100.0 * (n - 6) / n);

    // At 100 only Base Twin remains, since it differs from Base only in its name.
    EXPECT_EQ(archive->Similar(base, 100)->size(), 1u);
    // An id no patch has gives an empty optional, not an empty list.
    EXPECT_FALSE(archive->Similar(12345, 50));

    // Dupes groups patches whose sound is the same even under different names. The groups are
    // sorted here because the test does not depend on the order Dupes returns them in.
    std::vector<std::vector<std::string>> groups;
    for (const auto& group : archive->Dupes()) groups.push_back(Names(*archive, group));
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups,
              (std::vector<std::vector<std::string>>{{"Base", "Base Twin"}, {"Other Algo", "Other Twin"}}));
}

TEST(ArchiveSearchPathsTest, BroadSearchesGiveTheOrderOfTheNarrowOnes) {
    // More patches than a text search looks up one by one: every one has a Master block, so the
    // text "master" and a --where that every patch passes find them all, in the order of the plain
    // search.
    ScratchDir dir;
    // The 3200 patches share one file and spread over slots 0 to 201 through i % 202.
    const auto archive = OpenAt(dir.path / "archive.db");
    std::vector<Sighted> seen;
    for (uint32_t i = 0; i < 3200; ++i)
        seen.push_back(Seen(GeneratedPatchData(i), "/gen.syx", static_cast<int>(i % 202)));
    archive->Record(seen);
    // Some tagged, for the order by tags.
    for (int64_t id = 1; id <= 3200; id += 7)
        archive->Tag(id, std::vector<std::string>{id % 3 ? "warm" : "Dark"});
    std::string error;
    // The text and where queries are copies of plain, so for each sort and direction the three
    // differ only in their filter.
    for (const ArchiveSort sort : {ArchiveSort::Name, ArchiveSort::Algorithm, ArchiveSort::Tags}) {
        for (const bool descending : {false, true}) {
            ArchiveQuery plain;
            plain.sort = sort;
            plain.descending = descending;
            const std::vector<int64_t> all = archive->FindIds(plain);
            // Guards that the plain search returned the whole generated set, so the comparisons
            // below cover the broad case.
            ASSERT_GT(all.size(), 3000u);
            ArchiveQuery text = plain;
            // A prefix of the Master block's name, which every patch has, so the text search
            // matches them all.
            text.text = "mast";
            ArchiveQuery where = plain;
            where.where = {*ParseWhere("Master:Master Lvl>=0", error)};
            EXPECT_EQ(archive->FindIds(text), all);
            EXPECT_EQ(archive->FindIds(where), all);
            // Offset 100 and limit 7 must cut ids 100 to 106 out of the full list on each of the
            // three paths alike.
            for (ArchiveQuery* q : {&plain, &text, &where}) {
                q->offset = 100;
                q->limit = 7;
                EXPECT_EQ(archive->FindIds(*q), std::vector<int64_t>(all.begin() + 100, all.begin() + 107));
            }
        }
    }
}

// Digit runs compare by value and letters compare without case. When the values are equal, as in
// B1 and B01, the shorter run comes first. A name that is a prefix of another comes first, as
// "Tape" before "Tape 3" and "" before "0".
TEST(ArchiveNaturalOrderTest, NamesSortByTheirNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"A2", "A10", -1},   {"A10", "A100", -1}, {"a2", "A10", -1}, {"A1", "a1", 0},
        {"B1", "B01", -1},   {"B01", "B2", -1},   {"x9y", "x10", -1}, {"Tape 3", "Tape", 1},
        {"", "0", -1},       {"A 2", "A10", -1},  {"A9 b", "A9 a", 1},
    };
    for (const Case& c : cases) {
        const int forward = CompareNatural(c.a, c.b);
        // CompareNatural may return any magnitude, so the result is reduced to -1, 0 or 1 before
        // it is compared with the case's sign.
        EXPECT_EQ((forward > 0) - (forward < 0), c.sign) << c.a << " / " << c.b;
        // The swapped pair must give the opposite sign, so the order stays antisymmetric.
        const int backward = CompareNatural(c.b, c.a);
        EXPECT_EQ((backward > 0) - (backward < 0), -c.sign) << c.b << " / " << c.a;
    }

    // The archive lists them so, in SQL and where it sorts them itself (a --where), both ways.
    ScratchDir dir;
    const auto archive = OpenAt(dir.path / "archive.db");
    std::vector<Sighted> seen;
    // All six share algorithm 3, so only their names decide the order.
    for (const char* name : {"A100", "A10", "a2", "A1", "B01", "B1"}) seen.push_back(Seen(Made(3, name), "/n.syx"));
    archive->Record(seen);
    std::string error;
    ArchiveQuery plain;
    ArchiveQuery where;
    where.where = {*ParseWhere("Master:Master Lvl>=0", error)};
    const std::vector<std::string> ascending{"A1", "a2", "A10", "A100", "B1", "B01"};
    for (ArchiveQuery* q : {&plain, &where}) {
        EXPECT_EQ(Names(*archive, archive->FindIds(*q)), ascending);
        // The descending list is the exact reverse of the ascending one, B01 before B1 included,
        // both in SQL and in the path the where clause takes.
        q->descending = true;
        EXPECT_EQ(Names(*archive, archive->FindIds(*q)),
                  std::vector<std::string>(ascending.rbegin(), ascending.rend()));
    }
}
