/*
 * Serialises the document into byte chunks as each element is added. Names are interned once as
 * serialised forms with ready-made tags. Values first have forbidden characters replaced, then are
 * escaped twice and converted to CP932. open_ holds the chain of unfinished elements; a start tag
 * stays open until the element gets content, so it can still end as "/>". Streamed, each full
 * chunk goes to the OutputFile and the copy and is then reused, and saving appends the closing
 * tags that ClosingTail derives from open_.
 */
#include "export/xml_save_doc.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/atomic_file.h"
#include "platform/cp932.h"

namespace korvel {
namespace {

// The size of a fresh chunk; a single request larger than this gets a chunk of exactly its own
// size.
constexpr std::size_t kChunk = 1 << 20;

// Control characters XML 1.0 does not allow anywhere in a document (tab,
// line feed and carriage return are allowed).
constexpr bool IsForbiddenControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// Bytes that send a value through Escape, the serialiser's escaping or
// the conversion: markup, carriage return, forbidden control characters and
// everything outside ASCII.
constexpr std::array<bool, 256> kNotPlain = [] {
    // Entries start false; an ASCII value holding none of the bytes set below is written exactly
    // as given.
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("&<>\"'\r")) t[c] = true;
    for (int c = 0; c < 0x20; ++c)
        if (IsForbiddenControl(static_cast<unsigned char>(c))) t[static_cast<std::size_t>(c)] = true;
    for (int c = 0x80; c < 0x100; ++c) t[static_cast<std::size_t>(c)] = true;
    return t;
}();

constexpr std::string_view kNonCharacters[] = {"\xEF\xBF\xBE", "\xEF\xBF\xBF"};  // U+FFFE, U+FFFF
constexpr std::string_view kWideBlank = "\xE3\x80\x80";                        // U+3000

// Characters XML 1.0 forbids become a blank of the same width: a control
// character a blank, U+FFFE and U+FFFF (two bytes wide, as every character
// beyond ASCII is counted) a full-width blank. Names keep the width their
// fixed-width items were cut to, and the file stays well-formed. Empty when
// nothing needs replacing.
std::string WithoutForbiddenCharacters(std::string_view utf8) {
    bool any = false;
    // This first pass only detects, so a value with nothing to replace costs no copy; each
    // position is checked against both three-byte sequences.
    for (std::size_t i = 0; i < utf8.size() && !any; ++i) {
        any = IsForbiddenControl(static_cast<unsigned char>(utf8[i]));
        for (auto nc : kNonCharacters) any = any || utf8.compare(i, nc.size(), nc) == 0;
    }
    if (!any) return {};
    std::string out;
    out.reserve(utf8.size());
    // Byte length is kept as well: a control byte becomes one blank and each three-byte sequence
    // becomes the three-byte U+3000, so the bytes A, 0x01, B become "A B".
    for (std::size_t i = 0; i < utf8.size();) {
        if (IsForbiddenControl(static_cast<unsigned char>(utf8[i]))) {
            out += ' ';
            ++i;
        } else if (utf8.compare(i, 3, kNonCharacters[0]) == 0 || utf8.compare(i, 3, kNonCharacters[1]) == 0) {
            out += kWideBlank;
            i += 3;
        } else {
            out += utf8[i++];
        }
    }
    return out;
}

// Whether a character reference to `cp` is itself allowed by XML 1.0.
bool IsXmlCharacter(unsigned cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

bool IsPlain(std::string_view s) {
    for (unsigned char c : s)
        if (kNotPlain[c]) return false;
    return true;
}

bool NeedsEscape(std::string_view s, bool attribute) {
    for (char c : s)
        if (c == '&' || c == '<' || c == '>' || c == '\'' || c == '\r' || (attribute && c == '"') || c == '"')
            return true;
    return false;
}

// The serialiser's own escaping: the value was escaped once by Escape, and
// this second pass makes that text plain character data.
void AppendMarkupEscaped(std::string& out, std::string_view s, bool attribute) {
    // Each run of untouched bytes is copied in one append; start marks the first byte not yet
    // copied. The apostrophe is left alone here, and a double quote is replaced only inside an
    // attribute.
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char* rep = nullptr;
        switch (s[i]) {
            case '&': rep = "&amp;"; break;
            case '<': rep = "&lt;"; break;
            case '>': rep = "&gt;"; break;
            case '"': rep = attribute ? "&quot;" : nullptr; break;
            case '\r': rep = "&#13;"; break;
            default: break;
        }
        if (!rep) continue;
        out.append(s.data() + start, i - start);
        out += rep;
        start = i + 1;
    }
    out.append(s.data() + start, s.size() - start);
}

// UTF-8 → CP932; a character CP932 cannot hold becomes a character reference.
void AppendFileText(std::string& out, std::string_view utf8) {
    // The whole value is converted in one call first; only when that reports failure does it go a
    // character at a time.
    if (AppendCp932(out, utf8)) return;
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The sequence length comes from the lead byte: below 0x80 it is one, 110xxxxx two,
        // 1110xxxx three, anything else four.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        std::string_view ch = utf8.substr(i, n);
        try {
            out += ToCp932(ch);
        } catch (const EncodingError&) {
            // The code point is decoded by hand, so F0 9F 98 80 gives 0x1F600 and is written
            // "&#x1F600;". A sequence cut off at the end decodes only the bytes present, and a
            // value outside XML's Char range, such as a surrogate, becomes a blank.
            unsigned cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
            for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
            if (!IsXmlCharacter(cp)) {
                out += ' ';  // bytes that are no character at all
            } else {
                char buf[16];
                std::snprintf(buf, sizeof buf, "&#x%X;", cp);
                out += buf;
            }
        }
        i += n;
    }
}

