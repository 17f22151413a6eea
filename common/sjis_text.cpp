/*
 * Fits texts into byte widths counted as CP932 counts them. The cp932 functions work on CP932
 * bytes and find lead bytes by walking from the first byte. The UTF-8 functions take one of two
 * routes: some convert to CP932, apply the cp932 rule and convert back, and others count CP932
 * widths directly on the UTF-8 characters through FitPrefix and NextChar. NormalizeText and
 * RemoveBlanks handle half-width spaces and the full-width space U+3000.
 */
#include "common/sjis_text.h"

#include "platform/cp932.h"

namespace korvel {
namespace cp932 {

// Walks from the first byte, so a trail byte is skipped as part of its pair and is never tested as
// a lead.
void RepairDoubleByte(std::string& b) {
    std::size_t i = 0;
    while (i < b.size()) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (!IsLeadByte(c)) {
            ++i;
            continue;
        }
        if (i + 1 >= b.size()) {
            b[i] = ' ';
            break;
        }
        if (!IsTrailByte(static_cast<unsigned char>(b[i + 1]))) {
            b[i] = ' ';
            b[i + 1] = ' ';
        }
        i += 2;
    }
}

std::string FixedWidthLeft(const std::string& bytes, std::size_t width) {
    std::string s = bytes;
    // Pads, then cuts: "AB" at width 4 becomes "AB  ". A six-byte text at width 4 keeps four
    // bytes, and the repair blanks a lead byte left in the last position.
    if (s.size() < width) s.append(width - s.size(), ' ');
    s.resize(width);
    RepairDoubleByte(s);
    return s;
}

std::string FixedWidthRight(const std::string& bytes, std::size_t width) {
    if (bytes.size() < width && width - bytes.size() > 510) return {};
    std::string s = bytes.size() < width ? std::string(width - bytes.size(), ' ') + bytes : bytes;
    return s.substr(s.size() - width);
}

namespace {
// lead[i] is true when byte i starts a double-byte character, found by
// walking from the first byte so trail bytes are never taken for leads.
std::vector<bool> LeadMap(const std::string& b) {
    std::vector<bool> lead(b.size(), false);
    for (std::size_t i = 0; i < b.size();) {
        if (IsLeadByte(static_cast<unsigned char>(b[i]))) {
            lead[i] = true;
            i += 2;
        } else {
            ++i;
        }
    }
    return lead;
}
}  // namespace

std::vector<std::string> SplitByWidth(const std::string& b, std::size_t width) {
    std::vector<std::string> pieces;
    // With width 0 the loop would never advance, so a single empty piece comes back at once.
    if (width == 0) return {std::string()};
    std::vector<bool> lead = LeadMap(b);
    std::size_t p = 0;
    while (p < b.size()) {
        std::size_t n = width;
        // probe is the last byte the piece would hold. When it is a lead byte, its trail would
        // fall into the next piece, so the piece stops one byte short. For example, at width 2
        // over "A" plus a two-byte character, the pieces are "A" and then the character.
        std::size_t probe = p + width - 1;
        if (probe >= b.size()) probe = b.size() - 1;
        if (lead[probe] && width > 1) n = width - 1;
        pieces.push_back(b.substr(p, n));
        p += n;
    }
    if (pieces.empty()) pieces.emplace_back();
    return pieces;
}

std::string CutBytes(const std::string& b, std::size_t width) {
    if (b.size() <= width) return b;
    std::vector<bool> lead = LeadMap(b);
    std::size_t n = width;
    // A lead byte in the last kept position is dropped with its trail, so CutBytes of 4 over three
    // ASCII bytes plus a two-byte character keeps three bytes.
    if (n > 0 && lead[n - 1]) --n;
    return b.substr(0, n);
}

}  // namespace cp932

