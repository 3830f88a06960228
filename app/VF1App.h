#pragma once
// The application: the toolkit, the program's message box for every message, the MIDI devices
// behind the MIDI object, and the main window from start to shut-down.

#include <QApplication>

#include <functional>
#include <memory>
#include <string>

#include "model/Report.h"

class MidiSystem;
class QWidget;
class VF1BankDlg;
class VF1main;

class VF1App : public QApplication {
    Q_OBJECT
  public:
    VF1App(int& argc, char** argv);
    ~VF1App() override;

    // Builds the main window, shows it, opens the files (bank files in the bank manager, patch
    // files in the editor) and runs until it closes; then releases what the window used. started
    // runs once the window is shown. The program's result, 0.
    int Run(const std::function<void(VF1main&)>& started = {}, const QStringList& files = {});

    // The main window and the bank manager as they work together: the main window opens the
    // manager, fills its holder and steps through its banks; the manager opens bank patches in the
    // editor and reports its close box, and stands above the main window. Patch files dropped
    // onto the patch list open there.
    static void ConnectBankManager(VF1main& window, VF1BankDlg& manager);
    // Qt on X11 keeps a hidden 1 x 1 window as the leader of the program's windows, titled like
    // the program: tools and scripts that find "Quellin" by its title would find that one first.
    // It is left without a title (window: a shown window of the program). Other platforms have
    // no such window.
    static void UntitleClientLeader(QWidget& window);

    // The archive the window records into (--archive); DefaultArchivePath() unless set before Run.
    void SetArchivePath(std::string path) { archivePath = std::move(path); }
    const std::string& ArchivePath() const { return archivePath; }

    // The files named at start: bank files into the bank manager (the first into Bank 1, the
    // second into Bank 2; the manager shows then), patch files into the editor, each as a new row
    // without sending it; the last patch opened becomes current and is sent once, as a patch
    // change sends it. One message at most names the files that could not be opened.
    static void OpenFiles(const QStringList& files, VF1main& window, VF1BankDlg& manager);
    // Opens them so once the window has painted itself for the first time (or half a second
    // after it was shown, where it is not painted yet, being minimised or on another desktop):
    // twenty files do not keep it blank.
    static void OpenFilesOnceShown(const QStringList& files, VF1main& window, VF1BankDlg& manager);

  private:
    MessageHandler previousHandler;
    std::unique_ptr<MidiSystem> devices;
    std::string archivePath;
};
