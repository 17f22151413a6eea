// Stand-ins for Windows services: CP932 text, ini files, the registry file,
// whole-or-nothing file writes.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "tests/support/test_env.h"

using namespace korvel;

namespace {
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}
void WriteRaw(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}
// Sets the process's umask for one test.
class Umask {
public:
    explicit Umask(mode_t m) : old_(::umask(m)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};
}  // namespace

// The characters where CP932 and plain Shift-JIS differ must leave byte-exact.
TEST(Cp932, CharactersThatDifferFromShiftJisRoundTripByteExact) {
    struct Case {
        const char* utf8;
        std::string cp932;
    } cases[] = {
        {"～", Bytes({0x81, 0x60})}, {"－", Bytes({0x81, 0x7C})}, {"①", Bytes({0x87, 0x40})},
        {"㈱", Bytes({0x87, 0x8A})}, {"髙", Bytes({0xFB, 0xFC})}, {"ｱ", Bytes({0xB1})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToCp932(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(FromCp932(c.cp932), c.utf8) << c.utf8;
    }
    EXPECT_EQ(Cp932Length("株式会社ABC"), 11u);
    EXPECT_THROW(ToCp932("\xF0\x9F\x98\x80"), EncodingError);  // an emoji has no CP932 form
    EXPECT_THROW(FromCp932(Bytes({0x87})), EncodingError);    // a lone lead byte
}

// Appending gives what ToCp932 gives, and leaves the text as it was where
// ToCp932 refuses; the same character asked again gives the same bytes.
TEST(Cp932, AppendCp932AddsTheConversionOrNothing) {
    std::string out = "x";
    EXPECT_TRUE(AppendCp932(out, "～①"));
    EXPECT_TRUE(AppendCp932(out, "ｱ"));
    EXPECT_TRUE(AppendCp932(out, "A～"));
    EXPECT_EQ(out, "x" + Bytes({0x81, 0x60, 0x87, 0x40, 0xB1}) + "A" + Bytes({0x81, 0x60}));
    EXPECT_FALSE(AppendCp932(out, "a\xF0\x9F\x98\x80"));  // an emoji has no CP932 form
    EXPECT_FALSE(AppendCp932(out, "a\xE3\x81"));           // a character cut short
    EXPECT_EQ(out, "x" + Bytes({0x81, 0x60, 0x87, 0x40, 0xB1}) + "A" + Bytes({0x81, 0x60}));
    EXPECT_TRUE(AppendCp932(out, ""));
    EXPECT_EQ(FromCp932(Bytes({0x81, 0x60, 0x87, 0x40, 0xB1, 0x41})), "～①ｱA");
    EXPECT_THROW(FromCp932(Bytes({0x41, 0x87})), EncodingError);  // a lead byte at the end
}

TEST(IniFile, KeepsWindowsSemantics) {
    test::TempDir dir;
    std::string path = dir.File("x.ini");
    WriteRaw(path, ToCp932("; comment\r\n[Local]\r\nHostName = server1 \r\nQuoted=\"a b\"\r\n\r\n[Other]\r\nK=名前\r\n"));
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("LOCAL", "hostname"), "server1");
    EXPECT_EQ(ini.ReadString("Local", "Quoted"), "a b");
    EXPECT_EQ(ini.ReadString("Local", "Missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("Other", "K"), "名前");
    ini.WriteString("local", "HOSTNAME", "server2");  // in place
    ini.WriteString("Local", "New", "1");             // after the section's last key
    ini.WriteString("Third", "A", "3");               // a new section at the end
    ini.DeleteKey("Local", "Quoted");
    ini.UpdateFile();
    EXPECT_EQ(ReadWholeFile(path), ToCp932("; comment\r\n[Local]\r\nHOSTNAME=server2\r\nNew=1\r\n\r\n[Other]\r\nK=名前\r\n"
                                           "\r\n[Third]\r\nA=3\r\n"));
    IniFile again(path);
    again.EraseSection("other");
    EXPECT_FALSE(again.SectionExists("Other"));
    EXPECT_EQ(again.ReadSection("Local"), (std::vector<std::string>{"HOSTNAME", "New"}));
    EXPECT_EQ(again.ReadInteger("Local", "New", -1), 1);
    EXPECT_EQ(again.ReadInteger("Local", "HOSTNAME", -1), -1);
}

TEST(Registry, ListsSubKeysInFileOrder) {
    test::TempDir dir;
    Registry reg(dir.File("registry.ini"));
    reg.WriteString("\\SOFTWARE\\ORVENT\\LumoraZaimu08_2", "Version", "8.2.0");
    reg.WriteString("SOFTWARE\\ORVENT\\Other\\Deep", "X", "1");
    reg.WriteString("SOFTWARE\\ORVENT\\LumoraZaimu08_1", "Version", "8.1.0");
    EXPECT_TRUE(reg.KeyExists("\\software\\orvent\\"));
    EXPECT_FALSE(reg.KeyExists("SOFTWARE\\NONE"));
    EXPECT_EQ(reg.SubKeys("\\SOFTWARE\\ORVENT"),
              (std::vector<std::string>{"LumoraZaimu08_2", "Other", "LumoraZaimu08_1"}));
    EXPECT_EQ(reg.ReadString("SOFTWARE\\ORVENT\\LumoraZaimu08_1", "Version").value_or(""), "8.1.0");
    EXPECT_FALSE(reg.ReadString("SOFTWARE\\ORVENT\\LumoraZaimu08_1", "Product").has_value());
}

TEST(AtomicFile, UncommittedWriteLeavesTheTargetUntouched) {
    test::TempDir dir;
    std::string path = dir.File("out.xml");
    WriteRaw(path, "old");
    {
        AtomicFileWriter w(path);
        w.Write("half of a new file");
    }  // abandoned
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
    WriteFileAtomically(path, "new");
    EXPECT_EQ(ReadWholeFile(path), "new");
}

// A writer killed part-way leaves its temporary file; the next write of the
// same target removes it, but never the file of a writer still at work, a
// file just created, or anything that only looks alike.
TEST(AtomicFile, TheNextWriteRemovesWhatAKilledWriterLeft) {
    test::TempDir dir;
    const std::string path = dir.File("out.xml");
    WriteRaw(path, "old");
    const std::string killed = path + ".tmpKILLED01", fresh = path + ".tmpJUSTMADE", other = dir.File("out.xml.tmpNOTOURS1x");
    WriteRaw(killed, "half of the file");
    WriteRaw(fresh, "");
    WriteRaw(other, "someone else's");
    std::filesystem::create_symlink(dir.File("elsewhere"), path + ".tmpAlINKxyz");
    WriteRaw(dir.File("elsewhere"), "linked");
    // A writer still at work on a named file (where the file system has no
    // unnamed ones, or while a finished file gets its name) holds its lock.
    const std::string live = path + ".tmpLIVEWRTR";
    WriteRaw(live, "in progress");
    const int busy = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    WriteFileAtomically(path, "new");
    ::close(busy);
    EXPECT_EQ(ReadWholeFile(path), "new");
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_TRUE(std::filesystem::exists(live)) << "a live writer's file stays";
    EXPECT_TRUE(std::filesystem::exists(fresh)) << "an empty new file may be a writer's that has just begun";
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".tmpAlINKxyz"));
    EXPECT_EQ(ReadWholeFile(dir.File("elsewhere")), "linked");
}

// Text from a database must never add lines: a company name carrying CR LF,
// a key and a section header stays one value.
TEST(IniFile, AValueNeverBreaksItsLine) {
    test::TempDir dir;
    const std::string path = dir.File("Korvel.ini");
    const std::string injected = "株式会社A\r\nEXPORTFILE=/tmp/elsewhere.xml\r\n[OTHER]\r\nX=1";
    IniFile ini(path);
    ini.WriteString("HOJINZEI_G", "KOMONSAKI", injected);
    ini.WriteString("HOJINZEI_G", "KEY\nB", "v");
    ini.UpdateFile();
    IniFile back(path);
    EXPECT_EQ(back.Sections(), std::vector<std::string>{"HOJINZEI_G"});
    EXPECT_EQ(back.ReadSection("HOJINZEI_G"), (std::vector<std::string>{"KOMONSAKI", "KEY B"}));
    EXPECT_EQ(back.ReadString("HOJINZEI_G", "KOMONSAKI"), "株式会社A  EXPORTFILE=/tmp/elsewhere.xml  [OTHER]  X=1");
    EXPECT_FALSE(back.Find("HOJINZEI_G", "EXPORTFILE"));
}

// One stray byte costs its own value only, and lines not written stay
// byte-exact; a value that cannot be written names the file.
TEST(IniFile, StrayBytesAreReadLenientlyAndErrorsNameTheFile) {
    test::TempDir dir;
    const std::string path = dir.File("lmacc.ini");
    const std::string stray = "[DATAINFO]\r\nSHOUGOU=" + ToCp932("株式") + "\xFD" + ToCp932("会社") + "\r\nCODE=A1\r\n";
    WriteRaw(path, stray);
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("DATAINFO", "SHOUGOU"), "株式\xEF\xBF\xBD会社");
    EXPECT_EQ(ini.ReadString("DATAINFO", "CODE"), "A1");
    ini.WriteString("DATAINFO", "CODE", "B2");
    ini.UpdateFile();
    EXPECT_EQ(ReadWholeFile(path), "[DATAINFO]\r\nSHOUGOU=" + ToCp932("株式") + "\xFD" + ToCp932("会社") + "\r\nCODE=B2\r\n");

    IniFile bad(path);
    bad.WriteString("DATAINFO", "NAME", "\xF0\x9F\x98\x80");  // no CP932 form
    try {
        bad.UpdateFile();
        ADD_FAILURE() << "an emoji was written";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // A FIFO where the file belongs is refused at once, not waited on.
    const std::string fifo = dir.File("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        IniFile f(fifo);
        ADD_FAILURE() << "a FIFO was read";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(fifo), std::string::npos) << e.what();
    }
}

