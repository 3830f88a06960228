#include "cli/EmulatorCommand.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <poll.h>
#include <span>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/StopRequest.h"
#include "midi/drivers/VirtualPort.h"
#include "midi/drivers/VirtualUnit.h"
#include "model/FileIO.h"
#include "model/PatchImage.h"
#include "model/Report.h"

namespace {

// Messages from the emulator's input port, handed to the unit on a thread of their own.
class ReceiveQueue {
  public:
    explicit ReceiveQueue(VirtualUnit& unit_) : unit(unit_), worker([this] { Run(); }) {}
    ~ReceiveQueue() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        cv.notify_all();
        worker.join();
    }
    // The port's callback: it runs in the MIDI server's cycle, so it only queues the bytes, and a
    // slow log never makes the server drop a message. Of a message longer than any the unit takes
    // no more is queued than the unit keeps: it still ends as one bad message, and costs nothing.
    void Push(const uint8_t* bytes, size_t n) {
        std::vector<uint8_t> kept;
        kept.reserve(std::min(n, static_cast<size_t>(kLongestUnitMessage) + 2));
        for (size_t i = 0; i < n; ++i) {
            const SysExByte role = ClassifySysExByte(bytes[i], inMessage);
            if (role == SysExByte::Start) {
                inMessage = true;
                length = 0;
            } else if (role == SysExByte::End || role == SysExByte::Interrupt) {
                inMessage = false;
            } else if (role == SysExByte::Data && ++length > static_cast<size_t>(kLongestUnitMessage)) {
                continue;
            }
            kept.push_back(bytes[i]);
        }
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(kept));
        }
        cv.notify_all();
    }
    // Waits until everything queued so far has reached the unit.
    void Drain() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return queue.empty() && !busy; });
    }

  private:
    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            cv.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;
            std::vector<uint8_t> bytes = std::move(queue.front());
            queue.pop_front();
            busy = true;
            lock.unlock();
            unit.Receive(bytes.data(), bytes.size());
            lock.lock();
            busy = false;
            cv.notify_all();
        }
    }

    VirtualUnit& unit;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::vector<uint8_t>> queue;
    bool busy = false;
    bool stopping = false;
    // The message the port is in the middle of, as Push has seen it (the callback's alone).
    bool inMessage = false;
    size_t length = 0;
    std::thread worker;
};

const char* CommandName(uint8_t command) {
    return command == kCommandDT1 ? "DT1" : command == kCommandRQ1 ? "RQ1" : "???";
}

