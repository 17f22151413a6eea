#include "export/xml_save_doc.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/atomic_file.h"
#include "platform/cp932.h"

namespace korvel {
namespace {

constexpr std::size_t kChunk = 1 << 20;

bool NeedsEscape(std::string_view s, bool attribute) {
    for (char c : s)
        if (c == '&' || c == '<' || c == '>' || c == '\'' || c == '\r' || (attribute && c == '"') || c == '"')
            return true;
    return false;
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// The serialiser's own escaping: the value was escaped once by Escape, and
// this second pass makes that text plain character data.
void AppendMarkupEscaped(std::string& out, std::string_view s, bool attribute) {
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
void AppendCp932(std::string& out, std::string_view utf8) {
    if (IsAscii(utf8)) {
        out.append(utf8);
        return;
    }
    try {
        out += ToCp932(utf8);
        return;
    } catch (const EncodingError&) {
    }
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        std::string_view ch = utf8.substr(i, n);
        try {
            out += ToCp932(ch);
        } catch (const EncodingError&) {
            unsigned cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
            for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
            char buf[16];
            std::snprintf(buf, sizeof buf, "&#x%X;", cp);
            out += buf;
        }
        i += n;
    }
}

// A value as it lands in the file: Escape, the serialiser's escaping, CP932.
void AppendValue(std::string& out, std::string_view value, bool attribute) {
    if (!NeedsEscape(value, attribute) && IsAscii(value)) {
        out.append(value);
        return;
    }
    std::string once = NeedsEscape(value, attribute) ? TXmlSaveDoc::Escape(value) : std::string(value);
    std::string twice;
    twice.reserve(once.size() + 16);
    AppendMarkupEscaped(twice, once, attribute);
    AppendCp932(out, twice);
}

// An element name: escaped once (names are not character data) and CP932.
std::string SerialName(std::string_view name) {
    std::string out;
    AppendCp932(out, NeedsEscape(name, true) ? TXmlSaveDoc::Escape(name) : std::string(name));
    return out;
}

}  // namespace

TXmlSaveDoc::TXmlSaveDoc(std::string version, std::string standalone, std::string encoding) {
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

void TXmlSaveDoc::Put(std::string_view bytes) {
    if (chunks_.empty() || chunks_.back().size() + bytes.size() > chunks_.back().capacity()) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunk, bytes.size()));
    }
    chunks_.back().append(bytes);
}

void TXmlSaveDoc::CloseDownTo(Node parent) {
    while (!open_.empty() && open_.back().id != parent) {
        const Open& o = open_.back();
        std::string end = o.startClosed ? "</" + o.name + ">" : std::string("/>");
        Put(end);
        open_.pop_back();
    }
    if (open_.empty()) throw std::logic_error("XML elements must be added in document order");
}

void TXmlSaveDoc::OpenChild(Node parent, std::string_view name, std::string_view attrName, std::string_view attrValue) {
    if (parent == kNoNode) parent = root_;
    if (parent == kNoNode) throw std::logic_error("XML document has no document element");
    CloseDownTo(parent);
    Open& p = open_.back();
    std::string bytes;
    if (!p.startClosed) {
        bytes += '>';
        p.startClosed = true;
    }
    std::string serial = SerialName(name);
    bytes += '<';
    bytes += serial;
    if (!attrName.empty()) {
        bytes += ' ';
        bytes += SerialName(attrName);
        bytes += "=\"";
        AppendValue(bytes, attrValue, true);
        bytes += '"';
    }
    Put(bytes);
    open_.push_back({next_++, std::move(serial), false});
}

TXmlSaveDoc::Node TXmlSaveDoc::CreateRoot(const std::string& name, const std::string& namespaceUri) {
    if (root_ != kNoNode) throw std::logic_error("XML document has a document element already");
    std::string serial = SerialName(name);
    std::string bytes = "<" + serial;
    if (!namespaceUri.empty()) {
        bytes += " xmlns=\"";
        AppendValue(bytes, namespaceUri, true);
        bytes += '"';
    }
    Put(bytes);
    root_ = next_++;
    open_.push_back({root_, std::move(serial), false});
    return root_;
}

TXmlSaveDoc::Node TXmlSaveDoc::AddNode(Node parent, const std::string& name, const std::string& attrName,
                                       const std::string& attrValue) {
    OpenChild(parent, name, attrName, attrValue);
    return open_.back().id;
}

void TXmlSaveDoc::AddTextNode(Node parent, const std::string& name, const std::string& text,
                              const std::string& attrName, const std::string& attrValue) {
    OpenChild(parent, name, attrName, attrValue);
    Open& e = open_.back();
    if (text.empty()) {
        Put("/>");
    } else {
        std::string bytes = ">";
        AppendValue(bytes, text, false);
        bytes += "</";
        bytes += e.name;
        bytes += '>';
        Put(bytes);
    }
    open_.pop_back();
}

std::string TXmlSaveDoc::ClosingTail() const {
    std::string tail;
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
        tail += it->startClosed ? "</" + it->name + ">" : std::string("/>");
    return tail;
}

template <typename Sink>
void TXmlSaveDoc::Emit(Sink& sink) const {
    sink(declaration_);
    for (const auto& c : chunks_) sink(c);
    sink(ClosingTail());
}

std::string TXmlSaveDoc::SaveToString() const {
    std::string all;
    auto sink = [&](const std::string& chunk) { all += chunk; };
    Emit(sink);
    return all;
}

void TXmlSaveDoc::SaveToFile(const std::string& path) const {
    AtomicFileWriter w(path);
    auto sink = [&](const std::string& chunk) { w.Write(chunk); };
    Emit(sink);
    w.Commit();
}

}  // namespace korvel
