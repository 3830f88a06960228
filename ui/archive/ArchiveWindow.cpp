/*
 * Implements the archive window: a tool dialog laid out from a table of controls in dialog units.
 * It searches the archive through ArchiveModel, previews the current row through ArchivePreview,
 * and routes the results table's requests to its own actions. Every filter change schedules a
 * zero-delay search that sets the model's query, shows and later speaks the count, and keeps the
 * previewed patch selected. Each change to the removals undo stack reruns the same search and
 * keeps the selection. The window filters the key events of itself and every child so that its own
 * keys run before any shortcut. Its place is restored once from placeFile and stored each time it
 * hides.
 */
#include "ui/archive/ArchiveWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QKeyEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>

#include "archive/ArchiveExport.h"
#include "archive/Sqlite.h"
#include "midi/PatchFile.h"
#include "midi/VF1MIDI.h"
#include "model/FileIO.h"
#include "model/Report.h"
#include "model/tables/AlgorithmInfo.h"
#include "ui/archive/ArchiveModel.h"
#include "ui/archive/ArchivePreview.h"
#include "ui/archive/ArchiveTexts.h"
#include "ui/archive/ArchiveView.h"
#include "ui/archive/ImportJob.h"
#include "ui/archive/TagDialog.h"
#include "ui/dialogs/SysExFileDialog.h"
#include "ui/widgets/Colours.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/FileDrops.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/Palettes.h"
#include "ui/widgets/StatusLine.h"

namespace {

using Id = ArchiveWindow::ControlId;

// The template size, in dialog units, for which every row of kControls is laid out; resizeEvent
// moves and stretches controls by the difference from it.
constexpr int kWidth = 640;
constexpr int kHeight = 336;
// The smallest the window may be made, in dialog units.
constexpr int kMinWidth = 560;
constexpr int kMinHeight = 280;

// Each row gives id, kind, caption, x, y, width and height in dialog units, plus optional flags.
// Custom rows are built by the factory in SetUpControls, and the kHidden rows start hidden.
constexpr std::array kControls = {
    ControlSpec{Id::kSearchLabel, DialogItemKind::Label, "Search:", 5, 7, 27, 8},
    ControlSpec{Id::kSearchBox, DialogItemKind::Edit, "", 33, 5, 170, 12},
    ControlSpec{Id::kImport, DialogItemKind::MokButton, "Import...", 575, 4, 60, 14},
    ControlSpec{Id::kAlgorithmFilter, DialogItemKind::DropDownList, nullptr, 5, 21, 100, 160},
    ControlSpec{Id::kCategoryFilter, DialogItemKind::DropDownList, nullptr, 108, 21, 62, 160},
    ControlSpec{Id::kBlockFilter, DialogItemKind::DropDownList, nullptr, 173, 21, 85, 160},
    ControlSpec{Id::kTagFilter, DialogItemKind::DropDownList, nullptr, 261, 21, 70, 160},
    ControlSpec{Id::kFavouritesOnly, DialogItemKind::MokCheckBox, "Favourites only", 337, 22, 64, 10},
    ControlSpec{Id::kHiddenToo, DialogItemKind::MokCheckBox, "Hidden and damaged", 405, 22, 84, 10},
    ControlSpec{Id::kResults, DialogItemKind::Custom, nullptr, 5, 37, 317, 281},
    ControlSpec{Id::kDiagram, DialogItemKind::Picture, nullptr, 327, 37, 308, 102},
    ControlSpec{Id::kParameters, DialogItemKind::Custom, nullptr, 327, 142, 308, 104},
    ControlSpec{Id::kHistory, DialogItemKind::ListBox, nullptr, 327, 249, 308, 42},
    ControlSpec{Id::kNoteLabel, DialogItemKind::Label, "Note:", 327, 296, 22, 8},
    ControlSpec{Id::kNote, DialogItemKind::Custom, nullptr, 350, 294, 285, 24},
    ControlSpec{Id::kStatus, DialogItemKind::Custom, nullptr, 5, 322, 317, 9},
    ControlSpec{Id::kImportProgress, DialogItemKind::Custom, nullptr, 327, 322, 240, 10, kHidden},
    ControlSpec{Id::kCancelImport, DialogItemKind::MokButton, "Cancel", 575, 320, 60, 14, kHidden},
};

// How a control follows the window when it is made larger or smaller than its template: the
// results take the width the preview leaves, the parameters and the results the height.
enum Anchor : unsigned { kMoveRight = 1, kMoveDown = 2, kWiden = 4, kLengthen = 8 };
// A control not listed keeps its template place. For example, with the window 100 pixels wider
// than its template, the results gain 100 pixels of width and the diagram moves 100 pixels right,
// while the search box and filters stay put.
constexpr std::pair<int, unsigned> kAnchors[] = {
    {Id::kImport, kMoveRight},
    {Id::kResults, kWiden | kLengthen},
    {Id::kDiagram, kMoveRight},
    {Id::kParameters, kMoveRight | kLengthen},
    {Id::kHistory, kMoveRight | kMoveDown},
    {Id::kNoteLabel, kMoveRight | kMoveDown},
    {Id::kNote, kMoveRight | kMoveDown},
    {Id::kStatus, kMoveDown | kWiden},
    {Id::kImportProgress, kMoveRight | kMoveDown},
    {Id::kCancelImport, kMoveRight | kMoveDown},
};

// The results' columns, in pixels.
// Quiet this long after a search, the results have settled and their count is spoken.
constexpr int kCountSpokenAfterMs = 600;

// One width per column from 0. SetUpControls reads kColumns of them, so this array needs at least
// ArchiveModel::kColumns entries.
constexpr int kColumnWidths[] = {100, 95, 60, 90, 26, 100, 100, 40};

// Entry 0 of each filter list is its "all" entry. QueryNow treats index 0 as no filter and reads
// every other index shifted down by one.
constexpr const char* kAllAlgorithms = "All algorithms";
constexpr const char* kAllCategories = "All categories";
constexpr const char* kAllBlocks = "All blocks";
constexpr const char* kAllTags = "All tags";

} // namespace

