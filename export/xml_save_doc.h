#pragma once
// The intermediate file's writer. Elements are added in document order, so
// each one is serialised (in CP932, without indentation) as soon as it is
// added; the bytes stay in memory and reach the disk only in SaveToFile,
// which replaces the target file whole or not at all.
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
    // The parent must be the last element added or one of its ancestors;
    // anything else is a programming error (std::logic_error).
    Node AddNode(Node parent, const std::string& name, const std::string& attrName = {},
                 const std::string& attrValue = {});
    void AddTextNode(Node parent, const std::string& name, const std::string& text, const std::string& attrName = {},
                     const std::string& attrValue = {});

    // The document as the file holds it (CP932 bytes).
    std::string SaveToString() const;
    // Writes the document to `path`, replacing an existing file whole.
    void SaveToFile(const std::string& path) const;

private:
    struct Open {
        Node id;
        std::uint32_t name;  // index into names_
        bool startClosed;    // ">" written (it has content)
    };

    // The element names repeat by the hundred thousand: each is escaped and
    // converted once.
    std::uint32_t NameId(const std::string& name);
    // The current chunk, with room for about `need` more bytes.
    std::string& Out(std::size_t need);
    void OpenChild(Node parent, std::uint32_t name, const std::string& attrName, const std::string& attrValue);
    void CloseDownTo(Node parent);
    std::string ClosingTail() const;
    template <typename Sink>
    void Emit(Sink& sink) const;

    std::string declaration_;
    std::vector<std::string> chunks_;  // serialised bytes, in pieces to avoid copying on growth
    std::vector<Open> open_;           // the chain of elements still open
    std::vector<std::string> names_;   // serialised names (CP932)
    std::unordered_map<std::string, std::uint32_t> nameIds_;
    Node next_ = 0;
    Node root_ = kNoNode;
};

}  // namespace korvel
