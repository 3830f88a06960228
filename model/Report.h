#pragma once
// The program reports every message through one function that the application installs:
// the GUI shows its own message box, the command-line tool writes to stderr, tests record.

#include <functional>
#include <string>
#include <utility>
#include <vector>

// DiscardQuestion: a question whose "Yes" throws work away; "No", which keeps it, is the answer
// Enter gives.
enum class MessageStyle { Info, Warning, Error, Question, DiscardQuestion };

// Returns 1 for OK / "Yes" and 2 for Cancel / "No", as the program's message box does.
using MessageHandler = std::function<int(const std::string& text, MessageStyle style)>;

// Installs the handler and returns the previous one. Without a handler, messages go to stderr
// and the answer is 1.
MessageHandler SetMessageHandler(MessageHandler handler);

int ShowMessage(const std::string& text, MessageStyle style = MessageStyle::Info);

// While one lives on a thread, the messages of that thread are kept in it instead of going to the
// handler, each answered with 1: for work that reads patches off the user-interface thread (the
// archive's) and reports what went wrong its own way. Captures nest; the innermost keeps them.
class MessageCapture {
  public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<std::string>& Messages() const { return messages; }
    // Each message with the style it was said in.
    std::vector<std::pair<std::string, MessageStyle>> Entries() const {
        std::vector<std::pair<std::string, MessageStyle>> entries;
        for (size_t i = 0; i < messages.size(); ++i) entries.emplace_back(messages[i], styles[i]);
        return entries;
    }
    void Clear() {
        messages.clear();
        styles.clear();
    }

  private:
    friend int ShowMessage(const std::string& text, MessageStyle style);
    MessageCapture* outer;
    std::vector<std::string> messages;
    std::vector<MessageStyle> styles;
};

// printf-style formatting into a std::string; the program's fixed texts use it.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
