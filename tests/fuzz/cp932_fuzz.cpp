// Text crossing into and out of code page 932, and every rule that counts
// or cuts its bytes: a conversion either fails cleanly or round-trips, and a
// cut never splits a double-byte character and never loses text that fits.
#include <string>
#include <vector>

#include "common/sjis_text.h"
#include "export/moji_bunkatu.h"
#include "platform/cp932.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korvel;

namespace {

// Whether the bytes are CP932 text with every double-byte character whole.
bool Whole(const std::string& b) {
    for (std::size_t i = 0; i < b.size(); ++i)
        if (IsLeadByte(static_cast<unsigned char>(b[i])) && (++i == b.size() || !IsTrailByte(static_cast<unsigned char>(b[i]))))
            return false;
    return true;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Characters of a UTF-8 text.
std::vector<std::string> Characters(const std::string& u) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < u.size();) {
        const unsigned char c = static_cast<unsigned char>(u[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.push_back(u.substr(i, n));
        i += n;
    }
    return out;
}

// The longest prefix of whole characters of `u` from `from` whose CP932
// form fits `width` bytes, counted character by character.
std::string LongestFit(const std::string& u, std::size_t from, std::size_t width) {
    std::string fit;
    std::size_t used = 0;
    for (const auto& c : Characters(u.substr(from))) {
        const std::size_t w = Cp932Length(c);
        if (used + w > width) break;
        used += w;
        fit += c;
    }
    return fit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::size_t width = in.Byte() % 64;
    const std::string bytes(in.Rest());

    // Byte forms work on any bytes and never leave half a character.
    std::string repaired = bytes;
    cp932::RepairDoubleByte(repaired);
    fuzz::Check(repaired.size() == bytes.size() && Whole(repaired), "repair leaves whole characters");
    const std::string left = cp932::FixedWidthLeft(bytes, width);
    fuzz::Check(left.size() == width && Whole(left), "fixed width left");
    const std::string right = cp932::FixedWidthRight(bytes, width);
    fuzz::Check(right.empty() || right.size() == width, "fixed width right");
    const std::string cut = cp932::CutBytes(bytes, width);
    fuzz::Check(cut.size() <= width && StartsWith(bytes, cut), "byte cut is a prefix");
    if (Whole(bytes)) {
        fuzz::Check(Whole(cut), "byte cut keeps whole characters");
        fuzz::Check(cut.size() + 1 >= std::min(width, bytes.size()), "byte cut drops at most one character");
        std::string joined;
        for (const auto& piece : cp932::SplitByWidth(bytes, width)) {
            fuzz::Check(piece.size() <= std::max<std::size_t>(width, 1), "a piece fits");
            if (width > 1) fuzz::Check(Whole(piece), "a piece keeps whole characters");
            joined += piece;
        }
        if (width > 0) fuzz::Check(joined == bytes, "pieces lose nothing");
    }

    // Text: bytes that decode round-trip through the program's UTF-8.
    std::string u;
    try {
        u = FromCp932(bytes);
    } catch (const EncodingError&) {
        return 0;
    }
    const std::string back = ToCp932(u);
    fuzz::Check(FromCp932(back) == u, "CP932 round trip");
    fuzz::Check(Cp932Length(u) == back.size(), "byte length of a text");
    std::string appended = "x";
    fuzz::Check(AppendCp932(appended, u) && appended == "x" + back, "append form");

    const std::string fit16 = LongestFit(u, 0, 16);
    fuzz::Check(CutName16(u) == fit16 + std::string(16 - Cp932Length(fit16), ' '), "16-byte name");
    fuzz::Check(CutBytes(u, width) == LongestFit(u, 0, width), "cut of a text");
    fuzz::Check(Cp932Length(FixedWidthLeft(u, width)) == width, "fixed width of a text");
    if (width >= 2) {
        TMojiBunkatu splitter;
        splitter.SplitByWidth(u, static_cast<int>(width));
        fuzz::Check(splitter.Count == static_cast<int>(splitter.Items.size()) && splitter.Count >= 1, "piece count");
        std::size_t at = 0;
        for (const auto& piece : splitter.Items) {
            fuzz::Check(piece == LongestFit(u, at, width), "each piece is as long as fits");
            at += piece.size();
        }
        fuzz::Check(at == u.size(), "pieces of text lose nothing");
    }
    // The delimiter split ends; its pieces are text.
    TMojiBunkatu fields;
    fields.Split(u);
    fuzz::Check(fields.Count >= 1 && fields.Get(fields.Count) == "", "delimiter split");
    (void)NormalizeText(u);
    (void)RemoveBlanks(u);
    return 0;
}
