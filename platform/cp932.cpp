#include "platform/cp932.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace korvel {
namespace {

// iconv descriptors are not thread-safe, so each thread keeps its own pair.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw EncodingError(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string Convert(std::string_view in, const char* what) {
        std::string out;
        out.resize(in.size() * 2 + 8);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        size_t done = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + done;
            size_t dstLeft = out.size() - done;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            done = out.size() - dstLeft;
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG) {
                    out.resize(out.size() * 2);
                    continue;
                }
                throw EncodingError(std::string(what) + ": invalid or unconvertible text at byte " +
                                    std::to_string(in.size() - srcLeft));
            }
        }
        out.resize(done);
        return out;
    }

private:
    iconv_t cd_;
};

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

Converter& ToConverter() {
    thread_local Converter conv("CP932", "UTF-8");
    return conv;
}

Converter& FromConverter() {
    thread_local Converter conv("UTF-8", "CP932");
    return conv;
}

constexpr const char* kToWhat = "UTF-8 to CP932";
constexpr const char* kFromWhat = "CP932 to UTF-8";

// Names, era names and the like go back and forth one short text at a time;
// an iconv call per text costs more than the rest of the text's handling.
// Both codes are stateless, so a text converts as its characters do one by
// one: each character is asked of iconv once and its answer kept. Only
// answers iconv gives are kept; whatever is not plainly one convertible
// character (malformed input, a character without a counterpart) sends the
// whole text to iconv as before, so results and errors stay iconv's own.
// The answers are shared by all threads (the server library converts on
// many): an entry only ever goes from "not asked" to its one answer, so two
// threads asking at once merely store the same value twice.
namespace memo {

// toCp: 0 not asked yet, kNone no single CP932 character, 0x100 | byte for a
// single byte, lead << 8 | trail for a double byte; by code point.
constexpr std::uint16_t kNone = 0xFFFF;
std::atomic<std::uint16_t> toCp[0x10000];
// fromCp: 0 not asked yet, kNoneFrom no single character, else the UTF-8
// length in the top byte and the bytes below it, first byte first; by byte
// or lead << 8 | trail.
constexpr std::uint32_t kNoneFrom = 0xFFFFFFFF;
std::atomic<std::uint32_t> fromCp[0x10000];

// The fast paths copy ASCII through unchanged; they are only used when iconv
// does the same.
bool AsciiIsIdentity() {
    std::string all;
    for (int c = 0; c < 0x80; ++c) all += static_cast<char>(c);
    try {
        return ToConverter().Convert(all, kToWhat) == all && FromConverter().Convert(all, kFromWhat) == all;
    } catch (const EncodingError&) {
        return false;
    }
}

bool Usable() {
    static const bool same = AsciiIsIdentity();
    return same;
}

std::uint16_t AskTo(std::string_view ch) {
    std::string r;
    try {
        r = ToConverter().Convert(ch, kToWhat);
    } catch (const EncodingError&) {
        return kNone;
    }
    auto b0 = static_cast<unsigned char>(r.empty() ? 0 : r[0]);
    if (r.size() == 1) return static_cast<std::uint16_t>(0x100 | b0);
    if (r.size() == 2 && IsLeadByte(b0)) {
        auto b1 = static_cast<unsigned char>(r[1]);
        return static_cast<std::uint16_t>((b0 << 8) | b1);
    }
    return kNone;
}

std::uint32_t AskFrom(std::string_view ch) {
    std::string r;
    try {
        r = FromConverter().Convert(ch, kFromWhat);
    } catch (const EncodingError&) {
        return kNoneFrom;
    }
    if (r.empty() || r.size() > 3) return kNoneFrom;
    auto b0 = static_cast<unsigned char>(r[0]);
    std::size_t expected = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : 0;
    if (expected != r.size()) return kNoneFrom;
    std::uint32_t v = static_cast<std::uint32_t>(r.size()) << 24;
    for (std::size_t k = 0; k < r.size(); ++k)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(r[k])) << (16 - 8 * k);
    return v;
}

