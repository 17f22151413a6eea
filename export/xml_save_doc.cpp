#include "export/xml_save_doc.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/atomic_file.h"
#include "platform/cp932.h"

namespace korvel {
namespace {

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Character data escaping of the serialiser (the value was escaped once by
// Escape already; this second pass is what makes it plain character data).
void AppendEscaped(std::string& out, std::string_view s, bool attribute) {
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

}  // namespace

TXmlSaveDoc::TXmlSaveDoc(std::string version, std::string standalone, std::string encoding)
    : version_(std::move(version)), standalone_(std::move(standalone)), encoding_(std::move(encoding)) {}

std::string TXmlSaveDoc::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::uint32_t TXmlSaveDoc::Intern(const std::string& name) {
    auto it = nameIndex_.find(name);
    if (it != nameIndex_.end()) return it->second;
    auto id = static_cast<std::uint32_t>(names_.size());
    names_.push_back(name);
    nameIndex_.emplace(name, id);
    return id;
}

TXmlSaveDoc::Span TXmlSaveDoc::Store(const std::string& s) {
    Span span{static_cast<std::uint32_t>(arena_.size()), static_cast<std::uint32_t>(s.size())};
    arena_ += s;
    return span;
}

TXmlSaveDoc::Node TXmlSaveDoc::Append(Node parent, const std::string& name) {
    if (parent == kNoNode) parent = root_;
    if (parent == kNoNode) throw std::logic_error("XML document has no document element");
    Element e;
    e.name = Intern(Escape(name));
    Node id = static_cast<Node>(nodes_.size());
    nodes_.push_back(e);
    Element& p = nodes_[static_cast<std::size_t>(parent)];
    if (p.lastChild == kNoNode)
        p.firstChild = id;
    else
        nodes_[static_cast<std::size_t>(p.lastChild)].next = id;
    nodes_[static_cast<std::size_t>(parent)].lastChild = id;
    return id;
}

TXmlSaveDoc::Node TXmlSaveDoc::CreateRoot(const std::string& name, const std::string& namespaceUri) {
    Element e;
    e.name = Intern(Escape(name));
    if (!namespaceUri.empty()) e.ns = Store(Escape(namespaceUri));
    root_ = static_cast<Node>(nodes_.size());
    nodes_.push_back(e);
    return root_;
}

TXmlSaveDoc::Node TXmlSaveDoc::AddNode(Node parent, const std::string& name, const std::string& attrName,
                                       const std::string& attrValue) {
    Node id = Append(parent, name);
    if (!attrName.empty()) {
        Element& e = nodes_[static_cast<std::size_t>(id)];
        e.attrName = static_cast<std::int32_t>(Intern(Escape(attrName)));
        e.attrValue = Store(Escape(attrValue));
    }
    return id;
}

void TXmlSaveDoc::AddTextNode(Node parent, const std::string& name, const std::string& text,
                              const std::string& attrName, const std::string& attrValue) {
    Node id = AddNode(parent, name, attrName, attrValue);
    Element& e = nodes_[static_cast<std::size_t>(id)];
    if (!text.empty()) {
        e.text = Store(Escape(text));
        e.hasText = true;
    }
}

template <typename Sink>
void TXmlSaveDoc::Serialize(Sink& sink) const {
    std::string out;
    out.reserve(1 << 20);
    out += "<?xml version=\"" + version_ + "\" encoding=\"" + encoding_ + "\"";
    if (!standalone_.empty()) out += " standalone=\"" + standalone_ + "\"";
    out += "?>\r\n";
    if (root_ == kNoNode) {
        sink(out);
        return;
    }
    auto view = [&](Span s) { return std::string_view(arena_).substr(s.off, s.len); };
    // Iterative depth-first walk: the tree may hold millions of elements.
    struct Frame {
        Node node;
        bool closing;
    };
    std::vector<Frame> stack{{root_, false}};
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        const Element& e = nodes_[static_cast<std::size_t>(f.node)];
        const std::string& name = names_[e.name];
        if (f.closing) {
            out += "</";
            out += name;
            out += '>';
        } else {
            out += '<';
            out += name;
            if (e.ns.len) {
                out += " xmlns=\"";
                AppendEscaped(out, view(e.ns), true);
                out += '"';
            }
            if (e.attrName >= 0) {
                out += ' ';
                out += names_[static_cast<std::size_t>(e.attrName)];
                out += "=\"";
                std::string esc;
                AppendEscaped(esc, view(e.attrValue), true);
                AppendCp932(out, esc);
                out += '"';
            }
            if (!e.hasText && e.firstChild == kNoNode) {
                out += "/>";
            } else {
                out += '>';
                if (e.hasText) {
                    std::string_view t = view(e.text);
                    if (IsAscii(t)) {
                        AppendEscaped(out, t, false);
                    } else {
                        std::string esc;
                        AppendEscaped(esc, t, false);
                        AppendCp932(out, esc);
                    }
                }
                stack.push_back({f.node, true});
                // children in document order: push them reversed
                std::size_t mark = stack.size();
                for (Node c = e.firstChild; c != kNoNode; c = nodes_[static_cast<std::size_t>(c)].next)
                    stack.push_back({c, false});
                std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
            }
        }
        if (out.size() >= (1u << 20)) {
            sink(out);
            out.clear();
        }
    }
    sink(out);
}

std::string TXmlSaveDoc::SaveToString() const {
    std::string all;
    auto sink = [&](const std::string& chunk) { all += chunk; };
    Serialize(sink);
    return all;
}

void TXmlSaveDoc::SaveToFile(const std::string& path) const {
    AtomicFileWriter w(path);
    auto sink = [&](const std::string& chunk) { w.Write(chunk); };
    Serialize(sink);
    w.Commit();
}

}  // namespace korvel
