// Likeness: patches of the same algorithm ranked by how many of their parameters hold the same
// value, and groups of the same sound under different names.

#include <algorithm>
#include <map>

#include "archive/Archive.h"
#include "archive/ArchiveCommon.h"
#include "archive/Sqlite.h"

// Ranks every undamaged, built patch of the same algorithm by the share of this patch's parameters
// it holds at the same value: nullopt for an id the archive doesn't hold, an empty list for a
// patch that builds no algorithm or has no parameters.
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
    // Unpacked before Reset, while the view into the row is still valid.
    const std::vector<int> targetValues = UnpackValues(target.BlobView(2));
    target.Reset();
    std::vector<SimilarPatch> similar;
    if (!built) return similar;
    const std::vector<ArchiveParam>& params = LayoutOf(targetLayout)->params;
    if (params.empty()) return similar;

    // For each other layout of the algorithm: where each of the first patch's parameters lies in it
    // (the same block, name, type and place in the stream), or -1.
    std::map<int64_t, std::vector<int>> places;
    // Built once per layout and kept in places; the references handed out stay valid as later
    // layouts are added, since map entries don't move.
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
    // The target's parameter count is the whole, so a parameter the other layout lacks counts as
    // different: 30 of 40 alike gives 75.0.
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
                // A target parameter takes three stored values in a row, and all three must match.
                const int width = params[i].target ? 3 : 1;
                // A place beyond either value list counts as different rather than being read.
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
            // The small allowance keeps a score equal to minPercent, reached by a different sum of
            // doubles, from being dropped by rounding.
            if (percent + 1e-9 >= minPercent) similar.push_back({candidates.Int(0), percent});
        }
    } catch (...) {
        // Reset before rethrowing, so the prepared statement can be stepped again by the next
        // call.
        candidates.Reset();
        throw;
    }
    candidates.Reset();
    // Highest share first; equal shares in id order.
    std::stable_sort(similar.begin(), similar.end(), [](const SimilarPatch& a, const SimilarPatch& b) {
        return a.percent != b.percent ? a.percent > b.percent : a.id < b.id;
    });
    return similar;
}

// Groups of undamaged patches that share a sound hash and whose bytes, with the name zeroed, are
// identical; each group holds at least two ids, in the query's name order.
std::vector<std::vector<int64_t>> Archive::Dupes() {
    Statement& s =
        db->Prepare("SELECT p.sound, p.id, d.data FROM patch p JOIN patch_data d ON d.id = p.id "
                    "WHERE p.damaged = 0 AND p.sound IN "
                    "(SELECT sound FROM patch WHERE damaged = 0 GROUP BY sound HAVING count(*) > 1) "
                    "ORDER BY p.sound, p.name COLLATE NATURAL_ORDER, p.id");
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
        // Rows come ordered by sound, so a change of sound closes the previous hash's groups.
        if (current && *current != s.Int(0)) flush();
        current = s.Int(0);
        std::vector<uint8_t> nameless = s.Blob(2);
        // The name bytes are zeroed only when the data reaches past them; shorter data is compared
        // whole.
        if (nameless.size() >= static_cast<size_t>(kNameEnd))
            std::fill(nameless.begin() + kNameOffset, nameless.begin() + kNameEnd, 0);
        bySound[nameless].push_back(s.Int(1));
    }
    s.Reset();
    // The last sound's groups are closed after the loop.
    flush();
    return groups;
}