// A value as it lands in the file: Escape, the serialiser's escaping, CP932.
// Without markup both escapings leave the value as it is.
void AppendValue(std::string& out, std::string_view value, bool attribute) {
    // Forbidden characters go first, so neither escaping nor the conversion ever sees them; an
    // empty result means the value stays unchanged.
    const std::string clean = WithoutForbiddenCharacters(value);
    if (!clean.empty()) value = clean;
    if (!NeedsEscape(value, attribute)) {
        AppendFileText(out, value);
        return;
    }
    // The passes run in this order, so "a&b" becomes "a&amp;b" and then "a&amp;amp;b". A carriage
    // return survives Escape and becomes "&#13;" in the second pass. The conversion runs last, so
    // its character references are not escaped again.
    std::string once = TXmlSaveDoc::Escape(value);
    std::string twice;
    twice.reserve(once.size() + 16);
    AppendMarkupEscaped(twice, once, attribute);
    AppendFileText(out, twice);
}

// An element name: escaped once (names are not character data) and CP932.
std::string SerialName(std::string_view name) {
    std::string out;
    AppendFileText(out, NeedsEscape(name, true) ? TXmlSaveDoc::Escape(name) : std::string(name));
    return out;
}

}  // namespace

TXmlSaveDoc::TXmlSaveDoc(std::string version, std::string standalone, std::string encoding) {
    // The declaration is kept apart from the chunks: StreamTo sends it at once, and Emit puts it
    // first. It ends in CR LF, and standalone is left out when empty.
    declaration_ = "<?xml version=\"" + version + "\" encoding=\"" + encoding + "\"";
    if (!standalone.empty()) declaration_ += " standalone=\"" + standalone + "\"";
    declaration_ += "?>\r\n";
}

std::string TXmlSaveDoc::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* rep;
        switch (text[i]) {
            case '&': rep = "&amp;"; break;
            case '<': rep = "&lt;"; break;
            case '>': rep = "&gt;"; break;
            case '"': rep = "&quot;"; break;
            case '\'': rep = "&apos;"; break;
            default: continue;
        }
        out.append(text.data() + start, i - start);
        out += rep;
        start = i + 1;
    }
    out.append(text.data() + start, text.size() - start);
    return out;
}

// The map is keyed by the raw name. A new name takes the next index of names_, and tags_ is pushed
// in the same step, so both stay indexed alike; the tags are built from the serialised name.
std::uint32_t TXmlSaveDoc::NameId(const std::string& name) {
    auto it = nameIds_.find(name);
    if (it != nameIds_.end()) return it->second;
    auto id = static_cast<std::uint32_t>(names_.size());
    names_.push_back(SerialName(name));
    const std::string& n = names_.back();
    tags_.push_back({"<" + n + ">", "<" + n + "/>", "</" + n + ">"});
    nameIds_.emplace(name, id);
    return id;
}

// Interning the empty string yields an empty serialised name, which OpenChild treats as no
// attribute.
TXmlSaveDoc::NameRef TXmlSaveDoc::Intern(const std::string& name) { return NameRef{NameId(name)}; }

