#pragma once
// The one place where text crosses between the program's UTF-8 and the
// Windows code page 932 bytes that the databases, ini files, logs and the
// intermediate file use. Plain "SHIFT_JIS" must never be used instead: it
// lacks ～ (81 60), the NEC and IBM extensions (① ㈱ 髙) and maps others
// differently.
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvel {

class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// UTF-8 to CP932. Throws EncodingError for a character CP932 cannot hold.
std::string ToCp932(std::string_view utf8);
// Appends ToCp932(utf8) to `out`; false, with `out` unchanged, where
// ToCp932 would throw. For writers that gather many short texts.
bool AppendCp932(std::string& out, std::string_view utf8);
// CP932 to UTF-8. Throws EncodingError for bytes that are no CP932 text.
std::string FromCp932(std::string_view cp932);

// The Shift-JIS byte classes every byte-counting rule relies on.
constexpr bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
constexpr bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Byte length of the CP932 form of a UTF-8 text.
std::size_t Cp932Length(std::string_view utf8);

}  // namespace korvel