TEST(IniFile, IntegersOutsideTheRangeOfIntAreNoNumbers) {
    test::TempDir dir;
    const std::string path = dir.File("n.ini");
    WriteRaw(path, "[N]\r\nA=2147483647\r\nB=2147483648\r\nC=-2147483648\r\nD=-2147483649\r\n"
                   "E=99999999999999999999\r\nF=12abc\r\n");
    IniFile ini(path);
    const std::pair<const char*, int> cases[] = {{"A", INT_MAX}, {"B", -7}, {"C", INT_MIN},
                                                 {"D", -7},      {"E", -7}, {"F", 12}};
    for (const auto& [key, expected] : cases) EXPECT_EQ(ini.ReadInteger("N", key, -7), expected) << key;
}

// Settings saved again as they are cost no rewrite (each one is flushed to
// the disk); a real change still replaces the file, in both ways of writing.
TEST(IniFile, AnUpdateThatChangesNothingLeavesTheFileAlone) {
    test::TempDir dir;
    const std::string path = dir.File("Korvel.ini");
    const std::string text = ToCp932("[HOJINZEI_G]\r\nDATA=000101\r\nKOMONSAKI=みなと精機\r\n");
    WriteRaw(path, text);
    auto inode = [&] {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_ino;
    };
    const ino_t before = inode();
    {
        IniFile ini(path);
        ini.WriteString("hojinzei_g", "DATA", "000101");
        ini.WriteString("HOJINZEI_G", "KOMONSAKI", "みなと精機");
        ini.UpdateFile();
        IniFile locked = IniFile::Lock(path);
        locked.WriteString("HOJINZEI_G", "DATA", "000101");
        locked.UpdateFile();
    }
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(ReadWholeFile(path), text);

    IniFile locked = IniFile::Lock(path);
    locked.WriteString("HOJINZEI_G", "DATA", "000102");
    locked.UpdateFile();
    locked.WriteString("HOJINZEI_G", "DATA", "000102");  // now what the file holds
    locked.UpdateFile();
    EXPECT_NE(inode(), before);
    EXPECT_EQ(IniFile(path).ReadString("HOJINZEI_G", "DATA"), "000102");
    // A missing file is made even when it is to hold nothing.
    IniFile empty(dir.File("new.ini"));
    empty.UpdateFile();
    EXPECT_TRUE(std::filesystem::exists(dir.File("new.ini")));
}