char* TXmlSaveDoc::NewChunk(std::size_t need) {
    // Streamed, chunks_ holds at most this one chunk: it is sent and emptied, then kept if big
    // enough and otherwise replaced by a bigger one. Unstreamed, every chunk stays for Emit and a
    // new one is added.
    if (out_ && !chunks_.empty()) {
        // Streamed: the full chunk leaves and its room is used again.
        Chunk& c = chunks_.back();
        Send(std::string_view(c.bytes.get(), c.size));
        c.size = 0;
        if (c.capacity >= need) return c.bytes.get();
        chunks_.clear();
    }
    Chunk c;
    c.capacity = std::max(kChunk, need);
    c.bytes.reset(new char[c.capacity]);
    chunks_.push_back(std::move(c));
    return chunks_.back().bytes.get();
}

void TXmlSaveDoc::Put(std::string_view bytes) {
    char* w = Room(bytes.size());
    std::memcpy(w, bytes.data(), bytes.size());
    Used(w + bytes.size());
}

// The returned view may point into scratch_, so it is valid only until the next Serial call; each
// caller uses it before serialising another value.
std::string_view TXmlSaveDoc::Serial(std::string_view value, bool attribute) {
    if (IsPlain(value)) return value;
    scratch_.clear();
    AppendValue(scratch_, value, attribute);
    return scratch_;
}

void TXmlSaveDoc::NoRoot() { throw std::logic_error("XML document has no document element"); }

void TXmlSaveDoc::CloseDownTo(Node parent) {
    // Every element deeper than parent is popped, innermost first. One whose start tag is still
    // open ends as "/>", and one with content ends as "</name>".
    while (!open_.empty() && open_.back().id != parent) {
        const Open& o = open_.back();
        const std::string& name = names_[o.name];
        if (o.startClosed) {
            char* w = Room(name.size() + 3);
            *w++ = '<';
            *w++ = '/';
            std::memcpy(w, name.data(), name.size());
            w += name.size();
            *w++ = '>';
            Used(w);
        } else {
            Put("/>");
        }
        open_.pop_back();
    }
    // Emptying the chain means parent was not an open element, so elements came out of document
    // order.
    if (open_.empty()) throw std::logic_error("XML elements must be added in document order");
}

void TXmlSaveDoc::OpenChild(Node parent, std::uint32_t name, std::uint32_t attrName, std::string_view attrValue) {
    CloseDownTo(ParentOrRoot(parent));
    Open& p = open_.back();
    // The parent gets its ">" only now that it has a child. The child's start tag is pushed with
    // startClosed false, so it can still end as "/>".
    if (!p.startClosed) {
        Put(">");
        p.startClosed = true;
    }
    Put("<");
    Put(names_[name]);
    if (attrName != kNoName && !names_[attrName].empty()) {
        Put(" ");
        Put(names_[attrName]);
        Put("=\"");
        Put(Serial(attrValue, true));
        Put("\"");
    }
    open_.push_back({next_++, name, false});
}

// The text of the element just opened, and its end.
void TXmlSaveDoc::TextAfterOpen(std::string_view text) {
    // This is the element OpenChild just pushed. Empty text ends it as "/>"; otherwise the ">",
    // the text and the end tag go in through a single Room request.
    const std::string& serial = names_[open_.back().name];
    if (text.empty()) {
        Put("/>");
    } else {
        std::string_view value = Serial(text, false);
        char* w = Room(value.size() + serial.size() + 4);
        *w++ = '>';
        std::memcpy(w, value.data(), value.size());
        w += value.size();
        *w++ = '<';
        *w++ = '/';
        std::memcpy(w, serial.data(), serial.size());
        w += serial.size();
        *w++ = '>';
        Used(w);
    }
    open_.pop_back();
}

TXmlSaveDoc::Node TXmlSaveDoc::CreateRoot(const std::string& name, const std::string& namespaceUri) {
    // There is only one document element; its start tag is left open like any other, and it stays
    // at the bottom of open_.
    if (root_ != kNoNode) throw std::logic_error("XML document has a document element already");
    std::uint32_t id = NameId(name);
    Put("<");
    Put(names_[id]);
    if (!namespaceUri.empty()) {
        Put(" xmlns=\"");
        Put(Serial(namespaceUri, true));
        Put("\"");
    }
    root_ = next_++;
    open_.push_back({root_, id, false});
    return root_;
}

TXmlSaveDoc::Node TXmlSaveDoc::AddNode(Node parent, const std::string& name, const std::string& attrName,
                                       const std::string& attrValue) {
    std::uint32_t id = NameId(name);
    OpenChild(parent, id, attrName.empty() ? kNoName : NameId(attrName), attrValue);
    return open_.back().id;
}

TXmlSaveDoc::Node TXmlSaveDoc::AddNode(Node parent, NameRef name, NameRef attrName, std::string_view attrValue) {
    OpenChild(parent, name.id, attrName.id, attrValue);
    return open_.back().id;
}

