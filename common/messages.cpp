/*
 * Sends messages to standard error, to a plain box or into a recording. The IMessenger defaults
 * reduce the shared boxes to one Show call: the kind becomes a MsgType, the button set becomes a
 * MsgButtons, and the MsgResult is mapped back to a msgres number. RecordingMessenger stores each
 * record before passing it on to those defaults, so a test sees both the record and its joined
 * text in shown.
 */
#include "common/messages.h"

#include <iostream>

#include "common/printable_text.h"

namespace korvel {

// CR LF and a lone CR each become one LF; a lone LF is copied unchanged.
std::string ToDisplayLines(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// At most one newline is added, so the output always ends in one. No input is read: OkCancel
// answers Cancel, both yes/no sets answer No, and the single-button sets answer with their only
// button.
MsgResult ConsoleMessenger::Show(MsgType, const std::string& text, MsgButtons buttons) {
    std::string lines = PrintableText(ToDisplayLines(text), true);
    std::cerr << lines;
    if (lines.empty() || lines.back() != '\n') std::cerr << '\n';
    std::cerr.flush();
    switch (buttons) {
        case MsgButtons::Ok: return MsgResult::Ok;
        case MsgButtons::Yes: return MsgResult::Yes;
        case MsgButtons::OkCancel: return MsgResult::Cancel;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return MsgResult::No;
    }
    return MsgResult::Ok;
}

MsgType Message2Type(int kind) {
    switch (kind) {
        case msgkind::kError: return MsgType::Error;
        case msgkind::kInformation: return MsgType::Information;
        case msgkind::kConfirmation: return MsgType::Confirmation;
        default: return MsgType::Warning;
    }
}

// Only Yes, No, OK, Cancel and NoToAll count, and NoToAll is treated as a cancel. Yes without No
// gives a Yes box, and any other set falls back to OK, so kOk | kNo is shown with OK only.
MsgButtons Message2PlainButtons(std::uint16_t buttons) {
    bool yes = buttons & msgbtn::kYes, no = buttons & msgbtn::kNo;
    bool ok = buttons & msgbtn::kOk, cancel = buttons & (msgbtn::kCancel | msgbtn::kNoToAll);
    if (yes && no) return cancel ? MsgButtons::YesNoCancel : MsgButtons::YesNo;
    if (yes) return MsgButtons::Yes;
    if (ok && cancel) return MsgButtons::OkCancel;
    return MsgButtons::Ok;
}

int PlainResultOf(MsgResult r) {
    switch (r) {
        case MsgResult::Ok: return msgres::kOk;
        case MsgResult::Cancel: return msgres::kCancel;
        case MsgResult::Yes: return msgres::kYes;
        case MsgResult::No: return msgres::kNo;
    }
    return msgres::kCancel;
}

// The predefined message is applied before the text is built, so the plain box shows its lines.
// agreementResult is left unchanged.
int IMessenger::ShowMessage2(TMessage2InfoRec& rec) {
    if (rec.number != 0) ApplyPredefinedMessage(rec);
    return PlainResultOf(Show(Message2Type(rec.kind), Message2Text(rec), Message2PlainButtons(rec.buttons)));
}

int IMessenger::ShowMessageList(const TMessageInfoRec& rec) {
    // Always shown as a warning. Kind 1 gets OK alone and every other kind gets OK and Cancel; a
    // Yes answer counts as OK.
    MsgResult r = Show(MsgType::Warning, MessageInfoText(rec), rec.kind == 1 ? MsgButtons::Ok : MsgButtons::OkCancel);
    return r == MsgResult::Ok || r == MsgResult::Yes ? msgres::kOk : msgres::kCancel;
}

int RecordingMessenger::ShowMessage2(TMessage2InfoRec& rec) {
    if (rec.number != 0) ApplyPredefinedMessage(rec);
    // Stored after the predefined message is applied, so tests see its final texts.
    shownMessage2.push_back(rec);
    return IMessenger::ShowMessage2(rec);
}

int RecordingMessenger::ShowMessageList(const TMessageInfoRec& rec) {
    shownLists.push_back(rec);
    return IMessenger::ShowMessageList(rec);
}

// With an empty queue, OK boxes answer Ok and every other set answers Yes, the opposite of the
// console's cautious choice.
MsgResult RecordingMessenger::Show(MsgType type, const std::string& text, MsgButtons buttons) {
    shown.push_back({type, text, buttons});
    if (!answers.empty()) {
        MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    switch (buttons) {
        case MsgButtons::Ok:
        case MsgButtons::OkCancel: return MsgResult::Ok;
        default: return MsgResult::Yes;
    }
}

}  // namespace korvel
