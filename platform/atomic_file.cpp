#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace korvel {

AtomicFileWriter::AtomicFileWriter(std::string target) : target_(std::move(target)) {
    temp_ = target_ + ".tmpXXXXXX";
    int fd = mkstemp(temp_.data());
    if (fd < 0)
        throw FileError("cannot create a file beside " + target_ + ": " + std::strerror(errno));
    fchmod(fd, 0644);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        int e = errno;
        close(fd);
        unlink(temp_.c_str());
        throw FileError("cannot open " + temp_ + ": " + std::strerror(e));
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (file_) std::fclose(file_);
    if (!committed_) unlink(temp_.c_str());
}

void AtomicFileWriter::Write(std::string_view bytes) {
    if (!file_) throw FileError("write after commit: " + target_);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        throw FileError("cannot write " + target_ + ": " + std::strerror(errno));
}

void AtomicFileWriter::Commit() {
    if (!file_) throw FileError("commit twice: " + target_);
    bool ok = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    int e = errno;
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (!ok) throw FileError("cannot write " + target_ + ": " + std::strerror(e));
    if (std::rename(temp_.c_str(), target_.c_str()) != 0)
        throw FileError("cannot replace " + target_ + ": " + std::strerror(errno));
    committed_ = true;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFileWriter w(path);
    w.Write(bytes);
    w.Commit();
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError("cannot open " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw FileError("cannot read " + path);
    return ss.str();
}

}  // namespace korvel
