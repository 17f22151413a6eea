/*
 * Splits a text at a delimiter after converting it to code page 932, so the second byte of a
 * two-byte character is never taken for a delimiter, quote or blank, then converts each piece
 * back. SplitByWidth hands the work to a width-based splitter. Every method keeps Count equal to
 * the size of Items, and Get returns empty outside that range.
 */
#include "export/moji_bunkatu.h"

#include "common/sjis_text.h"
#include "platform/cp932.h"

namespace korvel {

void TMojiBunkatu::Clear() {
    Items.clear();
    Count = 0;
}

void TMojiBunkatu::Split(const std::string& text) {
    Clear();
    const std::string b = ToCp932(text);
    std::vector<std::string> pieces;
    const std::size_t n = b.size();
    auto code = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    // A NUL separates like a blank: the text is not cut there, and every
    // step moves on (a NUL stopped the piece without being stepped over, and
    // the loop appended empty pieces forever).
    auto skipBlanks = [&](std::size_t& i) {
        while (i < n && code(i) <= 32) ++i;
    };
    std::size_t i = 0;
    skipBlanks(i);
    while (i < n) {
        const std::size_t start = i;
        std::string piece;
        // A piece that starts with a quote runs to the closing quote. A doubled quote inside
        // stands for one quote, blanks and delimiters inside are kept, and an unclosed quote takes
        // the rest of the text.
        if (b[i] == '"') {
            ++i;
            while (i < n) {
                if (IsLeadByte(code(i)) && i + 1 < n) {
                    piece.append(b, i, 2);
                    i += 2;
                } else if (b[i] == '"') {
                    if (i + 1 < n && b[i + 1] == '"') {
                        piece += '"';
                        i += 2;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    piece += b[i++];
                }
            }
        } else {
            // An unquoted piece also stops at any byte of 32 or below: with '.' as delimiter, "8
            // .0" gives "8" and "0", and "a b" gives "a" and "b".
            while (i < n && code(i) > 32 && b[i] != Delimiter) {
                if (IsLeadByte(code(i)) && i + 1 < n) {
                    piece.append(b, i, 2);
                    i += 2;
                } else {
                    piece += b[i++];
                }
            }
        }
        pieces.push_back(piece);
        skipBlanks(i);
        if (i < n && b[i] == Delimiter) {
            // A delimiter at the very end adds an empty last piece, so "8.0." gives "8", "0" and
            // "".
            if (i + 1 == n) pieces.emplace_back();
            ++i;
            skipBlanks(i);
        }
        if (i == start) ++i;  // never a step without a byte
    }
    // Empty or all-blank text still gives one empty piece, so Count is at least 1 after Split.
    if (pieces.empty()) pieces.emplace_back();
    for (auto& p : pieces) Items.push_back(FromCp932(p));
    Count = static_cast<int>(Items.size());
}

void TMojiBunkatu::SplitByWidth(const std::string& text, int width) {
    Clear();
    // A negative width is treated as 0.
    Items = korvel::SplitByWidth(text, static_cast<std::size_t>(width < 0 ? 0 : width));
    Count = static_cast<int>(Items.size());
}

std::string TMojiBunkatu::Get(int index) const {
    if (index < 0 || index >= Count) return {};
    return Items[static_cast<std::size_t>(index)];
}

}  // namespace korvel
