/*
 * Builds and reads the text description appended to the end of a company backup file.
 * FormatBackupTrailer writes a line holding only the marker, then CR LF terminated KEY=value
 * lines, and AppendBackupTrailer adds those bytes to an existing regular file. ReadBackupTrailer
 * reads at most the last kBackupTrailerWindow bytes and hands them to ParseBackupTrailer.
 * ParseBackupTrailer picks the description's marker with DescriptionMarker and fills the struct
 * key by key. The helpers Number, Text and Date turn bad values into 0 or empty instead of
 * throwing, so a damaged trailer only loses fields.
 */
#include "database/backup_trailer.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"

namespace korvel {
namespace {

// Trims blanks and tabs at both ends, then requires from_chars to consume all of the rest. "  42 "
// gives 42; "42x", "", "+5" and out-of-range values all give 0.
long long Number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    return v;
}

// Any conversion exception gives an empty string. A broken SHOUGOU value therefore makes Present()
// false.
std::string Text(std::string_view cp932) {
    try {
        return FromCp932(cp932);
    } catch (const std::exception&) {
        return {};
    }
}

// Empty text and unparsable text both give 0, so a missing day and a broken one read the same.
TDateTime Date(std::string_view text) {
    try {
        return text.empty() ? 0 : ParseSlashDate(std::string(text));
    } catch (const std::exception&) {
        return 0;
    }
}

// Counterpart of Date: 0 is written as an empty value, which Date reads back as 0.
std::string DayText(TDateTime d) { return d == 0 ? std::string() : FormatSlashDate(d); }

// The marker of the description. It is written at the start of a line of
// its own, where no text of a description can stand (each follows its "KEY="
// and loses its line breaks), so the last marker that starts a line is the
// description's even when the backed-up data or the company's name holds
// the marker too. A file written without the line break before the marker
// has the last marker that is no text of a description line.
std::size_t DescriptionMarker(std::string_view tail) {
    // Keeps the first fallback found scanning backwards, that is, the rightmost marker not inside
    // a SHOUGOU or DATAVARSION value.
    std::size_t fallback = std::string_view::npos;
    // from starts at npos so the first rfind searches the whole tail; each round then searches
    // only before the previous hit.
    for (std::size_t from = std::string_view::npos;;) {
        const std::size_t at = tail.rfind(kBackupTrailerMarker, from);
        if (at == std::string_view::npos) return fallback;
        // The first marker met from the end that begins a line is the last such in the tail, and
        // it wins over any fallback.
        if (at == 0 || tail[at - 1] == '\n' || tail[at - 1] == '\r') return at;
        if (fallback == std::string_view::npos) {
            // The line holding the marker starts after the last CR or LF before it. Its key is the
            // text up to the first '=', or the whole text when there is no '='. For example,
            // "SHOUGOU=Acme" followed by the marker gives key "SHOUGOU", so that hit is skipped.
            const std::size_t nl = tail.find_last_of("\r\n", at - 1);
            const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
            const std::string_view before = tail.substr(start, at - start);
            const std::string_view key = before.substr(0, before.find('='));
            if (key != "SHOUGOU" && key != "DATAVARSION") fallback = at;
        }
        // at is never 0 here because that case returned above, so at - 1 cannot wrap.
        from = at - 1;
    }
}

}  // namespace

std::string FormatBackupTrailer(const TBackupTrailer& t) {
    std::string out;
    // Every line, the last included, ends in CR LF.
    auto line = [&](std::string_view key, const std::string& valueCp932) {
        out.append(key);
        out += '=';
        out += valueCp932;
        out += "\r\n";
    };
    // The leading CR LF puts the marker at a line start even when the backup's last byte is no
    // line break. That is the case DescriptionMarker prefers.
    out += "\r\n";
    out.append(kBackupTrailerMarker);
    out += "\r\n";
    // Dates go out as slash text through DayText and numbers through to_string; only the two texts
    // pass through CP932 conversion.
    line("SHOUGOU", ToCp932(OneLine(t.shougou)));
    line("KISHU", DayText(t.kishu));
    line("KIMATU", DayText(t.kimatu));
    line("SIWAKE", std::to_string(t.siwake));
    line("TOTALSIWAKE", std::to_string(t.totalSiwake));
    line("DATAVARSION", ToCp932(OneLine(t.dataVersion)));
    line("GASSAN", std::to_string(t.gassan));
    line("USEMYNUMBER", std::to_string(t.useMyNumber));
    return out;
}

bool ParseBackupTrailer(std::string_view tail, TBackupTrailer& t) {
    // Reset first, so a false return leaves every field at its default.
    t = TBackupTrailer{};
    const std::size_t at = DescriptionMarker(tail);
    if (at == std::string_view::npos) return false;
    // The first line cut below is the remainder of the marker's own line, normally empty.
    std::string_view rest = tail.substr(at + kBackupTrailerMarker.size());
    while (!rest.empty()) {
        const std::size_t eol = rest.find_first_of("\r\n");
        std::string_view line = rest.substr(0, eol);
        // CR LF yields an empty line between CR and LF; it has no '=' and is skipped below.
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        // The value is everything after the first '=', so it may itself contain '='. A repeated
        // key overwrites the earlier one.
        const std::string_view value = line.substr(eq + 1);
        if (key == "SHOUGOU") t.shougou = Text(value);
        else if (key == "KISHU") t.kishu = Date(value);
        else if (key == "KIMATU") t.kimatu = Date(value);
        else if (key == "SIWAKE") t.siwake = Number(value);
        else if (key == "TOTALSIWAKE") t.totalSiwake = Number(value);
        else if (key == "DATAVARSION") t.dataVersion = Text(value);
        else if (key == "GASSAN") t.gassan = static_cast<int>(Number(value));
        else if (key == "USEMYNUMBER") t.useMyNumber = static_cast<int>(Number(value));
    }
    // Only a nonempty SHOUGOU counts; the other keys alone give false.
    return t.Present();
}

void AppendBackupTrailer(const std::string& backupFile, const TBackupTrailer& t) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link, even to a regular file, is refused.
    if (::lstat(backupFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw FileError("cannot write " + backupFile + ": no finished backup file there");
    // The trailer text is built before AppendToFile is called, so an EncodingError is thrown
    // before anything is appended.
    AppendToFile(backupFile, FormatBackupTrailer(t));
}

bool ReadBackupTrailer(const std::string& backupFile, TBackupTrailer& t) {
    t = TBackupTrailer{};
    // O_NOFOLLOW makes open fail on a link, and O_NONBLOCK keeps open from waiting on something
    // like a FIFO; fstat then rejects anything not regular.
    const int fd = ::open(backupFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Closes the descriptor on every return path below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto size = static_cast<std::size_t>(st.st_size);
    // Reads min(size, window) bytes. For a 100 KiB file that is the last 64 KiB, starting at
    // offset 36 KiB.
    const std::size_t want = size < kBackupTrailerWindow ? size : kBackupTrailerWindow;
    std::string tail(want, '\0');
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::pread(fd, tail.data() + got, want - got, static_cast<off_t>(size - want + got));
        // An interrupted read is retried. Any other error or end of file stops the loop and keeps
        // what was read.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // A file that shrank during the read yields a shorter tail, not trailing zero bytes.
    tail.resize(got);
    return ParseBackupTrailer(tail, t);
}

}  // namespace korvel