// Two processes writing one ini file: every key of each survives, and a
// counter read and written back under Lock() counts every increment.
TEST(IniFile, ConcurrentWritersLoseNothing) {
    test::TempDir dir;
    const std::string path = dir.File("shared.ini");
    constexpr int kWrites = 60;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int status = 0;
            try {
                for (int i = 0; i < kWrites; ++i) {
                    IniWriteValue(path, "KEYS", "P" + std::to_string(p) + "_" + std::to_string(i), "x");
                    IniFile counter = IniFile::Lock(path);
                    counter.WriteInteger("COUNT", "N", counter.ReadInteger("COUNT", "N", 0) + 1);
                    counter.UpdateFile();
                }
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    IniFile ini(path);
    EXPECT_EQ(ini.ReadSection("KEYS").size(), 2u * kWrites);
    EXPECT_EQ(ini.ReadInteger("COUNT", "N", 0), 2 * kWrites);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
}

TEST(AtomicFile, ReplacedFilesKeepTheirModeNewOnesFollowTheUmask) {
    test::TempDir dir;
    Umask mask(022);
    const std::string kept = dir.File("Korvel.ini");
    WriteRaw(kept, "old");
    ::chmod(kept.c_str(), 0600);
    WriteFileAtomically(kept, "new");
    EXPECT_EQ(ModeOf(kept), 0600u);
    IniWriteValue(kept, "S", "K", "v");
    EXPECT_EQ(ModeOf(kept), 0600u);

    WriteFileAtomically(dir.File("plain.xml"), "x");
    EXPECT_EQ(ModeOf(dir.File("plain.xml")), 0644u);
    WriteFileAtomically(dir.File("secret.ini"), "x", kPrivateFileMode);
    EXPECT_EQ(ModeOf(dir.File("secret.ini")), 0640u);
    {
        Umask strict(077);
        IniWriteValue(dir.File("strict.ini"), "S", "K", "v");
        EXPECT_EQ(ModeOf(dir.File("strict.ini")), 0600u);
    }
    // A copy that makes its target gets the source's mode, less the umask.
    ::chmod(kept.c_str(), 0660);
    CopyFileAtomically(kept, dir.File("copy.ini"));
    EXPECT_EQ(ModeOf(dir.File("copy.ini")), 0640u);
    EXPECT_EQ(ReadWholeFile(dir.File("copy.ini")), ReadWholeFile(kept));
}

// A link planted where a file will be written is never written through.
TEST(AtomicFile, PlantedLinksAreNotFollowed) {
    test::TempDir dir;
    const std::string victim = dir.File("victim");
    WriteRaw(victim, "precious");
    const std::string log = dir.File("ErrFbAccess.log");
    ASSERT_EQ(::symlink(victim.c_str(), log.c_str()), 0);
    EXPECT_THROW(AppendToFile(log, "line\r\n"), FileError);
    EXPECT_THROW(FileLock lock(log), FileError);
    EXPECT_EQ(ReadWholeFile(victim), "precious");

    AppendToFile(dir.File("real.log"), "a");
    AppendToFile(dir.File("real.log"), "b");
    EXPECT_EQ(ReadWholeFile(dir.File("real.log")), "ab");
}

// Where an output goes: a device or a FIFO is written in place and stays what
// it was, a link has its file replaced, a directory is refused.
TEST(OutputFile, DevicesAndPipesInPlaceLinksThroughToTheirFile) {
    test::TempDir dir;
    {
        OutputFile full("/dev/full");
        EXPECT_TRUE(full.InPlace());
        full.Write("bytes");
        try {
            full.Commit();
            ADD_FAILURE() << "a full device took the bytes";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("ディスクの空き容量が足りません。"), std::string::npos) << e.what();
        }
    }
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big(3 << 20, 'x');  // more than the writer keeps back
    pid_t reader = ::fork();
    if (reader == 0) {
        std::ifstream in(fifo, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ::_exit(got == big + "end" ? 0 : 1);
    }
    {
        OutputFile out(fifo);
        EXPECT_TRUE(out.InPlace());
        out.Write(big);
        out.Write("end");
        out.Commit();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader did not get every byte";
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Without waiting for a reader: refused when nobody reads, written when
    // someone does.
    EXPECT_THROW(OutputFile(fifo, kNewFileMode, false), FileError);
    {
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        {
            OutputFile out(fifo, kNewFileMode, false);
            out.Write("read");
            out.Commit();
        }
        char got[8] = {};
        EXPECT_EQ(::read(reader, got, sizeof got), 4);
        EXPECT_EQ(std::string(got), "read");
        ::close(reader);
    }

    // A link, through a second link, to a file with its own mode.
    const std::string real = dir.File("real.xml");
    WriteRaw(real, "old");
    ::chmod(real.c_str(), 0640);
    ASSERT_EQ(::symlink("real.xml", dir.File("hop").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("hop").c_str(), dir.File("link.xml").c_str()), 0);
    {
        OutputFile out(dir.File("link.xml"));
        EXPECT_FALSE(out.InPlace());
        EXPECT_EQ(out.FinalPath(), real);
        out.Write("new");
        EXPECT_EQ(ReadWholeFile(real), "old");
        out.Commit();
    }
    ASSERT_EQ(::lstat(dir.File("link.xml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadWholeFile(real), "new");
    EXPECT_EQ(ModeOf(real), 0640u);
    // A dangling link makes the file it names.
    ASSERT_EQ(::symlink("made.xml", dir.File("dangling.xml").c_str()), 0);
    {
        OutputFile out(dir.File("dangling.xml"));
        out.Write("made");
        out.Commit();
    }
    EXPECT_EQ(ReadWholeFile(dir.File("made.xml")), "made");

    EXPECT_THROW(OutputFile{dir.Path()}, FileError);
    ASSERT_EQ(::symlink("loop", dir.File("loop").c_str()), 0);
    EXPECT_THROW(OutputFile{dir.File("loop")}, FileError);
}

// In a folder like /tmp, a link or a pipe that another user left where the
// file is to go must not take the file elsewhere or to him; the link or pipe
// of the one writing, or of the folder's owner, still does.
TEST(OutputFile, WhatAnotherUserLeftInASharedFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can leave a link owned by another user";
    test::TempDir dir;
    const std::string shared = dir.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const uid_t other = 65534;
    const std::string victim = dir.File("victim");
    WriteRaw(victim, "precious");

    const std::string link = shared + "/report.xml";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), other, other), 0);
    const std::string fifo = shared + "/pipe.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(::chown(fifo.c_str(), other, other), 0);
    // The one who left the pipe waits at its other end.
    const pid_t reader = ::fork();
    if (reader == 0) {
        std::ifstream in(fifo, std::ios::binary);
        ::_exit(0);
    }
    for (const std::string& target : {link, fifo}) {
        try {
            OutputFile out(target);
            ADD_FAILURE() << target << " was taken as the place to write";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("another user"), std::string::npos) << e.what();
        }
    }
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);
    EXPECT_EQ(ReadWholeFile(victim), "precious");

    // The same link, once it is the writer's own, is followed.
    ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
    {
        OutputFile out(link);
        out.Write("mine");
        out.Commit();
    }
    EXPECT_EQ(ReadWholeFile(victim), "mine");
}

// A writer killed part-way leaves neither a partial file nor a temporary one.
TEST(AtomicFile, AKilledWriterLeavesNothing) {
    test::TempDir dir;
    pid_t child = ::fork();
    if (child == 0) {
        AtomicFileWriter w(dir.File("out.xml"));
        w.Write(std::string(3 << 20, 'x'));
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0);
}
