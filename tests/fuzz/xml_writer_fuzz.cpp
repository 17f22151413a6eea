// Values in the intermediate file: whatever text an item holds, the file is
// well-formed, and libxml2 followed by the importer's second unescape gives
// the text back (characters XML forbids read back as blanks of their width).
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>

#include "export/xml_save_doc.h"
#include "platform/cp932.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korvel;

namespace {

// Code points of strict UTF-8; false for anything else.
bool Decode(const std::string& s, std::u32string& out) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out += cp;
        i += n;
    }
    return true;
}

std::string Encode(char32_t cp) {
    std::string o;
    if (cp < 0x80) {
        o += static_cast<char>(cp);
    } else if (cp < 0x800) {
        o += static_cast<char>(0xC0 | (cp >> 6));
        o += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        o += static_cast<char>(0xE0 | (cp >> 12));
        o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        o += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        o += static_cast<char>(0xF0 | (cp >> 18));
        o += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        o += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return o;
}

std::string Cp932Form(const std::string& ch) {
    try {
        return FromCp932(ToCp932(ch));
    } catch (const EncodingError&) {
        return ch;  // written as a character reference
    }
}

// The text as it must read back: control characters XML forbids a blank,
// U+FFFE and U+FFFF a full-width blank; in an attribute the parser makes a
// literal tab or line feed a blank too. A character code page 932 holds
// reads back as CP932 reads it (¢ is written 81 91 and read as ￠, as on
// Windows); the program's texts come from CP932 and never change so.
std::string Expected(const std::u32string& text, bool attribute) {
    std::string o;
    for (char32_t cp : text) {
        if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || (attribute && (cp == '\t' || cp == '\n')))
            o += ' ';
        else if (cp == 0xFFFE || cp == 0xFFFF)
            o += "\xE3\x80\x80";
        else
            o += Cp932Form(Encode(cp));
    }
    return o;
}

// The importer's second unescape.
std::string Unescape(const std::string& s) {
    static const std::pair<std::string, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string o;
    for (std::size_t i = 0; i < s.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities)
            if (s.compare(i, entity.size(), entity) == 0) {
                o += c;
                i += entity.size();
                replaced = true;
                break;
            }
        if (!replaced) o += s[i++];
    }
    return o;
}

std::string Owned(xmlChar* text) {
    std::unique_ptr<xmlChar, decltype(xmlFree)> t(text, xmlFree);
    fuzz::Check(t != nullptr, "an item is there");
    return reinterpret_cast<const char*>(t.get());
}

void Quiet(void*, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, Quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::string text = in.Text();
    const std::string attr = std::string(in.Rest());
    std::u32string textCodes, attrCodes;
    if (!Decode(text, textCodes) || !Decode(attr, attrCodes)) return 0;  // the program's texts are UTF-8

    TXmlSaveDoc doc("1.0", "", "Shift_JIS");
    doc.CreateRoot("REPORT", "");
    auto row = doc.AddNode(TXmlSaveDoc::kNoNode, "T", "line", attr);
    doc.AddTextNode(row, "T_0100", text);
    doc.AddTextNode(row, "T_0200", text, "kind", attr);
    const std::string bytes = doc.SaveToString();

    TXmlSaveDoc interned("1.0", "", "Shift_JIS");
    interned.CreateRoot("REPORT", "");
    auto row2 = interned.AddNode(TXmlSaveDoc::kNoNode, interned.Intern("T"), interned.Intern("line"), attr);
    interned.AddTextNode(row2, interned.Intern("T_0100"), text);
    interned.AddTextNode(row2, "T_0200", text, "kind", attr);
    fuzz::Check(interned.SaveToString() == bytes, "interned names write the same");

    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> parsed(
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "fuzz.xml", "CP932",
                      XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_HUGE),
        xmlFreeDoc);
    fuzz::Check(parsed != nullptr, "the file is well-formed");
    xmlNodePtr t = xmlDocGetRootElement(parsed.get())->children;
    fuzz::Check(t && t->children && t->children->next, "the rows are there");
    auto prop = [](xmlNodePtr n, const char* name) { return Owned(xmlGetProp(n, reinterpret_cast<const xmlChar*>(name))); };
    fuzz::Check(Unescape(prop(t, "line")) == Expected(attrCodes, true), "an attribute reads back");
    fuzz::Check(Unescape(Owned(xmlNodeGetContent(t->children))) == Expected(textCodes, false), "a text reads back");
    fuzz::Check(Unescape(Owned(xmlNodeGetContent(t->children->next))) == Expected(textCodes, false),
                "a text with an attribute reads back");
    fuzz::Check(Unescape(prop(t->children->next, "kind")) == Expected(attrCodes, true), "its attribute reads back");
    return 0;
}
