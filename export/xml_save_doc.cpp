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

std::uint32_t TXmlSaveDoc::NameId(const std::string& name) {
    auto it = nameIds_.find(name);
    if (it != nameIds_.end()) return it->second;
    auto id = static_cast<std::uint32_t>(names_.size());
    names_.push_back(SerialName(name));
    nameIds_.emplace(name, id);
    return id;
}

std::string& TXmlSaveDoc::Out(std::size_t need) {
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < need) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunk, need));
    }
    return chunks_.back();
}

void TXmlSaveDoc::CloseDownTo(Node parent) {
    while (!open_.empty() && open_.back().id != parent) {
        const Open& o = open_.back();
        const std::string& name = names_[o.name];
        std::string& out = Out(name.size() + 3);
        if (o.startClosed) {
            out += "</";
            out += name;
            out += '>';
        } else {
            out += "/>";
        }
        open_.pop_back();
    }
    if (open_.empty()) throw std::logic_error("XML elements must be added in document order");
}

void TXmlSaveDoc::OpenChild(Node parent, std::uint32_t name, const std::string& attrName, const std::string& attrValue) {
    if (parent == kNoNode) parent = root_;
    if (parent == kNoNode) throw std::logic_error("XML document has no document element");
    CloseDownTo(parent);
    Open& p = open_.back();
    std::string& out = Out(names_[name].size() + attrName.size() + attrValue.size() + 8);
    if (!p.startClosed) {
        out += '>';
        p.startClosed = true;
    }
    out += '<';
    out += names_[name];
    if (!attrName.empty()) {
        out += ' ';
        out += names_[NameId(attrName)];
        out += "=\"";
        AppendValue(out, attrValue, true);
        out += '"';
    }
    open_.push_back({next_++, name, false});
}

TXmlSaveDoc::Node TXmlSaveDoc::CreateRoot(const std::string& name, const std::string& namespaceUri) {
    if (root_ != kNoNode) throw std::logic_error("XML document has a document element already");
    std::uint32_t id = NameId(name);
    std::string& out = Out(names_[id].size() + namespaceUri.size() + 16);
    out += '<';
    out += names_[id];
    if (!namespaceUri.empty()) {
        out += " xmlns=\"";
        AppendValue(out, namespaceUri, true);
        out += '"';
    }
    root_ = next_++;
    open_.push_back({root_, id, false});
    return root_;
}

TXmlSaveDoc::Node TXmlSaveDoc::AddNode(Node parent, const std::string& name, const std::string& attrName,
                                       const std::string& attrValue) {
    OpenChild(parent, NameId(name), attrName, attrValue);
    return open_.back().id;
}

void TXmlSaveDoc::AddTextNode(Node parent, const std::string& name, const std::string& text,
                              const std::string& attrName, const std::string& attrValue) {
    std::uint32_t id = NameId(name);
    OpenChild(parent, id, attrName, attrValue);
    const std::string& serial = names_[id];
    std::string& out = Out(serial.size() + text.size() + 4);
    if (text.empty()) {
        out += "/>";
    } else {
        out += '>';
        AppendValue(out, text, false);
        out += "</";
        out += serial;
        out += '>';
    }
    open_.pop_back();
}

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
