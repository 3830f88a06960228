#include "app/VF1App.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTimer>
#include <QUndoStack>
#include <QWindow>

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

#if defined(QUELLIN_HAVE_XCB) && QT_CONFIG(xcb)
#include <QGuiApplication>
#include <xcb/xcb.h>
#define QUELLIN_X11 1
#endif

#include "app/ArchiveLink.h"
#include "archive/Archive.h"
#include "controllers/ControllerSetup.h"
#include "midi/PatchFile.h"
#include "midi/RealTimeLink.h"
#include "midi/UnitLink.h"
#include "midi/VF1MIDI.h"
#include "midi/VF1Settings.h"
#include "midi/drivers/MidiSystem.h"
#include "model/VF1ValueType.h"
#include "session/EditSession.h"
#include "ui/dialogs/DialogTransfers.h"
#include "ui/dialogs/FileFailures.h"
#include "ui/dialogs/VF1MessageBox.h"
#include "ui/editor/BankManagerLink.h"
#include "ui/editor/ControllerMapper.h"
#include "ui/editor/PatchSession.h"
#include "ui/editor/VF1PatchListCtrl.h"
#include "ui/editor/VF1main.h"
#include "ui/librarian/VF1BankDlg.h"
#include "ui/widgets/DialogTemplate.h"
#include "ui/widgets/FileDrops.h"
#include "ui/widgets/PatchDrag.h"
#include "ui/widgets/PixelArt.h"

namespace {

// The files named at start open at the latest this long after the window was shown.
constexpr int kStartFilesLatestMs = 500;

// The main window's view of the bank manager; it lives as long as the manager.
class BankManagerAdapter : public QObject, public BankManagerLink {
  public:
    explicit BankManagerAdapter(VF1BankDlg& manager_) : QObject(&manager_), manager(manager_) {}

    bool HasUnsavedChanges() const override { return manager.HasUnsavedChanges(); }
    void ShowManager() override { manager.ShowManager(); }
    void HideManager() override { manager.HideManager(); }
    void RaiseManager() override { manager.RaiseManager(); }
    void PutEditedPatch(const PatchImage& image) override { manager.PutEditedPatch(image); }
    void StepPatch(SlotStep step) override { manager.StepPatch(step); }

  private:
    VF1BankDlg& manager;
};

#ifdef QUELLIN_X11
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}
#endif

} // namespace

void VF1App::UntitleClientLeader(QWidget& window) {
#ifdef QUELLIN_X11
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t leaderAtom = Atom(connection, "WM_CLIENT_LEADER");
    if (leaderAtom == XCB_ATOM_NONE) return;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), leaderAtom, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t leader = XCB_WINDOW_NONE;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&leader, xcb_get_property_value(reply), sizeof leader);
    std::free(reply);
    // The program's own windows are never the leader Qt made for them.
    if (leader == XCB_WINDOW_NONE || leader == static_cast<xcb_window_t>(window.winId())) return;
    xcb_delete_property(connection, leader, XCB_ATOM_WM_NAME);
    if (const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME"); netName != XCB_ATOM_NONE)
        xcb_delete_property(connection, leader, netName);
    xcb_flush(connection);
#else
    (void)window;
#endif
}

VF1App::VF1App(int& argc, char** argv) : QApplication(argc, argv), archivePath(DefaultArchivePath()) {
    setApplicationName(QStringLiteral("Quellin"));
    setApplicationVersion(QStringLiteral(QUELLIN_VERSION));
    // Ties the window to the installed desktop entry (its icon and name in the task bar).
    setDesktopFileName(QStringLiteral(QUELLIN_DESKTOP_ID));
    // The window's colours are palettes; one style draws them the same on every desktop.
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InstallFontSubstitutions();
    QIcon icon;
    icon.addPixmap(Picture(Pictures::IconLarge));
    icon.addPixmap(Picture(Pictures::IconSmall));
    setWindowIcon(icon);
    // The program ends with its main window, even while the bank manager is still open.
    setQuitOnLastWindowClosed(false);
    previousHandler = SetMessageHandler(ShowProgramMessage);
    TrackActiveWindows();
}

VF1App::~VF1App() {
    SetMessageHandler(previousHandler);
}

