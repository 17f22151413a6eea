#pragma once
// Files the user asked for are written whole or not at all: the bytes go to a
// temporary file beside the target, which replaces the target only on Commit.
// A replaced file keeps its permission bits; a new one gets the creation mode
// less the process's umask, as any program's new file does.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvel {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An OutputFile left unfinished because the program was asked to stop
// (platform/stop_request.h).
class WriteStopped : public FileError {
public:
    using FileError::FileError;
};

// The usual mode of a new file (before the umask), and the one for files
// that hold a secret: readable by their owner and group only.
constexpr unsigned kNewFileMode = 0666;
constexpr unsigned kPrivateFileMode = 0660;

// An exclusive lock on a file that is only ever replaced by rename (never
// written in place): whoever holds it may read the file, decide and write
// it back without another process writing in between. The lock is taken on
// the file itself, created empty (creationMode less the umask) when missing;
// a symbolic link or anything but a regular file there is refused. Blocks
// until the lock is free; held until destruction.
class FileLock {
public:
    explicit FileLock(const std::string& path, unsigned creationMode = kNewFileMode);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    const std::string& Path() const { return path_; }
    // Whether the file is the empty one the lock made (removed unless replaced).
    bool Created() const { return created_; }

private:
    friend class AtomicFileWriter;
    // The lock passes to the open file `fd` that is about to replace the
    // locked one; the descriptor becomes the lock's.
    void MoveTo(int fd);

    std::string path_;
    int fd_ = -1;
    bool created_ = false;
};

class AtomicFileWriter {
public:
    // The temporary file has no name until Commit where the file system
    // allows; elsewhere it is created exclusively under a name no one else
    // uses. Either way nothing planted beside the target is followed or
    // reused, and a named one is removed unless committed.
    explicit AtomicFileWriter(std::string target, unsigned creationMode = kNewFileMode);
    ~AtomicFileWriter();  // removes the temporary file unless committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void Write(std::string_view bytes);
    // Flushes the file to disk, renames it over the target and flushes the
    // folder, so that a crash leaves either the old or the new file. With a
    // lock on the target, the lock moves to the new file before the rename.
    void Commit(FileLock* lock = nullptr);
    // Empty while the temporary file has no name (see the constructor).
    const std::string& TempPath() const { return temp_; }

private:
    void Flush();
    void GiveName();

    std::string target_;
    std::string temp_;
    std::string buffer_;
    int fd_ = -1;
    bool anonymous_ = false;
    bool committed_ = false;
};

// Where a file the user named goes. A regular file, new or existing, is
// written whole or not at all through AtomicFileWriter; a symbolic link as
// target has the file it points to replaced, never the link. "-" is standard
// output, and an existing target that is not a regular file (a device, a
// FIFO) is written in place: such a thing is never replaced by a file. In
// place, the bytes leave in pieces of a megabyte, so a run that ends before
// Commit has written nothing unless it had a megabyte to write. Once the
// program is asked to stop, opening, writing and waiting on a pipe's reader
// end in WriteStopped.
class OutputFile {
public:
    static constexpr const char* kStandardOutput = "-";

    // `awaitReader`: a FIFO that nobody reads yet is waited on, as a shell's
    // redirection does; otherwise it is refused at once (for a program that
    // offers no way to stop the wait).
    explicit OutputFile(const std::string& target, unsigned creationMode = kNewFileMode, bool awaitReader = true);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(std::string_view bytes);
    void Commit();
    // Whether the bytes go straight to the target (no temporary file).
    bool InPlace() const { return !atomic_; }
    // The file the bytes end up in: the target with its links followed.
    const std::string& FinalPath() const { return final_; }

private:
    void Flush();

    std::string target_;
    std::string final_;
    std::unique_ptr<AtomicFileWriter> atomic_;
    std::string buffer_;
    int fd_ = -1;
    bool ownFd_ = false;
    bool committed_ = false;
};

// `path` with symbolic links in its last part followed (a link to a link
// too); a dangling link gives the path it points to. Throws FileError on a
// loop of links.
std::string FollowLinks(const std::string& path);

// Writes `bytes` to `path` through AtomicFileWriter.
void WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned creationMode = kNewFileMode);
// Copies a regular file through AtomicFileWriter; a new target gets the
// source's permission bits less the umask. Throws FileError.
void CopyFileAtomically(const std::string& from, const std::string& to);
// Reads a whole regular file; throws FileError when it cannot (a FIFO or a
// device is refused rather than waited on).
std::string ReadWholeFile(const std::string& path);
// Appends to a file, creating it when missing; a symbolic link in its place is
// refused, so nothing planted there redirects the bytes. Throws FileError.
void AppendToFile(const std::string& path, std::string_view bytes);

}  // namespace korvel
