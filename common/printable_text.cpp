/*
 * Rewrites outside text for a terminal one UTF-8 character at a time: Utf8CharacterBytes measures
 * each character, and PrintableText either copies it or puts "?" in its place.
 */
#include "common/printable_text.h"

namespace korvel {

std::size_t Utf8CharacterBytes(const std::string& text, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx
    // three and 11110xxx four; any other lead gives 0.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

std::string PrintableText(const std::string& text, bool keepLayout) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = Utf8CharacterBytes(text, i);
        const bool layout = keepLayout && (c == '\n' || c == '\t');
        // A two-byte character led by 0xC2 with a second byte below 0xA0 is U+0080 to U+009F (C1),
        // so 0xC2 0x85 becomes a single "?".
        const bool control = n == 1 ? (c < 0x20 || c == 0x7F) && !layout
                                    : n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (n == 0 || control) {
            out += '?';
            i += n == 0 ? 1 : n;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace korvel
