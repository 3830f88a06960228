/*
 * Sends each message to the innermost capture of the calling thread if there is one, otherwise to
 * the installed handler, and otherwise to stderr. Format builds the program's texts.
 */
#include "model/Report.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace {
MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}

// Because the pointer is thread-local, a capture on a worker thread never takes the user-interface
// thread's messages.
thread_local MessageCapture* capture = nullptr;
} // namespace

MessageCapture::MessageCapture() : outer(capture) {
    // Each capture pushes itself and its destructor pops back to the outer one, so captures must
    // end in the reverse order of their creation.
    capture = this;
}

MessageCapture::~MessageCapture() {
    capture = outer;
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

int ShowMessage(const std::string& text, MessageStyle style) {
    if (capture) {
        capture->messages.push_back(text);
        capture->styles.push_back(style);
        return 1;
    }
    if (Handler()) return Handler()(text, style);
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

std::string Format(const char* format, ...) {
    // Most texts fit the first buffer; a longer one is formatted again into one of its size.
    char small[256];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up the copy, which keeps args fresh for the second pass.
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string out;
    // needed leaves out the terminator, so 256 characters or more do not fit in small alongside
    // it.
    if (needed >= static_cast<int>(sizeof small)) {
        std::vector<char> buffer(static_cast<size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        out.assign(buffer.data(), static_cast<size_t>(needed));
    } else if (needed > 0) {
        out.assign(small, static_cast<size_t>(needed));
    }
    va_end(args);
    return out;
}
