#pragma once
// The intermediate file's writer. Elements are added in document order, so
// each one is serialised (in CP932, without indentation) as soon as it is
// added. The bytes stay in memory until SaveToFile, unless StreamTo named
// the file first: then they go out a megabyte at a time to a temporary file
// beside it (or in place, for a device or a pipe), and SaveToFile completes
// it. Either way the target file is replaced whole or not at all.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/atomic_file.h"

namespace korvel {

// Receives every byte of a streamed document as it goes out, in order; its
// Commit comes just before the document's own.
class TDocumentCopy {
public:
    virtual ~TDocumentCopy() = default;
    virtual void Write(std::string_view bytes) = 0;
    virtual void Commit() = 0;
};

class TXmlSaveDoc {
public:
    using Node = std::int32_t;
    static constexpr Node kNoNode = -1;

    // An element or attribute name made ready by Intern, for callers that add
    // the same names many times over.
    struct NameRef {
        std::uint32_t id;
    };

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

    // The same with names from Intern: AddNode(p, Intern(n), Intern(a), v)
    // writes what AddNode(p, n, a, v) writes.
    NameRef Intern(const std::string& name);
    Node AddNode(Node parent, NameRef name, NameRef attrName, std::string_view attrValue);
    void AddTextNode(Node parent, NameRef name, std::string_view text);

    // Sends the document to `path` as it grows (platform/atomic_file.h,
    // OutputFile: "-" is standard output). Called before the document
    // element is made; SaveToFile with the same path then completes it, and
    // a document destroyed before that leaves the target as it was.
    // `awaitReader` as OutputFile's.
    void StreamTo(const std::string& path, bool awaitReader = true);
    // A copy of the streamed bytes (a preview made from the very file);
    // called before StreamTo. The copy must outlive the document's save.
    void CopyTo(TDocumentCopy* copy);

    // The document as the file holds it (CP932 bytes); not for a streamed one.
    std::string SaveToString() const;
    // Writes the document to `path`, replacing an existing file whole.
    void SaveToFile(const std::string& path) const;

private:
    struct Open {
        Node id;
        std::uint32_t name;  // index into names_
        bool startClosed;    // ">" written (it has content)
    };
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };
    static constexpr std::uint32_t kNoName = 0xFFFFFFFF;

    // The element names repeat by the hundred thousand: each is escaped and
    // converted once.
    std::uint32_t NameId(const std::string& name);
    // Room for `need` more bytes at the end of the document; Used() then
    // says how far it was filled.
    char* Room(std::size_t need) {
        if (chunks_.empty() || chunks_.back().capacity - chunks_.back().size < need) return NewChunk(need);
        return chunks_.back().bytes.get() + chunks_.back().size;
    }
    char* NewChunk(std::size_t need);
    void Used(char* end) { chunks_.back().size = static_cast<std::size_t>(end - chunks_.back().bytes.get()); }
    void Put(std::string_view bytes);
    // `value` as it lands in the file, in scratch_ unless it is plain
    // ASCII without markup, which is returned as it is.
    std::string_view Serial(std::string_view value, bool attribute);
    Node ParentOrRoot(Node parent) const {
        if (parent == kNoNode) parent = root_;
        if (parent == kNoNode) NoRoot();
        return parent;
    }
    [[noreturn]] static void NoRoot();
    void OpenChild(Node parent, std::uint32_t name, std::uint32_t attrName, std::string_view attrValue);
    void TextAfterOpen(std::string_view text);
    void CloseDownTo(Node parent);
    std::string ClosingTail() const;
    template <typename Sink>
    void Emit(Sink& sink) const;

    std::string declaration_;
    void Send(std::string_view bytes) const;

    std::unique_ptr<OutputFile> out_;  // when streamed
    TDocumentCopy* copy_ = nullptr;
    std::string outPath_;
    std::vector<Chunk> chunks_;       // serialised bytes, in pieces to avoid copying on growth
    std::vector<Open> open_;          // the chain of elements still open
    // The tags of each serialised name: <N>, <N/> and </N>.
    struct Tags {
        std::string open, empty, close;
    };
    std::vector<std::string> names_;  // serialised names (CP932)
    std::vector<Tags> tags_;          // by the same index
    std::unordered_map<std::string, std::uint32_t> nameIds_;
    std::string scratch_;
    Node next_ = 0;
    Node root_ = kNoNode;
};

}  // namespace korvel
