/*
 * Holds the fixed button captions and the one predefined message, and builds the two-line and list
 * box records and their texts. PrepareMessage2 resets a record for a kind before the caller fills
 * its lines, and a record with a non-zero number is later overwritten by ApplyPredefinedMessage.
 * The clipboard texts share one head, the caption between two rules, and end every line with CR
 * LF. The plain texts join their lines with a bare CR.
 */
#include "common/message_records.h"

namespace korvel {

namespace {

// Indexed by bit position, so entry i must belong to msgbtn bit 1 << i. The help entry has result
// 0 because msgres has no help result.
constexpr TMessage2Button kButtons[msgbtn::kButtonCount] = {
    {"はい(&Y)", msgres::kYes},    {"いいえ(&N)", msgres::kNo},       {"OK(&O)", msgres::kOk},
    {"ｷｬﾝｾﾙ(&C)", msgres::kCancel}, {"中断(&A)", msgres::kAbort},      {"再試行(&R)", msgres::kRetry},
    {"無視(&I)", msgres::kIgnore},  {"すべて(&A)", msgres::kAll},      {"すべていいえ", msgres::kNoToAll},
    {"すべてはい", msgres::kYesToAll}, {"ヘルプ(&H)", 0},
};

// One predefined message: the number that TMessage2InfoRec::number selects it by, a msgkind value,
// a caption and the box's first three lines.
struct Predefined {
    int number;
    int kind;
    const char* caption;
    const char* lines[3];
};

// Only the entry the data selection can ask for; the accounting product's
// other screens own the rest of the table.
constexpr Predefined kPredefined[] = {
    {4113,
     msgkind::kInformation,
     "情報",
     {"このデータは、「データの更新」処理を行うことが禁止されています。",
      "データを選択したい場合は、「データ選択」画面の[情報]ボタンを押し「データの詳細情報」画面を",
      "開き、[データの更新: 禁止する]項目のチェックを外して下さい。"}},
};

}  // namespace

// A bit outside 0 to 10 gets an empty caption with result 0 instead of reading past the table.
const TMessage2Button& Message2Button(int bit) {
    static const TMessage2Button none{"", 0};
    if (bit < 0 || bit >= msgbtn::kButtonCount) return none;
    return kButtons[bit];
}

// Scans from bit 0 upward and stops at the third set bit. For kYes | kNo | kCancel | kHelp it
// returns 0, 1 and 3, and help is dropped.
std::vector<int> Message2ButtonBits(std::uint16_t buttons) {
    std::vector<int> bits;
    for (int bit = 0; bit < msgbtn::kButtonCount && bits.size() < 3; ++bit)
        if (buttons & (1u << bit)) bits.push_back(bit);
    return bits;
}

// Assigning a fresh record first clears number, lines and agreement. A kind outside 0 to 3 keeps
// an empty caption but still gets OK.
void PrepareMessage2(int kind, TMessage2InfoRec& rec) {
    static const char* const captions[] = {"警告", "エラー", "情報", "確認"};
    rec = TMessage2InfoRec{};
    rec.kind = static_cast<std::uint8_t>(kind);
    if (kind >= 0 && kind <= 3) rec.caption = captions[kind];
    rec.buttons = kind == msgkind::kConfirmation ? (msgbtn::kOk | msgbtn::kCancel) : msgbtn::kOk;
}

// Linear search. On a match every line is cleared before the first three are set, so any fourth to
// tenth line the caller wrote is lost; the agreement fields are left as they were.
bool ApplyPredefinedMessage(TMessage2InfoRec& rec) {
    for (const auto& p : kPredefined) {
        if (p.number != rec.number) continue;
        rec.kind = static_cast<std::uint8_t>(p.kind);
        rec.buttons = msgbtn::kOk;
        rec.caption = p.caption;
        for (auto& line : rec.lines) line = TMessage2Line{};
        for (int i = 0; i < 3; ++i) rec.lines[static_cast<std::size_t>(i)].text = p.lines[i];
        return true;
    }
    return false;
}

namespace {
std::string ClipboardHead(const std::string& caption) {
    const std::string rule = "---------------------------";
    return rule + "\r\n" + caption + "\r\n" + rule + "\r\n";
}
}  // namespace

// Empty lines are kept, so the copy is always the head followed by ten CR LF lines.
std::string Message2ClipboardText(const TMessage2InfoRec& rec) {
    std::string out = ClipboardHead(rec.caption);
    for (const auto& line : rec.lines) out += line.text + "\r\n";
    return out;
}

// Empty lines are skipped, so a gap between filled lines leaves no blank line in the text.
std::string Message2Text(const TMessage2InfoRec& rec) {
    std::string out;
    for (const auto& line : rec.lines) {
        if (line.text.empty()) continue;
        if (!out.empty()) out += '\r';
        out += line.text;
    }
    return out;
}

void PrepareMessageInfo(TMessageInfoRec& rec) { rec = TMessageInfoRec{}; }

// A CR goes before every line even when the main message is empty, so such a text begins with a
// CR.
std::string MessageInfoText(const TMessageInfoRec& rec) {
    std::string out = rec.mainMessage;
    for (const auto& line : rec.lines) out += "\r" + line;
    return out;
}

std::string MessageInfoClipboardText(const TMessageInfoRec& rec) {
    std::string out = ClipboardHead(rec.caption);
    std::string message = rec.mainMessage;
    std::size_t start = 0;
    for (;;) {
        // A CR followed by LF counts as one break because the LF is skipped below: "a\r\nb" gives
        // the lines a and b with no empty line between. A bare LF stays inside its line.
        std::size_t cr = message.find('\r', start);
        out += message.substr(start, cr == std::string::npos ? std::string::npos : cr - start) + "\r\n";
        if (cr == std::string::npos) break;
        start = cr + 1;
        if (start < message.size() && message[start] == '\n') ++start;
    }
    for (const auto& line : rec.lines) out += line + "\r\n";
    return out;
}

}  // namespace korvel
