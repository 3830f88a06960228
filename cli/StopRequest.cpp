#include "cli/StopRequest.h"

#include <atomic>
#include <csignal>

namespace {

// Set by the signal handler, read by the loops that wait for it.
std::atomic<bool> stopRequested{false};

void OnSignal(int) {
    stopRequested = true;
}

} // namespace

SignalHandlers StopOnSignals() {
    const SignalHandler interrupt = std::signal(SIGINT, OnSignal);
    const SignalHandler terminate = std::signal(SIGTERM, OnSignal);
    return {interrupt, terminate};
}

void RestoreSignals(const SignalHandlers& previous) {
    std::signal(SIGINT, previous.interrupt);
    std::signal(SIGTERM, previous.terminate);
}

bool StopRequested() {
    return stopRequested;
}

void ClearStopRequest() {
    stopRequested = false;
}