// One line per message the unit takes in.
void LogReceived(const VirtualUnit::Received& r) {
    if (r.controller) {
        std::printf("CC %02X %02X %02X\n", r.bytes[0], r.bytes[1], r.bytes[2]);
    } else {
        std::printf("%s %02X %02X %02X %zu bytes checksum %s%s", CommandName(r.command), r.address[0],
                    r.address[1], r.address[2], r.length, r.checksumOk ? "ok" : "BAD",
                    r.frameOk ? "" : " frame BAD");
        if (r.endedBy != 0) std::printf(" (ended by %02XH)", r.endedBy);
        if (r.tooLong) std::printf(" too long");
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Opens the emulator's ports with the API the options ask for, or the first that works.
bool OpenEmulatorPort(VirtualPort& port, const EmulateOptions& options) {
    using Api = VirtualPort::Api;
    static constexpr Api kJack[] = {Api::Jack};
    static constexpr Api kAlsa[] = {Api::Alsa};
    static constexpr Api kEither[] = {Api::Jack, Api::Alsa};
    std::span<const Api> apis;
    if (options.api == "jack") apis = kJack;
    else if (options.api == "alsa") apis = kAlsa;
    else if (options.api.empty()) apis = kEither;
    else throw UsageError("--api takes jack or alsa: " + options.api);
    if (port.Open(apis, options.portName)) return true;
    ShowMessage(options.api.empty()
                    ? "Unable to open MIDI ports for the emulator: neither a JACK server nor "
                      "the ALSA sequencer is available."
                    : Format("Unable to open %s MIDI ports for the emulator.", options.api.c_str()),
                MessageStyle::Error);
    return false;
}

// A slot of the --bank file whose checksums are wrong is named, and taken only with
// --accept-damaged.
void CheckMemoryDamage(const EmulateOptions& options, const std::vector<uint8_t>& bank) {
    bool damaged = false;
    for (size_t slot = 0; (slot + 1) * kPatchImageSize <= bank.size() && slot < kPatchCount; ++slot) {
        const auto image =
            std::span<const uint8_t>(bank).subspan(slot * kPatchImageSize).first<kPatchImageSize>();
        if (const std::vector<int> wrong = MessagesWithWrongChecksum(image); !wrong.empty()) {
            NameDamage(options.bank, static_cast<int>(slot), wrong);
            damaged = true;
        }
    }
    if (damaged) StopOnDamage(options.acceptDamaged ? Damaged::Accept : Damaged::Refuse);
}

// The unit's memory from the bank file the options name, if any.
bool LoadEmulatorBank(VirtualUnit& unit, const EmulateOptions& options, const std::vector<uint8_t>& bank) {
    if (options.bank.empty() || unit.LoadBankFile(bank)) return true;
    ShowMessage(Format("\"%s\" is not a clean bank file.", options.bank.c_str()), MessageStyle::Error);
    return false;
}

// One command of standard input other than "quit".
void RunEmulatorCommand(VirtualUnit& unit, const std::string& command) {
    if (command == "dump") {
        unit.SendBankDump();
    } else if (command.rfind("send-patch", 0) == 0) {
        const std::string which = command.size() > 11 ? command.substr(11) : "edit";
        const int slot = which == "edit" ? -1 : SlotFromName(which.c_str());
        if (which != "edit" && slot < 0) std::fprintf(stderr, "send-patch takes edit or A1..B101\n");
        else unit.SendPatchByHand(slot);
    } else if (!command.empty()) {
        std::fprintf(stderr, "commands: dump, send-patch edit|SLOT, quit\n");
    }
}

// How the emulator's run ended.
enum class EmulatorEnd { Quit, Signal, ServerGone };

// Takes commands from standard input until "quit", SIGINT or SIGTERM, or until the MIDI server
// goes away. The end of standard input ends nothing: "emulate &" in a script keeps running.
EmulatorEnd RunEmulatorInput(VirtualUnit& unit, const VirtualPort& port) {
    std::string line;
    bool inputOpen = true;
    bool quit = false;
    while (!StopRequested() && !quit) {
        if (port.ServerGone()) return EmulatorEnd::ServerGone;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // Without input to watch, the same call waits the same 100 ms for a signal or the server.
        const int ready = poll(&p, inputOpen ? 1 : 0, 100);
        if (ready <= 0) continue;
        char chunk[256];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            inputOpen = false;
            continue;
        }
        line.append(chunk, static_cast<size_t>(n));
        for (size_t pos; !quit && (pos = line.find('\n')) != std::string::npos;) {
            std::string command = line.substr(0, pos);
            line.erase(0, pos + 1);
            while (!command.empty() && (command.back() == '\r' || command.back() == ' ')) command.pop_back();
            if (command == "quit") quit = true;
            else RunEmulatorCommand(unit, command);
        }
    }
    return quit ? EmulatorEnd::Quit : EmulatorEnd::Signal;
}

} // namespace

int RunEmulate(const EmulateOptions& options) {
    // The files are checked before any port opens: a memory that can't be saved is found now, not
    // after the session.
    if (!options.save.empty() && !CheckFileWritable(options.save)) return kExitFailed;
    const std::vector<uint8_t> bank =
        options.bank.empty() ? std::vector<uint8_t>{} : ReadBankOrFail(options.bank);
    CheckMemoryDamage(options, bank);
    VirtualPort port;
    if (!OpenEmulatorPort(port, options)) return kExitFailed;
    VirtualUnit unit([&port](const uint8_t* b, size_t n) { port.Send(b, n); }, options.fast ? 0 : 3125,
                     options.deviceId);
    unit.SetReplyDelay(options.replyDelayMs);
    if (!LoadEmulatorBank(unit, options, bank)) return kExitFailed;
    unit.SetListener(LogReceived);
    ReceiveQueue received(unit);
    port.Listen([&received](const uint8_t* bytes, size_t n) { received.Push(bytes, n); });

    StopOnSignals();
    std::printf("ready %s \"%s\" device ID %d\n", port.ApiName().c_str(), options.portName.c_str(),
                options.deviceId);
    std::fflush(stdout);

    const EmulatorEnd end = RunEmulatorInput(unit, port);
    // The port goes first, so no callback can still be running when the queue and the unit go.
    port.CloseInput();
    received.Drain();
    // After "quit" what the unit still has to send goes out; a signal or a dead server drops it.
    if (end == EmulatorEnd::Quit) unit.Flush();
    std::printf("received %d good, %d bad messages\n", unit.GoodMessages(), unit.BadMessages());
    if (unit.ControllerMessages() > 0)
        std::printf("received %d controller messages\n", unit.ControllerMessages());
    std::fflush(stdout);
    if (end == EmulatorEnd::ServerGone)
        ShowMessage(Format("The %s server has gone away; the emulator stops.", port.ApiName().c_str()),
                    MessageStyle::Error);
    // The memory is saved whatever ended the run: it holds what the program sent.
    if (!options.save.empty()) WriteFileOrFail(options.save, unit.BankFile());
    return end == EmulatorEnd::ServerGone ? kExitFailed : kExitOk;
}
