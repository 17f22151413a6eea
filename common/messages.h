#pragma once
// Every message the user must see goes through one interface: the wizard
// shows it as a box, the command-line tools print it, tests answer it.
// Texts use "\r" as line break, as the system's messages are written.
#include <deque>
#include <string>
#include <vector>

namespace korvel {

enum class MsgType { Error, Warning, Information, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo, Yes, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

class IMessenger {
public:
    virtual ~IMessenger() = default;
    virtual MsgResult Show(MsgType type, const std::string& text, MsgButtons buttons) = 0;

    // The application is asked to end once the current work returns.
    virtual void RequestTerminate() {}
};

// Writes messages to standard error with real line breaks; questions are
// answered with the cautious choice (Cancel, No).
class ConsoleMessenger : public IMessenger {
public:
    MsgResult Show(MsgType type, const std::string& text, MsgButtons buttons) override;
};

// Keeps every message and answers questions from a queue (then with Ok/Yes).
class RecordingMessenger : public IMessenger {
public:
    struct Entry {
        MsgType type;
        std::string text;
        MsgButtons buttons;
    };
    MsgResult Show(MsgType type, const std::string& text, MsgButtons buttons) override;
    void RequestTerminate() override { terminateRequested = true; }

    std::vector<Entry> shown;
    std::deque<MsgResult> answers;
    bool terminateRequested = false;
};

// "\r" line breaks as real line breaks.
std::string ToDisplayLines(const std::string& text);

}  // namespace korvel
