// The window over a JACK server of the test's own when JACK lets it down: the unit's port gone,
// then the server itself. A send fails with the program's message, naming what happened, and the
// window goes on: its patches and controls are still there to use, and a send reaches the port
// once it is back.

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <jack/jack.h>
#include <jack/midiport.h>

#include "midi/VF1MIDI.h"
#include "midi/VF1Settings.h"
#include "midi/drivers/MidiSystem.h"
#include "model/Report.h"
#include "tests/support/JackServer.h"
#include "tests/support/QuickTimings.h"
#include "ui/editor/VF1PatchListCtrl.h"
#include "ui/editor/VF1main.h"

namespace {

// A port standing in for the unit: it counts the SysEx messages that reach it.
class CountingPort {
  public:
    explicit CountingPort(const char* clientName) {
        jack_status_t status{};
        client = jack_client_open(clientName, JackNoStartServer, &status);
        if (!client) return;
        in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, &CountingPort::Process, this);
        jack_activate(client);
    }
    ~CountingPort() {
        if (client) jack_client_close(client);
    }
    CountingPort(const CountingPort&) = delete;
    CountingPort& operator=(const CountingPort&) = delete;

    bool Open() const { return client != nullptr && in != nullptr; }
    int SysEx() const { return sysEx.load(); }

  private:
    static int Process(jack_nframes_t frames, void* self) {
        auto* port = static_cast<CountingPort*>(self);
        void* buffer = jack_port_get_buffer(port->in, frames);
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) == 0 && event.size > 0 && event.buffer[0] == 0xF0)
                port->sysEx.fetch_add(1);
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    std::atomic<int> sysEx{0};
};

constexpr int kPatchMessages = 3; // a patch sent to the edit buffer

} // namespace

class JackFailuresTest : public QObject {
    Q_OBJECT

  private:
    std::string SettingsPath() const { return dir->filePath(QStringLiteral("settings.cfg")).toStdString(); }

    // The window, talking to "unit" on the server through the program's own device list.
    bool OpenWindowOn(MidiSystem& system) {
        const std::vector<std::string> outs = system.OutDeviceNames();
        const auto at = std::find(outs.begin(), outs.end(), "JACK: unit:in");
        if (at == outs.end()) return false;
        const int index = static_cast<int>(at - outs.begin());
        std::ofstream(SettingsPath(), std::ios::binary | std::ios::trunc)
            << "DevID=00;InIdx=00;OutIdx=" << (index < 10 ? "0" : "") << index;
        std::ofstream(VF1Settings::NamesPath(SettingsPath()), std::ios::binary | std::ios::trunc)
            << "InIdx=0\nInName=\nOutIdx=" << index << "\nOutName=" << *at << "\n";
        VF1Settings::Release();
        VF1MIDI::Instance().SetDriver(&system);
        VF1MIDI::Instance().SetTimings(QuickTimings());
        window = std::make_unique<VF1main>(VF1MIDI::Instance());
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    void Click(int id) { QTest::mouseClick(window->ControlById(id), Qt::LeftButton); }
    std::vector<std::string> Messages() {
        const std::lock_guard lock(mutex);
        return messages;
    }
    // The window is still there to use: a patch added, named and sent along with the rest.
    void WindowGoesOn() {
        const int rows = window->PatchListView()->RowCount();
        Click(VF1main::kAddPatch);
        QCOMPARE(window->PatchListView()->RowCount(), rows + 1);
        auto* name = qobject_cast<QLineEdit*>(window->ControlById(VF1main::kNameBox));
        QVERIFY(name && name->isEnabled());
        QTest::keyClicks(name, QStringLiteral("Goes on"));
        QCOMPARE(name->text(), QStringLiteral("Goes on"));
    }

    // A server with the unit's port on it, and the window talking to that port.
    bool StartServerAndWindow() {
        server = std::make_unique<JackServer>();
        if (!server->Running()) {
            qWarning("%s", server->Error().c_str());
            return false;
        }
        unit = std::make_unique<CountingPort>("unit");
        system = std::make_unique<MidiSystem>();
        return unit->Open() && OpenWindowOn(*system);
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<JackServer> server;
    std::unique_ptr<CountingPort> unit;
    std::unique_ptr<MidiSystem> system;
    std::unique_ptr<VF1main> window;
    std::mutex mutex;
    std::vector<std::string> messages;
    MessageHandler previousHandler;

  private slots:
    void initTestCase() {
        previousHandler = SetMessageHandler([this](const std::string& text, MessageStyle) {
            const std::lock_guard lock(mutex);
            messages.push_back(text);
            return 1;
        });
    }
    void cleanupTestCase() { SetMessageHandler(previousHandler); }

    void init() {
        if (JackServer::FindJackd().empty())
            QSKIP("jackd is not installed, so there is no MIDI server to test over (scripts/test "
                  "installs the jackd2 package)");
        dir = std::make_unique<QTemporaryDir>();
        VF1Settings::SetPath(SettingsPath());
        const std::lock_guard lock(mutex);
        messages.clear();
    }
    void cleanup() {
        window.reset();
        VF1MIDI::Instance().SetDriver(nullptr);
        VF1MIDI::Release();
        system.reset();
        unit.reset();
        server.reset();
        VF1Settings::Release();
        VF1Settings::SetPath("settings.cfg");
        dir.reset();
    }

    // The unit's port goes away: the next send says it could not send, and once a port of that
    // name is back the window's send reaches it again.
    void unitsPortGone() {
        QVERIFY(StartServerAndWindow());
        Click(VF1main::kSend);
        QTRY_COMPARE(unit->SysEx(), kPatchMessages);
        QVERIFY(Messages().empty());

        unit.reset();
        QTest::qWait(200);
        Click(VF1main::kSend);
        QTRY_COMPARE(Messages().size(), size_t(1));
        const std::string text = Messages().front();
        QVERIFY2(text.find("Unable to send MIDI patch/parameter.") != std::string::npos, text.c_str());
        WindowGoesOn();

        unit = std::make_unique<CountingPort>("unit");
        QVERIFY(unit->Open());
        QTest::qWait(200);
        Click(VF1main::kSend);
        QTRY_COMPARE(unit->SysEx(), kPatchMessages);
        QCOMPARE(Messages().size(), size_t(1));
    }

    // The server stops under the window: a send fails at once with a message that names JACK,
    // and the window goes on without it.
    void serverGone() {
        QVERIFY(StartServerAndWindow());
        Click(VF1main::kSend);
        QTRY_COMPARE(unit->SysEx(), kPatchMessages);

        unit.reset();
        server.reset();
        QElapsedTimer timer;
        timer.start();
        Click(VF1main::kSend);
        QTRY_COMPARE(Messages().size(), size_t(1));
        QVERIFY2(timer.elapsed() < 1000, std::to_string(timer.elapsed()).c_str());
        const std::string text = Messages().front();
        QVERIFY2(text.find("Unable to send MIDI patch/parameter.") != std::string::npos, text.c_str());
        QVERIFY2(text.find("JACK") != std::string::npos, text.c_str());
        WindowGoesOn();
    }
};

QTEST_MAIN(JackFailuresTest)
#include "JackFailures_test.moc"
