#include "tests/fuzz/fuzz_support.h"

#include <filesystem>
#include <fstream>

namespace korvel::fuzz {

const std::string& ScratchFolder() {
    // Never destroyed: the exit handler that removes the folder runs after
    // the destructors of statics made before it.
    static const std::string* folder = [] {
        auto* base = new std::string(std::filesystem::temp_directory_path().string() + "/korvel-fuzz-XXXXXX");
        Check(mkdtemp(base->data()) != nullptr, "cannot make a scratch folder");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*folder, ec);
        });
        return base;
    }();
    return *folder;
}

std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
    const std::string path = ScratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Check(static_cast<bool>(out.flush()), "cannot write a scratch file");
    return path;
}

}  // namespace korvel::fuzz
