#pragma once
// The request to stop that SIGINT and SIGTERM make: the emulator and the LFO run until it comes.

using SignalHandler = void (*)(int);

// The handlers SIGINT and SIGTERM had before StopOnSignals.
struct SignalHandlers {
    SignalHandler interrupt;
    SignalHandler terminate;
};

// From now on SIGINT and SIGTERM request a stop.
SignalHandlers StopOnSignals();
void RestoreSignals(const SignalHandlers& previous);

bool StopRequested();
void ClearStopRequest();
