#pragma once
// Every message the user must see goes through one interface: the wizard
// shows it as a box, the command-line tools print it, tests answer it.
// Texts use "\r" as line break, as the system's messages are written.
#include <deque>
#include <string>
#include <vector>

#include "common/message_records.h"

namespace korvel {

enum class MsgType { Error, Warning, Information, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo, Yes, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

class IMessenger {
public:
    virtual ~IMessenger() = default;
    virtual MsgResult Show(MsgType type, const std::string& text, MsgButtons buttons) = 0;

    // The shared library's two-line box: returns the pressed button's result
    // (msgres::), 2 when closed with Esc; sets the record's agreement result.
    // By default shown as a plain box of its lines.
    virtual int ShowMessage2(TMessage2InfoRec& rec);
    // The list box (state reports): 1 OK, 2 Cancel. By default a plain box.
    virtual int ShowMessageList(const TMessageInfoRec& rec);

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
// The two-line and list boxes are kept as records too and also appear in
// `shown` with their joined text, answered from the same queue.
class RecordingMessenger : public IMessenger {
public:
    struct Entry {
        MsgType type;
        std::string text;
        MsgButtons buttons;
    };
    MsgResult Show(MsgType type, const std::string& text, MsgButtons buttons) override;
    int ShowMessage2(TMessage2InfoRec& rec) override;
    int ShowMessageList(const TMessageInfoRec& rec) override;
    void RequestTerminate() override { terminateRequested = true; }

    std::vector<Entry> shown;
    std::vector<TMessage2InfoRec> shownMessage2;
    std::vector<TMessageInfoRec> shownLists;
    std::deque<MsgResult> answers;
    bool terminateRequested = false;
};

// "\r" line breaks as real line breaks.
std::string ToDisplayLines(const std::string& text);

// How a box of the two shared kinds is shown as a plain box: its type, its
// buttons (from the first buttons of the set) and the answer's result.
MsgType Message2Type(int kind);
MsgButtons Message2PlainButtons(std::uint16_t buttons);
int PlainResultOf(MsgResult r);

}  // namespace korvel
