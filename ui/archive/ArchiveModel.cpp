/*
 * Serves a query's results to a Qt view. SetQuery and ShowSimilar ask the archive for an ordered
 * list of ids, and Show swaps them in with a model reset that also drops every cached page. data
 * and the other view calls reach rows through RowAt, which fetches the page of kPageSize rows
 * holding the asked row in one archive call and keeps up to kPagesKept pages, dropping the one
 * fetched longest ago first. sort records the clicked column's order and runs the stored query
 * again. Archive errors reach the window through the failed signal rather than leaving the model.
 */
#include "ui/archive/ArchiveModel.h"

#include <QDateTime>

#include <algorithm>

#include "archive/Sqlite.h"
#include "model/tables/AlgorithmInfo.h"
#include "ui/archive/ArchivePictures.h"

namespace {

// The columns: their headers and the orders they sort by.
struct ColumnRow {
    ArchiveModel::Column column;
    const char* header;
    ArchiveSort sort;
};
// The entries follow the Column enum's order, because headerData indexes this table by section
// directly; SortOf and ColumnOf search it in either direction, e.g. kTags gives ArchiveSort::Tags
// and ArchiveSort::Tags gives kTags.
constexpr ColumnRow kColumnTable[] = {
    {ArchiveModel::kName, "Name", ArchiveSort::Name},
    {ArchiveModel::kAlgorithm, "Algorithm", ArchiveSort::Algorithm},
    {ArchiveModel::kCategory, "Category", ArchiveSort::Category},
    {ArchiveModel::kTags, "Tags", ArchiveSort::Tags},
    {ArchiveModel::kFavourite, "Fav", ArchiveSort::Favourite},
    {ArchiveModel::kFirstSeen, "First seen", ArchiveSort::FirstSeen},
    {ArchiveModel::kLastSeen, "Last seen", ArchiveSort::LastSeen},
    {ArchiveModel::kSightings, "Seen", ArchiveSort::Sightings},
};

// Seconds since the epoch, shown in local time to the minute.
QString When(int64_t at) {
    return QDateTime::fromSecsSinceEpoch(at).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

// Empty when the row has no tags.
QString Tags(const ArchiveRow& row) {
    QStringList tags;
    for (const std::string& tag : row.tags) tags << QString::fromStdString(tag);
    return tags.join(QStringLiteral(", "));
}

} // namespace

ArchiveModel::ArchiveModel(Archive& archive_, QObject* parent) : QAbstractTableModel(parent), archive(archive_) {}

// A column missing from the table, such as kColumns, sorts by name.
ArchiveSort ArchiveModel::SortOf(int column) {
    for (const ColumnRow& row : kColumnTable)
        if (row.column == column) return row.sort;
    return ArchiveSort::Name;
}

// An order missing from the table maps to the name column.
int ArchiveModel::ColumnOf(ArchiveSort sort) {
    for (const ColumnRow& row : kColumnTable)
        if (row.sort == sort) return row.column;
    return kName;
}

// The reset makes views drop every row, and the cached pages are keyed by position in the old ids,
// so they must go at the same time.
void ArchiveModel::Show(std::vector<int64_t> found) {
    beginResetModel();
    ids = std::move(found);
    pages.clear();
    pageOrder.clear();
    endResetModel();
}

// The model's own column and direction replace the query's, and paging is cleared so the archive
// returns every matching id at once. Any similar listing ends here, which is also how sorting
// leaves one. On an archive error the view is emptied before failed is emitted.
bool ArchiveModel::SetQuery(const ArchiveQuery& asked) {
    query = asked;
    query.sort = sortBy;
    query.descending = descending;
    query.offset = 0;
    query.limit.reset();
    similarTo.reset();
    likeness.clear();
    try {
        Show(archive.FindIds(query));
        return true;
    } catch (const ArchiveError& e) {
        Show({});
        emit failed(QString::fromUtf8(e.what()));
        return false;
    }
}

// A similar listing is rebuilt around the same patch; when that patch is gone or the archive
// fails, the stored query runs instead.
bool ArchiveModel::Rerun() {
    if (!similarTo) return SetQuery(query);
    const int64_t id = *similarTo;
    return ShowSimilar(id) || SetQuery(query);
}

// id comes first at 100 percent, then each patch Similar returns, in its order, with its percent.
// When id is no patch or the archive fails, the shown ids and likeness are left as they were.
bool ArchiveModel::ShowSimilar(int64_t id) {
    try {
        const auto alike = archive.Similar(id, 0);
        if (!alike) return false;
        std::vector<int64_t> found{id};
        likeness.clear();
        likeness[id] = 100;
        for (const SimilarPatch& patch : *alike) {
            found.push_back(patch.id);
            likeness[patch.id] = patch.percent;
        }
        similarTo = id;
        Show(std::move(found));
        return true;
    } catch (const ArchiveError& e) {
        emit failed(QString::fromUtf8(e.what()));
        return false;
    }
}

// No value when no similar listing is shown or id is not part of it.
std::optional<double> ArchiveModel::Likeness(int64_t id) const {
    const auto found = likeness.find(id);
    if (found == likeness.end()) return std::nullopt;
    return found->second;
}

void ArchiveModel::Forget() {
    pages.clear();
    pageOrder.clear();
    // The change spans the whole table, so views ask again for every shown cell, which refetches
    // pages through RowAt.
    if (!ids.empty()) emit dataChanged(index(0, 0), index(Count() - 1, kColumns - 1));
}

int64_t ArchiveModel::IdAt(int row) const {
    // 0 for a row outside the shown ids.
    return row >= 0 && row < Count() ? ids[static_cast<size_t>(row)] : 0;
}

int ArchiveModel::RowOf(int64_t id) const {
    const auto found = std::find(ids.begin(), ids.end(), id);
    return found == ids.end() ? -1 : static_cast<int>(found - ids.begin());
}

const ArchiveModel::Page* ArchiveModel::Fetch(int page) const {
    if (const auto known = pages.find(page); known != pages.end()) return &known->second;
    // Example: page 3 covers ids[300..399]; with 250 ids, page 2 covers ids[200..249], only 50
    // rows.
    const size_t first = static_cast<size_t>(page) * kPageSize;
    const size_t last = std::min(ids.size(), first + kPageSize);
    const std::span<const int64_t> wanted(ids.data() + first, last - first);
    Page rows(wanted.size());
    try {
        // A patch removed meanwhile (by the tool, say) has no row: its place stays empty.
        for (ArchiveRow& row : archive.Rows(wanted)) {
            const auto at = std::find(wanted.begin(), wanted.end(), row.id);
            // Rows are placed by matching their id, so the archive's answer need not come back in
            // the asked order.
            if (at != wanted.end()) rows[static_cast<size_t>(at - wanted.begin())] = std::move(row);
        }
    } catch (const ArchiveError&) {
        // Shown empty; the next query says what is wrong.
    }
    // With kPagesKept pages already cached, the one fetched longest ago goes before the new one is
    // added.
    if (pageOrder.size() >= kPagesKept) {
        pages.erase(pageOrder.front());
        pageOrder.pop_front();
    }
    pageOrder.push_back(page);
    return &pages.emplace(page, std::move(rows)).first->second;
}

const ArchiveRow* ArchiveModel::RowAt(int row) const {
    if (row < 0 || row >= Count()) return nullptr;
    // The quotient picks the page and the remainder the slot in it: row 257 is slot 57 of page 2.
    const Page* page = Fetch(row / kPageSize);
    const auto& found = (*page)[static_cast<size_t>(row % kPageSize)];
    // Null for a patch the archive did not return.
    return found ? &*found : nullptr;
}

QString ArchiveModel::RowText(int row) const {
    const ArchiveRow* r = RowAt(row);
    if (r == nullptr) return {};
    QStringList parts{QString::fromStdString(r->name), QString::fromStdString(r->algorithmName),
                      QString::fromLatin1(CategoryName(r->category))};
    if (!r->tags.empty()) parts << Tags(*r);
    return parts.join(QStringLiteral(", "));
}

int ArchiveModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int ArchiveModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ArchiveModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Answered before RowAt, so asking for an id never fetches the row's page.
    if (role == kIdRole) return QVariant::fromValue<qlonglong>(IdAt(index.row()));
    const ArchiveRow* row = RowAt(index.row());
    if (row == nullptr) return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case kName:
            return QString::fromStdString(row->name);
        case kAlgorithm:
            return QString::fromStdString(row->algorithmName);
        case kCategory:
            return QString::fromLatin1(CategoryName(row->category));
        case kTags:
            return Tags(*row);
        case kFirstSeen:
            return When(row->firstSeen);
        case kLastSeen:
            return When(row->lastSeen);
        case kSightings:
            return row->sightings;
        default:
            return {};
        }
    case Qt::DecorationRole:
        if (column == kFavourite && row->favourite) return FavouritePicture();
        // A damaged patch shows the damaged mark even when it is also hidden.
        if (column == kName && (row->damaged || row->hidden)) return row->damaged ? DamagedPicture() : HiddenPicture();
        return {};
    case Qt::AccessibleTextRole:
        if (column == kName) {
            QString text = RowText(index.row());
            if (row->damaged) text += QStringLiteral(", damaged");
            if (row->hidden) text += QStringLiteral(", hidden");
            return text;
        }
        // The picture shows the favourite; a screen reader speaks it.
        if (column == kFavourite) return row->favourite ? QStringLiteral("favourite") : QStringLiteral("not favourite");
        // A screen reader reads a row cell after cell: the name's cell has said these already.
        // (A blank, as an empty text would make Qt fall back to the shown one.)
        if (column == kAlgorithm || column == kCategory || column == kTags) return QStringLiteral(" ");
        // The remaining columns speak the text they show.
        return data(index, Qt::DisplayRole).toString();
    case Qt::ToolTipRole:
        // The likeness comes before the damage note, so a damaged patch in a similar listing shows
        // its percent; 87.4 reads "87 % of the parameters alike".
        if (const auto alike = Likeness(row->id); alike && column == kName)
            return QStringLiteral("%1 % of the parameters alike").arg(*alike, 0, 'f', 0);
        if (row->damaged && column == kName) return QStringLiteral("Damaged: a checksum was wrong where it was found");
        return {};
    case Qt::TextAlignmentRole:
        return column == kSightings ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags ArchiveModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid()) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QVariant ArchiveModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
    // Relies on the table's entries standing in the order of the Column enum.
    if (role == Qt::DisplayRole) return QString::fromLatin1(kColumnTable[section].header);
    if (role == Qt::AccessibleTextRole && section == kFavourite) return QStringLiteral("Favourite");
    if (role == Qt::AccessibleTextRole && section == kSightings) return QStringLiteral("Sightings");
    return {};
}

void ArchiveModel::sort(int column, Qt::SortOrder order) {
    sortBy = SortOf(column);
    descending = order == Qt::DescendingOrder;
    // The stored query runs again with the new order, which also ends a similar listing.
    SetQuery(query);
}
