#include "midi/drivers/VirtualPort.h"

#include <rtmidi/RtMidi.h>

#include <chrono>
#include <memory>
#include <thread>

#include "midi/drivers/JackClient.h"
#include "midi/drivers/RtMidiBackend.h"

namespace {
// The most messages queued on the JACK port before Send waits for the port to take some.
constexpr int kMostQueued = 64;
} // namespace

VirtualPort::VirtualPort() = default;

VirtualPort::~VirtualPort() {
    CloseInput();
    Drain();
}

bool VirtualPort::Open(std::span<const Api> apis, const std::string& clientName) {
    QuietMidiLibraries();
    for (const Api api : apis) {
        if (api == Api::Jack) {
            JackClient::Options options;
            options.clientName = clientName;
            options.outPort = "MIDI OUT";
            options.inPort = "MIDI IN";
            // A server busy letting another client in or out (the emulator before this one, of
            // the same name, just ended) may refuse one for a moment: asked again before giving up.
            JackClientPtr client = JackClient::Open(options);
            for (int attempt = 1; attempt < 3 && !client->Ok() && !client->Abandoned() && client->ServerFound(); ++attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                client = JackClient::Open(options);
            }
            if (!client->Ok()) continue;
            jack = std::move(client);
            apiName = "JACK";
            return true;
        }
        {
            CerrSilencer quiet;
            try {
                in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName, 100);
                out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, clientName);
                RouteErrors(*in, inError);
                RouteErrors(*out, outError);
                // SysEx comes through; timing and active sensing do not.
                in->ignoreTypes(false, true, true);
                in->openVirtualPort("MIDI IN");
                out->openVirtualPort("MIDI OUT");
            } catch (const RtMidiError&) {
                inError = true;
            }
        }
        if (in && out && !inError && !outError) {
            apiName = "ALSA";
            sender = std::make_unique<PacedSender>(*out, outError);
            return true;
        }
        in.reset();
        out.reset();
        inError = outError = false;
    }
    return false;
}

bool VirtualPort::ServerGone() const {
    return jack && jack->ServerGone();
}

void VirtualPort::Listen(Listener l) {
    if (listening.load()) return;
    listener = std::move(l);
    listening.store(true, std::memory_order_release);
    if (jack) {
        jack->Listen([this](const uint8_t* bytes, size_t n, uint64_t) { listener(bytes, n); });
        return;
    }
    if (!in) return;
    in->setCallback(
        [](double, std::vector<unsigned char>* message, void* user) {
            auto* port = static_cast<VirtualPort*>(user);
            if (message && !message->empty() && port->listening.load(std::memory_order_acquire))
                port->listener(message->data(), message->size());
        },
        this);
}

bool VirtualPort::Send(const uint8_t* bytes, size_t n) {
    if (jack) {
        // Queued in order behind what waits already; a sender far ahead of the port waits.
        while (jack->Ok() && queued.load() >= kMostQueued) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++queued;
        // Told once when the message has left (or failed), and once more when settled.
        auto told = std::make_shared<bool>(false);
        const bool ok = jack->Write(std::vector<uint8_t>(bytes, bytes + n),
                                    [this, told](const JackClient::Job& job, const JackClient::Outcome&,
                                                 bool settled) {
                                        if (!*told) --queued;
                                        *told = true;
                                        if (settled) jack->Release(const_cast<JackClient::Job*>(&job));
                                    }) != nullptr;
        if (!ok) --queued;
        return ok;
    }
    return sender && sender->Send(bytes, n);
}

void VirtualPort::CloseInput() {
    if (jack) {
        jack->Listen(nullptr);
        return;
    }
    if (!in) return;
    if (listening.load()) in->cancelCallback();
    in->closePort();
    in.reset();
}

void VirtualPort::Drain() {
    if (!jack) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (jack->Ok() && !jack->WritesIdle() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The last period written is read by the ports connected to ours in the same cycle.
    jack->WaitCycles(2);
}