namespace {

// Byte width of one character in CP932: ASCII and half-width katakana take
// one byte, every other character two. Counting on the UTF-8 form gives the
// same cuts as cutting the CP932 bytes and repairing them, without the two
// conversions per name (the register has a name or two per asset).
std::size_t NextChar(const std::string& s, std::size_t i, std::size_t& width) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    if (i + n > s.size()) n = s.size() - i;
    unsigned cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    // For example, U+FF71 (half-width katakana) counts 1 byte and U+3042 counts 2, whatever their
    // UTF-8 length.
    width = (cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F)) ? 1 : 2;
    return n;
}

// The longest prefix starting at `from` whose CP932 form fits `width` bytes.
std::size_t FitPrefix(const std::string& s, std::size_t from, std::size_t width, std::size_t& used) {
    used = 0;
    std::size_t i = from;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {  // NextChar's answer for ASCII, without asking
            if (used + 1 > width) break;
            ++used;
            ++i;
            continue;
        }
        std::size_t w = 0;
        std::size_t n = NextChar(s, i, w);
        // Stops before the first character that would overflow. At width 3, "aあb" keeps "a" and
        // "あ" (used 3) and returns 4 UTF-8 bytes.
        if (used + w > width) break;
        used += w;
        i += n;
    }
    return i - from;
}

}  // namespace

std::string CutName16(const std::string& utf8) {
    std::size_t used = 0;
    // FitPrefix returns the UTF-8 bytes kept, and `used` holds the CP932 bytes they take, so the
    // padding makes the CP932 form exactly 16 bytes. "ab" gets 14 blanks; nine hiragana keep eight
    // (used 16) with no blanks.
    std::string out = utf8.substr(0, FitPrefix(utf8, 0, 16, used));
    out.append(16 - used, ' ');
    return out;
}

std::string FixedWidthLeft(const std::string& utf8, std::size_t width) {
    return FromCp932(cp932::FixedWidthLeft(ToCp932(utf8), width));
}

std::vector<std::string> SplitByWidth(const std::string& utf8, std::size_t width) {
    // Widths 0 and 1 go through the CP932 form, because here FitPrefix could keep nothing of a
    // two-byte character and the loop below would never advance.
    if (width < 2) {
        std::vector<std::string> out;
        for (auto& piece : cp932::SplitByWidth(ToCp932(utf8), width)) out.push_back(FromCp932(piece));
        return out;
    }
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t used = 0;
        std::size_t n = FitPrefix(utf8, i, width, used);
        out.push_back(utf8.substr(i, n));
        i += n;
    }
    if (out.empty()) out.emplace_back();
    return out;
}

std::string CutBytes(const std::string& utf8, std::size_t width) {
    return FromCp932(cp932::CutBytes(ToCp932(utf8), width));
}

namespace {
const std::string kWideSpace = "\xE3\x80\x80";  // U+3000 in UTF-8

std::string TrimHalf(const std::string& s) {
    // Every byte up to and including ' ' counts as a blank, so tabs, line breaks and other control
    // bytes are trimmed at both ends too.
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}
}  // namespace

std::string NormalizeText(const std::string& utf8) {
    std::string s = TrimHalf(utf8);
    while (s.compare(0, kWideSpace.size(), kWideSpace) == 0) s = TrimHalf(s.substr(kWideSpace.size()));
    while (s.size() >= kWideSpace.size() && s.compare(s.size() - kWideSpace.size(), kWideSpace.size(), kWideSpace) == 0)
        s = TrimHalf(s.substr(0, s.size() - kWideSpace.size()));
    return s;
}

std::string RemoveBlanks(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        // Only the ASCII space and U+3000 are dropped; tabs and other control characters are
        // copied.
        if (utf8[i] == ' ') {
            ++i;
        } else if (utf8.compare(i, kWideSpace.size(), kWideSpace) == 0) {
            i += kWideSpace.size();
        } else {
            out += utf8[i++];
        }
    }
    return out;
}

}  // namespace korvel
