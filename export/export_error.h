#pragma once
#include <stdexcept>
#include <string>

namespace korvel {

// What the export framework reports to the wizard: a message, a detail text
// and a code (4, 6, 7, 16, 256).
class EDataExportError : public std::runtime_error {
public:
    EDataExportError(const std::string& message, int code, std::string detail)
        : std::runtime_error(message), code_(code), detail_(std::move(detail)) {}
    int Code() const { return code_; }
    const std::string& Detail() const { return detail_; }

private:
    int code_;
    std::string detail_;
};

}  // namespace korvel
