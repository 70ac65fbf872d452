#pragma once

#include <string_view>

namespace pravix {

// Where the core's message boxes go: a window shows a modal box with one OK button,
// the command line prints to stderr, a test records. Texts are UTF-8. Every core
// function or object that can show one is handed the sink it should use.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(std::string_view text) = 0;
};

// Prints each message as one line on stderr. For the few callers that have nobody
// else to tell (a build tool, a benchmark); it cannot be replaced.
MessageSink& StderrMessages();

}  // namespace pravix
