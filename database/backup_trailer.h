#pragma once
// The description a finished company backup carries at its end: a few text
// lines after the marker "## KalorinZone", so that a restore screen can say
// what a backup file holds without restoring it. The engine's restore stops
// at the end of its own data and never reads them.
#include <string>
#include <string_view>

#include "common/date.h"

namespace korvel {

inline constexpr std::string_view kBackupTrailerMarker = "## KalorinZone";

struct TBackupTrailer {
    std::string shougou;       // company name
    TDateTime kishu = 0;       // period start
    TDateTime kimatu = 0;      // period end
    long long siwake = 0;      // journal count
    long long totalSiwake = 0; // total journal count
    std::string dataVersion;   // data version text
    int gassan = 0;            // consolidation kind
    int useMyNumber = 0;       // personal-number use

    // A trailer counts as there only when it names the company.
    bool Present() const { return !shougou.empty(); }
};

// The trailer's bytes: CP932 lines ended by CR LF, the marker first on a
// line of its own (a line break before it); line breaks in a text become
// blanks. A text CP932 cannot hold throws
// EncodingError.
std::string FormatBackupTrailer(const TBackupTrailer& t);

// Reads the trailer out of the last bytes of a backup file: the text after
// the last marker that starts a line (else the last that is no text of a
// description line), "KEY=value" per line;
// unknown keys, broken lines and numbers that do not read are passed over (a
// number reads as 0, a text that is no CP932 as empty). Never reads outside `tail`. Returns t.Present().
bool ParseBackupTrailer(std::string_view tail, TBackupTrailer& t);

// Appends the trailer to a finished backup file (a link or anything but a
// regular file is refused). Throws FileError or EncodingError.
void AppendBackupTrailer(const std::string& backupFile, const TBackupTrailer& t);

// The trailer of a backup file; a file without one, or one that cannot be
// read, gives an empty description and false.
bool ReadBackupTrailer(const std::string& backupFile, TBackupTrailer& t);

// How many bytes at the end of a file ReadBackupTrailer looks at.
inline constexpr std::size_t kBackupTrailerWindow = 64 * 1024;

}  // namespace korvel
