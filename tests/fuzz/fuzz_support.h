#pragma once
// What the fuzz targets share: a scratch folder of the process for targets
// whose edge is a file, and a check that stops the run with its reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace korvel::fuzz {

// Aborts with `what` when `ok` is false: libFuzzer keeps the input.
inline void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// A folder of this process below TMPDIR, removed at exit.
const std::string& ScratchFolder();

// Writes `bytes` to the file `name` in the scratch folder and returns its path.
std::string WriteScratchFile(const std::string& name, std::string_view bytes);

// The input taken apart: Byte() and Text() consume it from the front; Rest()
// is what is left.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
    unsigned char Byte() {
        if (rest_.empty()) return 0;
        unsigned char c = static_cast<unsigned char>(rest_.front());
        rest_.remove_prefix(1);
        return c;
    }
    // Up to the next NUL (dropped), or everything.
    std::string Text() {
        const std::size_t at = rest_.find('\0');
        std::string t(rest_.substr(0, at));
        rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
        return t;
    }
    std::string_view Rest() const { return rest_; }

private:
    std::string_view rest_;
};

}  // namespace korvel::fuzz