void TXmlSaveDoc::AddTextNode(Node parent, const std::string& name, const std::string& text,
                              const std::string& attrName, const std::string& attrValue) {
    std::uint32_t id = NameId(name);
    // Without an attribute, the NameRef overload writes the element whole whenever parent is the
    // top open element.
    if (attrName.empty()) {
        AddTextNode(parent, NameRef{id}, text);
        return;
    }
    OpenChild(parent, id, NameId(attrName), attrValue);
    TextAfterOpen(text);
}

void TXmlSaveDoc::AddTextNode(Node parent, NameRef name, std::string_view text) {
    parent = ParentOrRoot(parent);
    if (open_.empty() || open_.back().id != parent) {
        OpenChild(parent, name.id, kNoName, {});
        TextAfterOpen(text);
        return;
    }
    // A child of the element just opened or just continued, which is how
    // the schedules' items come: the whole element in one piece.
    Open& p = open_.back();
    const Tags& tags = tags_[name.id];
    const std::string_view value = IsPlain(text) ? text : Serial(text, false);
    // One Room request covers the worst case: a possible ">" for the parent, plus either the empty
    // tag or the open tag, value and close tag. The element never enters open_.
    const std::size_t need =
        1 + (text.empty() ? tags.empty.size() : tags.open.size() + value.size() + tags.close.size());
    char* w = Room(need);
    if (!p.startClosed) {
        *w++ = '>';
        p.startClosed = true;
    }
    auto put = [&w](std::string_view b) {
        std::memcpy(w, b.data(), b.size());
        w += b.size();
    };
    if (text.empty()) {
        put(tags.empty);
    } else {
        put(tags.open);
        put(value);
        put(tags.close);
    }
    Used(w);
    ++next_;  // the element's number, as OpenChild would have taken it
}

// Every still-open element is ended, innermost first, without changing open_. An element whose
// start tag is open gets "/>".
std::string TXmlSaveDoc::ClosingTail() const {
    std::string tail;
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        if (it->startClosed) {
            tail += "</";
            tail += names_[it->name];
            tail += '>';
        } else {
            tail += "/>";
        }
    }
    return tail;
}

template <typename Sink>
void TXmlSaveDoc::Emit(Sink& sink) const {
    sink(std::string_view(declaration_));
    for (const auto& c : chunks_) sink(std::string_view(c.bytes.get(), c.size));
    const std::string tail = ClosingTail();
    sink(std::string_view(tail));
}

void TXmlSaveDoc::StreamTo(const std::string& path, bool awaitReader) {
    // The declaration has to reach the file before any element bytes, so streaming starts before
    // CreateRoot; a second call also throws.
    if (out_ || root_ != kNoNode) throw std::logic_error("StreamTo comes before the document element");
    out_ = std::make_unique<OutputFile>(path, kNewFileMode, awaitReader);
    outPath_ = path;
    Send(declaration_);
}

void TXmlSaveDoc::CopyTo(TDocumentCopy* copy) {
    if (out_) throw std::logic_error("CopyTo comes before StreamTo");
    copy_ = copy;
}

void TXmlSaveDoc::Send(std::string_view bytes) const {
    out_->Write(bytes);
    if (copy_) copy_->Write(bytes);
}

std::string TXmlSaveDoc::SaveToString() const {
    if (out_) throw std::logic_error("a streamed document is not kept in memory");
    std::string all;
    std::size_t size = declaration_.size();
    for (const auto& c : chunks_) size += c.size;
    all.reserve(size + 64);
    auto sink = [&](std::string_view chunk) { all += chunk; };
    Emit(sink);
    return all;
}

void TXmlSaveDoc::SaveToFile(const std::string& path) const {
    // Streamed, chunks_ holds only the unsent remainder; it goes out with the closing tail, and
    // the copy commits before the file. A second call throws, because the OutputFile refuses
    // writes after its commit.
    if (out_) {
        if (path != outPath_) throw std::logic_error("a streamed document is saved where it was streamed to");
        for (const auto& c : chunks_) Send(std::string_view(c.bytes.get(), c.size));
        Send(ClosingTail());
        if (copy_) copy_->Commit();
        out_->Commit();
        return;
    }
    // Unstreamed, the whole document is written through a fresh OutputFile and committed only
    // after Emit has finished.
    OutputFile w(path);
    auto sink = [&](std::string_view chunk) { w.Write(chunk); };
    Emit(sink);
    w.Commit();
}

}  // namespace korvel