// Appends the text's conversion to `out`. False, with `out` holding some of
// it, when the text must go to iconv whole.
bool ToCp932(std::string_view in, std::string& out) {
    if (!Usable()) return false;
    const std::size_t start = out.size();
    out.resize(start + in.size());  // no character grows in CP932
    char* w = out.data() + start;
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            *w++ = static_cast<char>(c);
            ++i;
            continue;
        }
        // Only the shortest forms of BMP characters other than surrogates,
        // so that one code point stands for one byte sequence.
        std::uint32_t cp;
        std::size_t len;
        if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 >= n || (s[i + 1] & 0xC0) != 0x80) return false;
            cp = (static_cast<std::uint32_t>(c & 0x1F) << 6) | (s[i + 1] & 0x3Fu);
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (i + 2 >= n || (s[i + 1] & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80) return false;
            cp = (static_cast<std::uint32_t>(c & 0x0F) << 12) | (static_cast<std::uint32_t>(s[i + 1] & 0x3F) << 6) |
                 (s[i + 2] & 0x3Fu);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            len = 3;
        } else {
            return false;
        }
        std::uint16_t v = toCp[cp].load(std::memory_order_relaxed);
        if (v == 0) {
            v = AskTo(in.substr(i, len));
            toCp[cp].store(v, std::memory_order_relaxed);
        }
        if (v == kNone) return false;
        if (v < 0x200) {
            *w++ = static_cast<char>(v & 0xFF);
        } else {
            *w++ = static_cast<char>(v >> 8);
            *w++ = static_cast<char>(v & 0xFF);
        }
        i += len;
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return true;
}

bool FromCp932(std::string_view in, std::string& out) {
    if (!Usable()) return false;
    const std::size_t start = out.size();
    out.resize(start + in.size() * 3);  // a half-width kana byte takes three
    char* w = out.data() + start;
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            *w++ = static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t len = 1;
        std::uint32_t key = c;
        if (IsLeadByte(c)) {
            if (i + 1 >= n) return false;
            key = (static_cast<std::uint32_t>(c) << 8) | s[i + 1];
            len = 2;
        }
        std::uint32_t v = fromCp[key].load(std::memory_order_relaxed);
        if (v == 0) {
            v = AskFrom(in.substr(i, len));
            fromCp[key].store(v, std::memory_order_relaxed);
        }
        if (v == kNoneFrom) return false;
        const std::size_t bytes = v >> 24;
        *w++ = static_cast<char>((v >> 16) & 0xFF);
        if (bytes > 1) *w++ = static_cast<char>((v >> 8) & 0xFF);
        if (bytes > 2) *w++ = static_cast<char>(v & 0xFF);
        i += len;
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return true;
}

}  // namespace memo

}  // namespace

std::string ToCp932(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    std::string out;
    if (memo::ToCp932(utf8, out)) return out;
    return ToConverter().Convert(utf8, kToWhat);
}

bool AppendCp932(std::string& out, std::string_view utf8) {
    const std::size_t size = out.size();
    if (IsAscii(utf8)) {
        out.append(utf8);
        return true;
    }
    if (memo::ToCp932(utf8, out)) return true;
    out.resize(size);
    try {
        out += ToConverter().Convert(utf8, kToWhat);
    } catch (const EncodingError&) {
        return false;
    }
    return true;
}

std::string FromCp932(std::string_view cp932) {
    if (IsAscii(cp932)) return std::string(cp932);
    std::string out;
    if (memo::FromCp932(cp932, out)) return out;
    return FromConverter().Convert(cp932, kFromWhat);
}

std::size_t Cp932Length(std::string_view utf8) {
    if (IsAscii(utf8)) return utf8.size();
    return ToCp932(utf8).size();
}

}  // namespace korvel
