#pragma once
// Texts that come from outside (a data name, a lock holder's or another
// computer's name, an argument) on their way to a terminal.
#include <cstddef>
#include <string>

namespace korvel {

// Bytes of the UTF-8 character that starts at `i`, or 0 when none does: a
// byte that begins no character, or a character cut short.
std::size_t Utf8CharacterBytes(const std::string& text, std::size_t i);

// The text as a terminal may show it. A control character (C0, DEL, C1) would
// move the cursor, recolour or retitle the terminal of whoever reads it, and a
// byte that begins no character may be taken for one; each becomes "?". Line
// breaks and tabs stay when `keepLayout` is set (a message's own lines).
std::string PrintableText(const std::string& text, bool keepLayout = false);

}  // namespace korvel