void VF1App::ConnectBankManager(VF1main& window, VF1BankDlg& manager) {
    // The manager belongs to the main window: the desktop keeps it above that window, and the
    // focus comes back to it from its own messages and dialogs, never to the window below.
    manager.winId();
    window.winId();
    manager.windowHandle()->setTransientParent(window.windowHandle());
    manager.SetPatchOpener([&window](const PatchImage& image, int bankNumber, int index) {
        return window.OpenBankPatch(image, bankNumber, index);
    });
    window.SetBankManager(new BankManagerAdapter(manager));
    connect(&manager, &VF1BankDlg::closed, &window, &VF1main::BankManagerClosed);
    // Unsaved banks are kept with the open patches, and offered back after a crash.
    window.KeepBanksInSession([&manager] { return manager.UnsavedBanks(); },
                              [&manager](const KeptBank& kept) { return manager.RestoreBank(kept); });
    for (const int number : {1, 2}) {
        connect(&manager.History().Stack(number), &QUndoStack::indexChanged, &window,
                &VF1main::NoteSessionChange);
        connect(manager.NameBox(number), &QLineEdit::textChanged, &window, &VF1main::NoteSessionChange);
    }
    AcceptFileDrops(window.PatchListView()->viewport(),
                    [&window](const QStringList& paths) { window.OpenFiles(paths); });
    // Patches dragged from the archive window open as Load opens them.
    AcceptPatchDrops(window.PatchListView()->viewport(), [&window](const std::vector<PatchImage>& images) {
        for (const PatchImage& image : images)
            if (const PatchRead read = PatchFromImage(image)) window.OpenArchivePatch(*read);
    });
}

void VF1App::OpenFilesOnceShown(const QStringList& files, VF1main& window, VF1BankDlg& manager) {
    if (files.isEmpty()) return;
    auto opened = std::make_shared<bool>(false);
    const auto open = [opened, files, &window, &manager] {
        if (std::exchange(*opened, true)) return;
        OpenFiles(files, window, manager);
    };
    QObject::connect(&window, &VF1main::firstPainted, &window, open, Qt::SingleShotConnection);
    QTimer::singleShot(kStartFilesLatestMs, &window, open);
}

void VF1App::OpenFiles(const QStringList& files, VF1main& window, VF1BankDlg& manager) {
    FileFailures failures;
    const QStringList patches =
        manager.TakeBankFiles(files, [&failures](const QString& path) { failures.Opening(path); });
    if (patches.size() != files.size()) window.ShowBankManager();
    window.OpenFiles(patches, failures);
}

int VF1App::Run(const std::function<void(VF1main&)>& started, const QStringList& files) {
    devices = std::make_unique<MidiSystem>();
    VF1MIDI& midi = VF1MIDI::Instance();
    midi.SetDriver(devices.get());
    // The unit is talked to from the link's thread: an edit is handed over and the window goes
    // on. A send that failed is said once the window is free to say it; while one such message
    // waits or shows, the failures of the sends behind it say nothing more.
    auto link = std::make_unique<UnitLink>(midi);
    auto reporting = std::make_shared<std::atomic<bool>>(false);
    auto edits = std::make_unique<RealTimeLink>(
        *link,
        [this, reporting](const LinkOutcome& outcome) {
            if (reporting->exchange(true)) return;
            QMetaObject::invokeMethod(
                this,
                [reporting, text = outcome.Reason()] {
                    if (!text.empty()) ShowMessage(text, MessageStyle::Error);
                    *reporting = false;
                },
                Qt::QueuedConnection);
        },
        [this](std::function<void()> delivered) {
            QMetaObject::invokeMethod(this, std::move(delivered), Qt::QueuedConnection);
        });
    {
        // The window is a view of its edit session, whose edits go to the unit through the link.
        EditSession session(edits.get());
        // The bank manager outlives the window that calls it.
        VF1BankDlg bankManager(midi, *link);
        VF1main window(midi, session, *link);
        ConnectBankManager(window, bankManager);
        // Controllers mapped to parameters edit the window's patch; what no mapping follows goes
        // to the unit through the link, as the window's own edits do.
        ControllerMapper controllers(
            *devices, VF1Settings::Path().empty() ? std::string() : ControllerSetupPath(VF1Settings::Path()),
            [&link = *link](const std::vector<uint8_t>& bytes) { link.Submit(PassMessage{bytes}); });
        window.UseControllers(&controllers);
        controllers.Start();
        DialogTransfers transfers(&window);
        midi.SetDialogs(&transfers);
        connect(&window, &QDialog::finished, this, &QCoreApplication::quit);
        // What the windows see is recorded from the start, the command line's files included.
        ArchiveLink archive(archivePath);
        archive.Watch(window, bankManager, midi);
        if (const std::string state = DefaultSessionFolder(); !state.empty())
            archive.SetPlaceFile(state + "/archive-window");
        window.show();
        UntitleClientLeader(window);
        archive.TellFailure();
        // The patches windows that are gone left edited come back first, files named now after
        // them; this window's own session holds them before theirs go.
        const std::string sessionFolder = DefaultSessionFolder();
        window.KeepSession(sessionFolder);
        window.ResumeSession(sessionFolder);
        OpenFilesOnceShown(files, window, bankManager);
        if (started) started(window);
        exec();
        midi.SetDialogs(nullptr);
        // Destroying the window stores the MIDI settings.
    }
    // What is still queued for the unit goes before the MIDI object does.
    edits.reset();
    link.reset();
    ReleaseAllValueTypes();
    VF1MIDI::Release();
    devices.reset();
    return 0;
}
