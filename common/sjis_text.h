#pragma once
// Rules that count or cut bytes. They run on the CP932 form of a text, as the
// importing product and the accounting product count them, and never leave
// half a double-byte character behind.
#include <string>
#include <vector>

namespace korvel {

// CP932-byte forms (input and output are CP932 bytes).
namespace cp932 {
// A lead byte without a proper trail byte becomes a blank together with the
// byte after it; a lead byte in the last position becomes a blank.
void RepairDoubleByte(std::string& bytes);
// Pads with blanks to `width`, cuts to `width`, repairs the cut.
std::string FixedWidthLeft(const std::string& bytes, std::size_t width);
// Pads on the left and keeps the last `width` bytes; more than 510 blanks of
// padding give empty text.
std::string FixedWidthRight(const std::string& bytes, std::size_t width);
// Pieces of at most `width` bytes; a double-byte character is never cut.
// Always at least one piece.
std::vector<std::string> SplitByWidth(const std::string& bytes, std::size_t width);
// At most `width` bytes, dropping a double-byte character that would be cut.
std::string CutBytes(const std::string& bytes, std::size_t width);
}  // namespace cp932

// UTF-8 forms of the same rules.
// 16-byte name of the schedules: padded with blanks, cut, repaired.
std::string CutName16(const std::string& utf8);
std::string FixedWidthLeft(const std::string& utf8, std::size_t width);
std::vector<std::string> SplitByWidth(const std::string& utf8, std::size_t width);
std::string CutBytes(const std::string& utf8, std::size_t width);

// Trim, then strip leading and trailing full-width spaces (trimming again).
std::string NormalizeText(const std::string& utf8);
// Drops every half-width and full-width space.
std::string RemoveBlanks(const std::string& utf8);

}  // namespace korvel