// The model is built over the archive this window now owns, and the preview in SetUpControls uses
// that same archive.
ArchiveWindow::ArchiveWindow(std::unique_ptr<Archive> archive_, VF1MIDI& midi_, EditSession& session_, Links links_,
                             QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      archive(std::move(archive_)), midi(midi_), session(session_), links(std::move(links_)),
      model(std::make_unique<ArchiveModel>(*archive)) {
    SetCaption(this, QStringLiteral("  Patch Archive"));
    templateSize = DialogSizeToPixels(kWidth, kHeight);
    // Opens at template size, the size templateSize records for resizeEvent to compare against.
    resize(templateSize);
    setMinimumSize(DialogSizeToPixels(kMinWidth, kMinHeight));
    SetUpControls();
    // Must follow SetUpControls, which sets the filter pointers; Connect and the key filter
    // likewise need every control built.
    SetUpFilters();
    Connect();
    // The count is spoken once the results have settled, not at each key.
    countSpoken.setSingleShot(true);
    countSpoken.setInterval(kCountSpokenAfterMs);
    connect(&countSpoken, &QTimer::timeout, this, [this] { statusLine->Announce(); });
    // A zero-interval single shot: the search runs once the event loop has handled the pending
    // input, so a burst of changes makes one search.
    searchTimer.setSingleShot(true);
    searchTimer.setInterval(0);
    connect(&searchTimer, &QTimer::timeout, this, &ArchiveWindow::Search);
    // Last, because only the children that exist now get the filter.
    TakeKeys();
}

ArchiveWindow::~ArchiveWindow() {
    // An import still running stops after its file; the window's own data goes last.
    importJob.reset();
    removals.clear();
}

// Null for an id that built no control.
QWidget* ArchiveWindow::ControlById(int id) const {
    const auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second;
}

void ArchiveWindow::SetUpControls() {
    // Every Custom kind not named here (the parameters and the note) becomes a plain-text box,
    // read-only only for the parameters, where Tab moves the focus instead of typing a tab.
    controls = BuildControls(this, kControls, [](const ControlSpec& row, QWidget* parent) -> QWidget* {
        switch (row.id) {
        case Id::kResults:
            return new ArchiveView(parent);
        case Id::kImportProgress:
            return new QProgressBar(parent);
        case Id::kStatus:
            return new StatusLine(parent);
        default: {
            auto* text = new QPlainTextEdit(parent);
            text->setTabChangesFocus(true);
            text->setReadOnly(row.id == Id::kParameters);
            return text;
        }
        }
    });
    // Recorded straight after building, at template size; resizeEvent always computes from these
    // rects, never from the controls' current ones.
    for (const auto& [id, widget] : controls) templateRects[id] = widget->geometry();
    results = Control<ArchiveView>(controls, kResults);
    results->setModel(model.get());
    for (int column = 0; column < ArchiveModel::kColumns; ++column)
        results->setColumnWidth(column, kColumnWidths[column]);
    // Results start sorted by name, ascending.
    results->horizontalHeader()->setSortIndicator(ArchiveModel::kName, Qt::AscendingOrder);
    searchBox = Control<QLineEdit>(controls, kSearchBox);
    algorithmFilter = Control<QComboBox>(controls, kAlgorithmFilter);
    categoryFilter = Control<QComboBox>(controls, kCategoryFilter);
    blockFilter = Control<QComboBox>(controls, kBlockFilter);
    tagFilter = Control<QComboBox>(controls, kTagFilter);
    favouritesOnly = Control<MokCheckBox>(controls, kFavouritesOnly);
    hiddenToo = Control<MokCheckBox>(controls, kHiddenToo);
    statusLine = Control<StatusLine>(controls, kStatus);
    statusLine->setWordWrap(false);
    progress = Control<QProgressBar>(controls, kImportProgress);
    // Value and maximum, e.g. "3 / 12 files".
    progress->setFormat(QStringLiteral("%v / %m files"));

    auto* parameters = Control<QPlainTextEdit>(controls, kParameters);
    QFont rows = NamedFont("Lucida Console", 8);
    // The style hint lets font matching fall back to some fixed-pitch face when the named font is
    // missing.
    rows.setStyleHint(QFont::Monospace);
    parameters->setFont(rows);
    // Long parameter lines scroll sideways instead of wrapping.
    parameters->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* history = Control<QListWidget>(controls, kHistory);
    auto* note = Control<QPlainTextEdit>(controls, kNote);
    auto* diagram = Control<QLabel>(controls, kDiagram);
    // The preview works on the same archive and on the widgets just built.
    preview = std::make_unique<ArchivePreview>(*archive, diagram, parameters, history, note);

    // Names for assistive technology; the captions of the lists are their names.
    searchBox->setAccessibleName(QStringLiteral("Search"));
    Control<QLabel>(controls, kSearchLabel)->setBuddy(searchBox);
    searchBox->setClearButtonEnabled(true);
    algorithmFilter->setAccessibleName(QStringLiteral("Algorithm"));
    categoryFilter->setAccessibleName(QStringLiteral("Category"));
    blockFilter->setAccessibleName(QStringLiteral("Block"));
    tagFilter->setAccessibleName(QStringLiteral("Tag"));
    parameters->setAccessibleName(QStringLiteral("Parameters"));
    history->setAccessibleName(QStringLiteral("Versions and sightings"));
    note->setAccessibleName(QStringLiteral("Note"));
    Control<QLabel>(controls, kNoteLabel)->setBuddy(note);
    // The status line's name is its text, so that a screen reader reads what it says; it is
    // announced as a notification (StatusLine).
    progress->setAccessibleName(QStringLiteral("Import"));

    // The unit's colours: red around, the display's lime where patches are shown and typed.
    ApplyDialogColours(this, Colours::Red, Colours::Red);
    for (QWidget* lcd : std::initializer_list<QWidget*>{searchBox, algorithmFilter, categoryFilter, blockFilter,
                                                        tagFilter, parameters, history, note, progress})
        ApplyLcdColours(lcd);
    for (MokCheckBox* box : {favouritesOnly, hiddenToo})
        box->SetColours(Colours::Red, Colours::Red, Colours::DarkGreen, Qt::black);
    // No default button: Enter in the search box goes to the results.
    for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Run after every caption has been set, so the labels are sized to their final text.
    FitLabels(this);
}

void ArchiveWindow::SetUpFilters() {
    algorithmFilter->addItem(QString::fromLatin1(kAllAlgorithms));
    // The algorithm list follows AlgorithmTable's order, so list row n + 1 maps back through
    // AlgorithmAtRow(n) in QueryNow; the categories likewise map row i + 1 to category i.
    for (const AlgorithmInfo& row : AlgorithmTable()) algorithmFilter->addItem(QString::fromLatin1(row.longName));
    categoryFilter->addItem(QString::fromLatin1(kAllCategories));
    for (int category = 0; category < kCategoryCount; ++category)
        categoryFilter->addItem(QString::fromLatin1(CategoryName(category)));
    // Blocks and tags come from what the archive holds, so they are refilled each time the window
    // is shown, not only here.
    FillChoices();
}

void ArchiveWindow::FillChoices() {
    // The choice is kept by its text, not its index. If the text is gone, or "all" was chosen,
    // findText gives -1 and the list falls back to entry 0. The signals are blocked, so refilling
    // starts no search.
    auto fill = [](QComboBox* list, const char* all, const std::vector<std::string>& names) {
        const QString chosen = list->currentIndex() > 0 ? list->currentText() : QString();
        const QSignalBlocker quiet(list);
        list->clear();
        list->addItem(QString::fromLatin1(all));
        for (const std::string& name : names) list->addItem(QString::fromStdString(name));
        list->setCurrentIndex(std::max(0, list->findText(chosen)));
    };
    // Each list's names are fetched before the list is cleared, so a failing query leaves that
    // list as it was; the error goes to the status line.
    try {
        fill(blockFilter, kAllBlocks, archive->AllBlocks());
        fill(tagFilter, kAllTags, archive->AllTags());
    } catch (const ArchiveError& e) {
        SetStatus(QString::fromUtf8(e.what()));
    }
}

void ArchiveWindow::Connect() {
    // Text, lists and check boxes all go through ScheduleSearch, so mixed changes still make one
    // search.
    connect(searchBox, &QLineEdit::textChanged, this, &ArchiveWindow::ScheduleSearch);
    connect(searchBox, &QLineEdit::returnPressed, this, &ArchiveWindow::FocusResults);
    for (QComboBox* list : {algorithmFilter, categoryFilter, blockFilter, tagFilter})
        connect(list, &QComboBox::currentIndexChanged, this, &ArchiveWindow::ScheduleSearch);
    for (MokCheckBox* box : {favouritesOnly, hiddenToo})
        connect(box, &QAbstractButton::clicked, this, &ArchiveWindow::ScheduleSearch);

    connect(results, &ArchiveView::openRequested, this, &ArchiveWindow::OpenSelected);
    connect(results, &QAbstractItemView::doubleClicked, this, &ArchiveWindow::OpenSelected);
    connect(results, &ArchiveView::auditionRequested, this, &ArchiveWindow::AuditionSelected);
    connect(results, &ArchiveView::favouriteRequested, this, &ArchiveWindow::ToggleFavourite);
    connect(results, &ArchiveView::tagRequested, this, &ArchiveWindow::TagSelected);
    connect(results, &ArchiveView::hideRequested, this, &ArchiveWindow::ToggleHidden);
    connect(results, &ArchiveView::similarRequested, this, &ArchiveWindow::ShowSimilar);
    connect(results, &ArchiveView::removeRequested, this, &ArchiveWindow::RemoveSelected);
    connect(results, &ArchiveView::menuRequested, this, &ArchiveWindow::ShowMenu);
    // Both a new current row and a model reset update the preview; after a reset the current index
    // can be invalid, and the preview then empties.
    connect(results->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ArchiveWindow::OnCurrentRowChanged);
    connect(model.get(), &QAbstractItemModel::modelReset, this, &ArchiveWindow::OnCurrentRowChanged);
    // The images are built when a drag starts, from the selection at that moment.
    results->SetDragImages([this] { return SelectedImages(); });
    connect(model.get(), &ArchiveModel::failed, this, [this](const QString& message) { SetStatus(message); });
    connect(preview.get(), &ArchivePreview::failed, this, [this](const QString& message) { SetStatus(message); });
    connect(preview.get(), &ArchivePreview::versionPicked, this, &ArchiveWindow::SelectPatch);

    auto* importMenu = new QMenu(this);
    // The shortcut is shown on the menu item; the key itself is run through RunKey's table.
    importMenu->addAction(QStringLiteral("Files..."), this, [this] { ImportChosen(false); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    importMenu->addAction(QStringLiteral("A folder..."), this, [this] { ImportChosen(true); });
    Control<QPushButton>(controls, kImport)->setMenu(importMenu);
    connect(Control<QPushButton>(controls, kCancelImport), &QPushButton::clicked, this,
            &ArchiveWindow::CancelImport);
    AcceptFileDrops(this, [this](const QStringList& paths) { Import(paths); });

    // Each removal, undo or redo moves the stack's index, and each move reruns the search.
    connect(&removals, &QUndoStack::indexChanged, this, [this] { Refresh(); });
}

// The window's own keys. It stands above the main window as a tool window, whose shortcuts stay
// live while it is active: the same keys as shortcuts of both would cancel each other out, and a
// drop-down list would take a Ctrl key for its search by typing. So each control of the window
// hands its keys to the window before any shortcut or the control sees them; only a text box
// keeps its own undo and redo.
bool ArchiveWindow::RunKey(const QKeyEvent* event, QObject* receiver, bool run) {
    // Keypad is masked so the same combination counts whether or not it comes from the keypad.
    const QKeyCombination keys(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
    struct Key {
        QKeyCombination keys;
        void (ArchiveWindow::*action)();
        bool textHasIt; // a text box's own key
    };
    static const Key table[] = {
        {Qt::CTRL | Qt::Key_F, &ArchiveWindow::FocusSearch, false},
        {Qt::CTRL | Qt::Key_I, &ArchiveWindow::ImportFiles, false},
        {Qt::CTRL | Qt::Key_Z, &ArchiveWindow::UndoRemoval, true},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, &ArchiveWindow::RedoRemoval, true},
        {Qt::CTRL | Qt::Key_Y, &ArchiveWindow::RedoRemoval, true},
        {Qt::CTRL | Qt::Key_E, &ArchiveWindow::ExportToBank, false},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_E, &ArchiveWindow::ExportToFiles, false},
    };
    // The receiver is the object the filter watched. The search box, the note and the read-only
    // parameter box all count as text, so each keeps Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z for its own
    // undo and redo.
    const bool text = qobject_cast<QLineEdit*>(receiver) != nullptr || qobject_cast<QPlainTextEdit*>(receiver) != nullptr;
    for (const Key& key : table) {
        if (key.keys != keys || (key.textHasIt && text)) continue;
        // On ShortcutOverride, run is false: claiming the key stops any shortcut from taking it,
        // and Qt then delivers it as a KeyPress, which runs the action once.
        if (run) (this->*key.action)();
        return true;
    }
    return false;
}

void ArchiveWindow::TakeKeys() {
    // The window watches itself as well as each child, so keys with the focus on no child are
    // taken too.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

void ArchiveWindow::FocusResults() {
    // The results take the keys, their first row selected when none is, so that Enter again opens it.
    results->setFocus(Qt::OtherFocusReason);
    // SelectRow makes row 0 current, which also moves the preview to it.
    if (results->SelectedRows().empty() && model->Count() > 0) SelectRow(0);
}

bool ArchiveWindow::eventFilter(QObject* watched, QEvent* event) {
    // Down from the search box goes on to the results, as Enter does: the search box has no line below.
    if (watched == searchBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->keyCombination() == QKeyCombination(Qt::Key_Down)) {
        FocusResults();
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepted and stopped here, so neither the control nor a shortcut also acts on a key from
        // the table.
        if (RunKey(key, watched, event->type() == QEvent::KeyPress)) {
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ArchiveWindow::FocusSearch() {
    searchBox->setFocus(Qt::ShortcutFocusReason);
    searchBox->selectAll();
}

// ---- Showing

void ArchiveWindow::ShowFor(QWidget* owner) {
    // setParent hides a widget and resets its place, so both are saved before and put back after;
    // passing windowFlags keeps it a tool window.
    if (owner && parentWidget() != owner) {
        // Above the window it belongs to now; where it stood stays.
        const QRect place = geometry();
        const bool shown = isVisible();
        setParent(owner, windowFlags());
        // Before the first restore there is no place worth keeping; RestorePlace below sets it.
        if (placeRestored) setGeometry(place);
        if (shown) show();
    }
    // Restored once per window; later showings leave it where the user put it.
    if (!placeRestored) {
        RestorePlace(owner);
        placeRestored = true;
    }
    // Reset so that painted is emitted after this showing's first paint.
    paintReported = false;
    FillChoices();
    // Run at once, not scheduled, so the results are current when the window appears.
    Search();
    show();
    raise();
    activateWindow();
    searchBox->setFocus(Qt::OtherFocusReason);
    searchBox->selectAll();
}

void ArchiveWindow::RestorePlace(QWidget* owner) {
    std::vector<uint8_t> bytes;
    // Expects four numbers, as StorePlace writes them. For example, "120 80 960 504\n" splits into
    // four parts, and trimming drops the newline from the last.
    if (!placeFile.empty() && ReadFileQuietly(placeFile, 64, bytes) == 0) {
        const QStringList numbers = QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<qsizetype>(bytes.size()))
                                        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::array<int, 4> n{};
        bool good = numbers.size() == 4;
        // Stops at the first part that is not a number; good then stays false and the stored place
        // is ignored.
        for (int i = 0; good && i < 4; ++i) n[static_cast<size_t>(i)] = numbers[i].trimmed().toInt(&good);
        const QRect place(n[0], n[1], n[2], n[3]);
        // Only a place some screen still shows.
        const QScreen* screen = good ? QGuiApplication::screenAt(place.center()) : nullptr;
        // A place whose centre no screen shows, or one smaller than the minimum size, is ignored
        // in favour of centring.
        if (screen && place.width() >= minimumWidth() && place.height() >= minimumHeight()) {
            setGeometry(place);
            return;
        }
    }
    // Over the window it belongs to, on the screen that shows it, whole where the screen allows.
    const QWidget* over = owner ? owner->window() : nullptr;
    const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect room = screen->availableGeometry();
    // The larger of frame and client size in each direction.
    QRect place(QPoint(), frameGeometry().size().expandedTo(size()));
    place.moveCenter(over ? over->frameGeometry().center() : room.center());
    // Clamped into the available area. For example, with the room spanning x 0 to 1919, a width of
    // 700 and a left edge of 1500, the left becomes min(1500, 1220) = 1220. A window wider than
    // the room is pinned to its left edge.
    place.moveLeft(std::max(room.left(), std::min(place.left(), room.right() - place.width() + 1)));
    place.moveTop(std::max(room.top(), std::min(place.top(), room.bottom() - place.height() + 1)));
    move(place.topLeft());
}

void ArchiveWindow::StorePlace() {
    // Nothing is written until a place has been restored, so a window never shown does not
    // overwrite the stored place.
    if (placeFile.empty() || !placeRestored) return;
    const QRect place = geometry();
    // The same four numbers, space-separated, that RestorePlace parses.
    const std::string text = Format("%d %d %d %d\n", place.x(), place.y(), place.width(), place.height());
    // A place not kept is no loss worth a message.
    WriteFileSafely(placeFile, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void ArchiveWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Can be negative: the minimum size is below the template, so shrinking narrows the results
    // and moves the preview left.
    const int dx = width() - templateSize.width();
    const int dy = height() - templateSize.height();
    for (const auto& [id, anchor] : kAnchors) {
        // at() requires each id in kAnchors to be one of the controls built from kControls.
        QRect rect = templateRects.at(id);
        if (anchor & kMoveRight) rect.translate(dx, 0);
        if (anchor & kMoveDown) rect.translate(0, dy);
        if (anchor & kWiden) rect.setWidth(rect.width() + dx);
        if (anchor & kLengthen) rect.setHeight(rect.height() + dy);
        controls.at(id)->setGeometry(rect);
    }
}

void ArchiveWindow::hideEvent(QHideEvent* event) {
    // Each hide, whether from closing or otherwise, writes a pending note and keeps the window's
    // place.
    preview->StoreNote();
    StorePlace();
    QDialog::hideEvent(event);
}

void ArchiveWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // painted is emitted once per showing; ShowFor resets the flag.
    if (paintReported) return;
    paintReported = true;
    // Once the whole frame, the results included, has been drawn.
    QTimer::singleShot(0, this, &ArchiveWindow::painted);
}

void ArchiveWindow::reject() {
    // When EndAudition reports that it ended an audition, Escape stops there and the window stays
    // open; only the next Escape closes it.
    if (EndAudition()) return;
    QDialog::reject();
}

// ---- Searching

void ArchiveWindow::ScheduleSearch() {
    // Keys typed faster than a search runs make one search.
    searchTimer.start();
}

ArchiveQuery ArchiveWindow::QueryNow() const {
    ArchiveQuery query;
    query.text = searchBox->text().toStdString();
    // The list entries are shifted by one for the "all" entry: algorithm row n + 1 is
    // AlgorithmAtRow(n), category row i + 1 is category i.
    if (algorithmFilter->currentIndex() > 0) query.algorithm = AlgorithmAtRow(algorithmFilter->currentIndex() - 1);
    if (categoryFilter->currentIndex() > 0) query.category = categoryFilter->currentIndex() - 1;
    if (blockFilter->currentIndex() > 0) query.blocks = {blockFilter->currentText().toStdString()};
    if (tagFilter->currentIndex() > 0) query.tags = {tagFilter->currentText().toStdString()};
    query.favourites = favouritesOnly->GetCheck() != 0;
    // One box asks for both hidden and damaged patches.
    query.hidden = query.damaged = hiddenToo->GetCheck() != 0;
    return query;
}

void ArchiveWindow::Search() {
    searchTimer.stop();
    // Read before SetQuery, because a model reset runs OnCurrentRowChanged and can empty the
    // preview.
    const std::optional<int64_t> current = preview->Shown();
    if (model->SetQuery(QueryNow())) ShowCount();
    // The patch shown stays selected while the search still finds it; else the preview empties.
    if (current && model->RowOf(*current) >= 0) SelectPatch(*current);
}

void ArchiveWindow::Refresh() {
    // The same search in the same order, with the selection kept where its patches are still shown.
    const std::vector<int64_t> selected = SelectedIds();
    const std::optional<int64_t> current = preview->Shown();
    if (model->Rerun()) ShowCount();
    const std::unordered_set<int64_t> wanted(selected.begin(), selected.end());
    QItemSelection keep;
    // With nothing selected, the scan is skipped.
    for (int row = 0; row < model->Count() && !wanted.empty(); ++row)
        if (wanted.count(model->IdAt(row))) keep.select(model->index(row, 0), model->index(row, ArchiveModel::kColumns - 1));
    // SelectPatch clears the selection, so it must come before the kept rows are added back with
    // Select; in the other order, only the current row would stay selected.
    if (current) SelectPatch(*current);
    results->selectionModel()->select(keep, QItemSelectionModel::Select);
}

void ArchiveWindow::ShowCount() {
    // Restarted at each count, so a quick series of searches speaks only the last count.
    countSpoken.start();
    // When the model holds a similarity search, row 0 is the patch most alike, and the status
    // names it.
    if (const auto alike = model->SimilarTo()) {
        const ArchiveRow* first = model->RowAt(0);
        SetStatus(QStringLiteral("%1 of the same algorithm, the most alike to %2 first")
                      .arg(Patches(static_cast<size_t>(model->Count())),
                           first ? Quoted(first->name) : QStringLiteral("it")));
        return;
    }
    SetStatus(Patches(static_cast<size_t>(model->Count())));
}

void ArchiveWindow::SetStatus(const QString& text, const QString& details) {
    // Kept for StatusText.
    status = text;
    statusLine->setText(text);
    statusLine->setToolTip(details);
}

QString ArchiveWindow::StatusText() const {
    return status;
}

void ArchiveWindow::SelectPatch(int64_t id) {
    const int row = model->RowOf(id);
    if (row < 0) {
        // Not among the results (a version, say): previewed all the same.
        results->selectionModel()->clearSelection();
        preview->Show(id);
        return;
    }
    SelectRow(row);
}

void ArchiveWindow::SelectRow(int row) {
    const QModelIndex index = model->index(row, 0);
    // Setting the current index fires currentRowChanged, which moves the preview to this row.
    results->selectionModel()->setCurrentIndex(index,
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    results->scrollTo(index);
}

std::vector<int64_t> ArchiveWindow::SelectedIds() const {
    std::vector<int64_t> ids;
    // Rows come in the order the table shows them, each mapped to its patch id.
    for (const int row : results->SelectedRows()) ids.push_back(model->IdAt(row));
    return ids;
}

void ArchiveWindow::OnCurrentRowChanged() {
    const QModelIndex current = results->currentIndex();
    // An invalid current index, as with empty results or after a reset, empties the preview.
    preview->Show(current.isValid() ? std::optional(model->IdAt(current.row())) : std::nullopt);
}
