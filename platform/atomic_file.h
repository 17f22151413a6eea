#pragma once
// Files the user asked for are written whole or not at all: the bytes go to a
// temporary file beside the target, which replaces the target only on Commit.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvel {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string target);
    ~AtomicFileWriter();  // removes the temporary file unless committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void Write(std::string_view bytes);
    // Flushes to disk and renames over the target.
    void Commit();
    const std::string& TempPath() const { return temp_; }

private:
    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

// Writes `bytes` to `path` through AtomicFileWriter.
void WriteFileAtomically(const std::string& path, std::string_view bytes);
// Reads a whole file; throws FileError when it cannot.
std::string ReadWholeFile(const std::string& path);

}  // namespace korvel
