// The description at the end of a backup file: whatever bytes the backup
// holds before it (a company may even be named after the marker), the
// trailer written after them reads back as written, every text on its one
// line; and whatever a file ends with, the reader never fails on it.
#include <string>

#include "common/date.h"
#include "database/backup_trailer.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korvel;

namespace {

bool Same(const TBackupTrailer& a, const TBackupTrailer& b) {
    return a.shougou == b.shougou && a.kishu == b.kishu && a.kimatu == b.kimatu && a.siwake == b.siwake &&
           a.totalSiwake == b.totalSiwake && a.dataVersion == b.dataVersion && a.gassan == b.gassan &&
           a.useMyNumber == b.useMyNumber;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const unsigned char n = in.Byte();
    TBackupTrailer t;
    try {
        t.shougou = FromCp932(in.Text());
        t.dataVersion = FromCp932(in.Text());
    } catch (const EncodingError&) {
        return 0;
    }
    t.kishu = EncodeDate(1900 + n % 200, 1 + n % 12, 1 + n % 28);
    t.kimatu = n % 3 ? t.kishu + 364 : 0;
    t.siwake = static_cast<long long>(n) * 1000003 - 77;
    t.totalSiwake = -t.siwake;
    t.gassan = n % 4;
    t.useMyNumber = n % 2;
    const std::string backup(in.Rest());

    // Whatever the file ends with.
    TBackupTrailer any;
    if (ParseBackupTrailer(backup, any)) {
        TBackupTrailer again;
        fuzz::Check(ParseBackupTrailer(FormatBackupTrailer(any), again) && Same(any, again), "a trailer read is one");
    }

    // A trailer after the backed-up data reads back as written.
    TBackupTrailer read;
    const bool present = ParseBackupTrailer(backup + FormatBackupTrailer(t), read);
    TBackupTrailer expected = t;
    expected.shougou = OneLine(t.shougou);
    expected.dataVersion = OneLine(t.dataVersion);
    fuzz::Check(present == expected.Present(), "the trailer is found");
    if (present) fuzz::Check(Same(read, expected), "the trailer reads back");
    return 0;
}
