#include "common/messages.h"

#include <iostream>

namespace korvel {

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

MsgResult ConsoleMessenger::Show(MsgType, const std::string& text, MsgButtons buttons) {
    std::string lines = ToDisplayLines(text);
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
