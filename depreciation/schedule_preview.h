#pragma once
// A preview of the six schedules that a person reads in a browser: an HTML
// file made from the bytes of the intermediate file as they are written, so
// it shows exactly what the file holds and never computes anything twice.
// One table per form, laid out as the forms are printed: the items down the
// side with their headings, the assets across, five to a sheet; amounts with
// thousands separators, dates in their era. Memory stays the same whatever
// the size of the register.
#include <memory>
#include <string>
#include <string_view>

#include "export/xml_save_doc.h"

namespace korvel {

class TSchedulePreview : public TDocumentCopy {
public:
    // The HTML goes to `htmlPath` through OutputFile: whole or not at all.
    explicit TSchedulePreview(const std::string& htmlPath);
    ~TSchedulePreview() override;

    // The intermediate file's bytes (CP932), in order.
    void Write(std::string_view bytes) override;
    // Completes the HTML; throws when the bytes were no whole document.
    void Commit() override;

    struct State;

private:
    std::unique_ptr<State> s_;
};

// Item values as the preview shows them ("1234567" → "1,234,567").
std::string WithThousandsSeparators(const std::string& value);

}  // namespace korvel
