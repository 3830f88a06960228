#pragma once
// How the program lets go of a JACK client: closed within a deadline, or, when libjack still holds
// a call of it (a server whose graph stopped cycling), left open and never freed, so that a call
// that returns late or a callback that still comes finds it whole. The process can exit all the
// same.

#include <memory>

class JackClient;

struct JackClientCloser {
    void operator()(JackClient* client) const;
};
using JackClientPtr = std::unique_ptr<JackClient, JackClientCloser>;
