#pragma once
// The archive window's results: the ids a query finds, in its order, and the rows of those the
// view shows, fetched from the archive a page at a time when the view first asks for one, so that
// 100,000 patches scroll freely. A click on a column's header asks the archive again in that
// order. "Similar" puts the patches most alike to one first, until the next query.

#include <QAbstractTableModel>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/Archive.h"

class ArchiveModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { kName, kAlgorithm, kCategory, kTags, kFavourite, kFirstSeen, kLastSeen, kSightings, kColumns };
    static constexpr int kIdRole = Qt::UserRole;
    // Rows fetched together, and how many such pages are kept.
    static constexpr int kPageSize = 100;
    static constexpr size_t kPagesKept = 40;

    explicit ArchiveModel(Archive& archive, QObject* parent = nullptr);

    // Runs the query in the model's order (the column clicked last) and shows what it finds. False
    // (with the message given to failed) when the archive could not answer.
    bool SetQuery(const ArchiveQuery& query);
    // The same query again, after the archive changed (an import, a removal, the user's data).
    bool Rerun();
    // The patches alike to id, id first and the rest most alike first; false when id is no patch.
    bool ShowSimilar(int64_t id);
    std::optional<int64_t> SimilarTo() const { return similarTo; }
    // How alike a shown patch is to the one Similar was asked for, in percent.
    std::optional<double> Likeness(int64_t id) const;
    // Forgets the rows fetched, so that they are read again as they are shown.
    void Forget();

    int Count() const { return static_cast<int>(ids.size()); }
    int64_t IdAt(int row) const;
    int RowOf(int64_t id) const; // -1 when it is not shown
    const ArchiveRow* RowAt(int row) const;
    // What assistive technology reads for a row, in its name's cell: "name, algorithm, category,
    // tags"; the cells of the algorithm, category and tags then say nothing more.
    QString RowText(int row) const;
    ArchiveSort Sort() const { return sortBy; }
    bool Descending() const { return descending; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Rows can be dragged out (into a bank, onto the editor's patch list).
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    static ArchiveSort SortOf(int column);
    static int ColumnOf(ArchiveSort sort);

  signals:
    // The archive could not answer (its words).
    void failed(const QString& message);

  private:
    using Page = std::vector<std::optional<ArchiveRow>>;
    const Page* Fetch(int page) const;
    void Show(std::vector<int64_t> found);

    Archive& archive;
    ArchiveQuery query;
    ArchiveSort sortBy = ArchiveSort::Name;
    bool descending = false;
    std::vector<int64_t> ids;
    std::optional<int64_t> similarTo;
    std::unordered_map<int64_t, double> likeness;
    mutable std::unordered_map<int, Page> pages;
    mutable std::deque<int> pageOrder; // oldest first
};
