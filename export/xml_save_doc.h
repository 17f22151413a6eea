#pragma once
// The intermediate file's writer. It keeps the element tree compactly in
// memory (names interned, texts in one buffer) and writes nothing before
// SaveToFile, which serialises it in CP932 without indentation and replaces
// the target file only when everything was written.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvel {

class TXmlSaveDoc {
public:
    using Node = std::int32_t;
    static constexpr Node kNoNode = -1;

    TXmlSaveDoc(std::string version, std::string standalone, std::string encoding);

    // & < > " ' replaced by their entities, in that order.
    static std::string Escape(std::string_view text);

    Node CreateRoot(const std::string& name, const std::string& namespaceUri);
    // Appends an element to `parent` (the document element when absent).
    Node AddNode(Node parent, const std::string& name, const std::string& attrName = {},
                 const std::string& attrValue = {});
    void AddTextNode(Node parent, const std::string& name, const std::string& text, const std::string& attrName = {},
                     const std::string& attrValue = {});

    // The document as the file holds it (CP932 bytes).
    std::string SaveToString() const;
    // Writes the document to `path`, replacing an existing file whole.
    void SaveToFile(const std::string& path) const;

    std::size_t NodeCount() const { return nodes_.size(); }

private:
    struct Span {
        std::uint32_t off = 0, len = 0;
    };
    struct Element {
        std::uint32_t name = 0;
        Span text;
        std::int32_t attrName = -1;  // interned; -1 none
        Span attrValue;
        Span ns;
        Node firstChild = kNoNode, lastChild = kNoNode, next = kNoNode;
        bool hasText = false;
    };

    std::uint32_t Intern(const std::string& escapedName);
    Span Store(const std::string& escaped);
    Node Append(Node parent, const std::string& name);
    template <typename Sink>
    void Serialize(Sink& sink) const;

    std::string version_, standalone_, encoding_;
    std::vector<Element> nodes_;
    Node root_ = kNoNode;
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::uint32_t> nameIndex_;
    std::string arena_;  // escaped texts, UTF-8
};

}  // namespace korvel
