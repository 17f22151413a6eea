#include "database/udr/file_operations.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/protected_paths.h"

namespace fs = std::filesystem;

namespace korvel::udr {
namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;

std::string WithoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The path an operation acts on, or nothing when the text is not a usable
// server path. A NUL inside would cut the path short at the system call.
std::optional<fs::path> ServerPath(const std::string& text) {
    if (text.find('\0') != std::string::npos) return std::nullopt;
    if (text.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    fs::path p(text);
    if (!p.is_absolute()) return std::nullopt;
    return fs::path(WithoutTrailingSlash(p.lexically_normal().string()));
}

std::string ModeName(std::string_view mode) {
    auto b = mode.find_first_not_of(" \t"), e = mode.find_last_not_of(" \t");
    if (b == std::string_view::npos) return {};
    std::string m(mode.substr(b, e - b + 1));
    for (char& c : m)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return m;
}

int CopyFileWhole(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec) || fs::is_directory(target, ec)) return 0;
    std::ifstream in(source, std::ios::binary);
    if (!in) return 0;
    try {
        AtomicFileWriter out(target.string());
        std::string piece(kPieceBytes, '\0');
        while (in) {
            in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
            out.Write(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
        }
        if (in.bad()) return 0;
        out.Commit();
        return 1;
    } catch (const FileError&) {
        return 0;
    }
}

}  // namespace

int FileOperation(std::string_view mode, const std::string& path1, const std::string& path2) noexcept {
    try {
        const std::string m = ModeName(mode);
        auto source = ServerPath(path1);
        if (!source) return 0;
        std::error_code ec;
        if (m == "FEXIST") return fs::is_regular_file(*source, ec) ? 1 : 0;
        if (m == "FDEL") {
            if (IsProtectedPath(path1)) return 0;
            auto st = fs::symlink_status(*source, ec);
            if (ec || !fs::exists(st) || fs::is_directory(st)) return 0;
            return fs::remove(*source, ec) && !ec ? 1 : 0;
        }
        if (m == "FCOPY") {
            auto target = ServerPath(path2);
            if (!target || IsProtectedPath(path2)) return 0;
            return CopyFileWhole(*source, *target);
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

int DirectoryTest(std::string_view mode, const std::string& path) noexcept {
    try {
        const std::string m = ModeName(mode);
        auto folder = ServerPath(path);
        if (!folder) return 0;
        std::error_code ec;
        if (m == "DEXIST") return fs::is_directory(*folder, ec) ? 1 : 0;
        if (m == "MKDIR") {
            fs::create_directories(*folder, ec);
            return fs::is_directory(*folder, ec) ? 1 : 0;
        }
        if (m == "RMDIR") {
            if (IsProtectedPath(path)) return 0;
            // Only a real folder: removing through a link would empty its target.
            if (!fs::is_directory(fs::symlink_status(*folder, ec))) return 0;
            fs::remove_all(*folder, ec);
            if (ec) return 0;
            return fs::exists(fs::symlink_status(*folder, ec)) ? 0 : 1;
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

std::string LongToShortFileName(const std::string& path) noexcept {
    try {
        if (path.find('\0') != std::string::npos || path.find_first_not_of(" \t") == std::string::npos) return {};
        std::error_code ec;
        fs::path p = fs::absolute(fs::path(path), ec);
        if (ec) return {};
        p = p.lexically_normal();
        fs::path resolved = fs::weakly_canonical(p, ec);
        return WithoutTrailingSlash((ec ? p : resolved).string());
    } catch (...) {
        return {};
    }
}

bool ReadFileInPieces(const std::string& path, const std::function<void(const char*, std::size_t)>& sink) {
    auto file = ServerPath(path);
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec)) return false;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return false;
    std::string piece(kPieceBytes, '\0');
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (in.gcount() > 0) sink(piece.data(), static_cast<std::size_t>(in.gcount()));
    }
    return !in.bad();
}

int WriteFileFromPieces(const std::string& path, const std::function<bool(std::string&)>& nextPiece) {
    auto target = ServerPath(path);
    std::error_code ec;
    if (!target || IsProtectedPath(path) || fs::is_directory(*target, ec)) return 0;
    try {
        AtomicFileWriter out(target->string());
        std::string piece;
        while (nextPiece(piece)) out.Write(piece);
        out.Commit();
        return 1;
    } catch (const FileError&) {
        return 0;
    }
}

}  // namespace korvel::udr
