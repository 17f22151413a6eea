#pragma once
// The records behind the shared library's own message boxes: the two-line box
// (up to ten coloured lines, a button set, an agreement tick box) and the
// list box (a main message above a list of lines). Code below the window
// layer prepares them; the messenger shows them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

// Bits of the two-line box's button set, and the result each button gives.
namespace msgbtn {
constexpr std::uint16_t kYes = 1u << 0;
constexpr std::uint16_t kNo = 1u << 1;
constexpr std::uint16_t kOk = 1u << 2;
constexpr std::uint16_t kCancel = 1u << 3;
constexpr std::uint16_t kAbort = 1u << 4;
constexpr std::uint16_t kRetry = 1u << 5;
constexpr std::uint16_t kIgnore = 1u << 6;
constexpr std::uint16_t kAll = 1u << 7;
constexpr std::uint16_t kNoToAll = 1u << 8;
constexpr std::uint16_t kYesToAll = 1u << 9;
constexpr std::uint16_t kHelp = 1u << 10;
constexpr int kButtonCount = 11;
}  // namespace msgbtn

// Results of a box, as the platform's message box numbers them.
namespace msgres {
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kAbort = 3;
constexpr int kRetry = 4;
constexpr int kIgnore = 5;
constexpr int kYes = 6;
constexpr int kNo = 7;
constexpr int kAll = 8;
constexpr int kNoToAll = 9;
constexpr int kYesToAll = 10;
}  // namespace msgres

struct TMessage2Button {
    const char* caption;
    int result;
};
// Caption and result of button bit `bit` (0 to 10).
const TMessage2Button& Message2Button(int bit);
// The buttons a set shows: its set bits in bit order, at most three.
std::vector<int> Message2ButtonBits(std::uint16_t buttons);

// Colours are Windows colour values: 0x00BBGGRR.
constexpr unsigned RGBColor(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

struct TMessage2Line {
    std::string text;
    unsigned color = 0;
    std::string link;
};

// Kinds of a two-line box (they choose the icon).
namespace msgkind {
constexpr int kWarning = 0;
constexpr int kError = 1;
constexpr int kInformation = 2;
constexpr int kConfirmation = 3;
}  // namespace msgkind

struct TMessage2InfoRec {
    std::int32_t number = 0;  // 0: the record's texts; otherwise a predefined message
    std::uint8_t kind = 0;
    std::uint16_t buttons = 0;
    std::string caption;
    std::array<TMessage2Line, 10> lines;
    std::int32_t agreementMode = 0;  // 0 none, 1 first button needs the tick, other: tick box only
    std::string agreementCaption;
    std::uint8_t agreementResult = 0;  // in: initial tick; out: tick when closed
};

// Clears the record for a kind: its caption and buttons (OK; OK and Cancel
// for a confirmation), every line, the agreement.
void PrepareMessage2(int kind, TMessage2InfoRec& rec);
// Replaces kind, buttons, caption and lines by the predefined message of the
// record's number; false (and nothing changed) for an unknown number.
bool ApplyPredefinedMessage(TMessage2InfoRec& rec);
// The text Ctrl+C copies: the caption between two rules, then the ten lines,
// every line ended by CR LF.
std::string Message2ClipboardText(const TMessage2InfoRec& rec);
// The lines that have text, joined by "\r" (for a plain box or a log).
std::string Message2Text(const TMessage2InfoRec& rec);

// The list message box.
struct TMessageInfoRec {
    std::uint8_t kind = 0;      // 0 OK+Cancel, 1 OK only, 2 tick box needed for OK, 3 tick box
    std::uint8_t position = 7;  // 7 centred over the owner, 4 centred on the screen
    std::string caption;
    std::string mainMessage;
    unsigned mainColor = 255;
    std::vector<std::string> lines;
    std::string agreementCaption;
};
void PrepareMessageInfo(TMessageInfoRec& rec);
// Main message, then the lines, joined by "\r".
std::string MessageInfoText(const TMessageInfoRec& rec);
// The text Ctrl+C copies from the list box: the caption between two rules as
// in the two-line box, the main message (its "\r" breaks as CR LF), then each
// line of the list; every line ended by CR LF.
std::string MessageInfoClipboardText(const TMessageInfoRec& rec);

}  // namespace korvel
