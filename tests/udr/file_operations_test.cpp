// The work behind the server file procedures, on throwaway folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <random>
#include <stdexcept>

#include "database/udr/file_operations.h"
#include "platform/protected_paths.h"
#include "tests/support/test_env.h"

using namespace korvel;
using namespace korvel::udr;
namespace fs = std::filesystem;

namespace {

// Writes the bytes in binary mode and truncates any existing file; the temporary stream is closed
// at the end of the statement, so the content is on disk before the next line reads it.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file as raw bytes. A missing file or a folder gives an empty string rather than
// an error, because the stream simply fails.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fixed seed gives identical content on every run. Each 32-bit draw keeps only its low 8 bits,
// so the result includes zero bytes and high bytes, which tests binary handling.
std::string RandomBytes(std::size_t n) {
    std::mt19937 gen(42);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// The folder of a test as the one folder of the scope.
ServerScope Within(const test::TempDir& d) { return ServerScope{{}, {d.Path()}, {}}; }

// Counts only the direct entries, not the whole tree. Tests use it to show that no temporary or
// leftover file remains beside the real ones. directory_iterator throws if the folder is missing.
int Entries(const std::string& folder) {
    return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

// The mode is matched without regard to case and with surrounding blanks trimmed, as the upper,
// lower and padded spellings show. A misspelled or empty mode, a folder, a relative path or an
// empty path each give 0, not an error.
TEST(FileOperation, FExistIsTrueForFilesOnlyWhateverTheModeCase) {
    test::TempDir d;
    const ServerScope s = Within(d);
    Write(d.File("a.fdb"), "x");
    fs::create_directory(d.File("folder"));
    struct Case {
        const char* mode;
        std::string path;
        int expected;
    } cases[] = {
        {"FExist", d.File("a.fdb"), 1},
        {"fexist", d.File("a.fdb"), 1},
        {" FEXIST ", d.File("a.fdb"), 1},
        {"FExist", d.File("b.fdb"), 0},
        {"FExist", d.File("folder"), 0},
        {"FExist", "a.fdb", 0},  // relative: whose working folder?
        {"FExist", "", 0},
        {"FExists", d.File("a.fdb"), 0},
        {"", d.File("a.fdb"), 0},
    };
    // Streaming the mode and path into the failure message shows which row of the table failed.
    for (const auto& c : cases) EXPECT_EQ(FileOperation(s, c.mode, c.path, ""), c.expected) << c.mode << " " << c.path;
}

TEST(FileOperation, FCopyReplacesTheTargetWholeAndLeavesNoTemporaryFiles) {
    test::TempDir d;
    const ServerScope s = Within(d);
    // 200 * 1024 + 7 = 204807 bytes, which is not a multiple of any power-of-two block size, so a
    // copy done in fixed blocks must also handle a short last block.
    const std::string content = RandomBytes(200 * 1024 + 7);
    Write(d.File("src.fbk"), content);
    // The old target is shorter than the source, so the checks below show it is replaced whole and
    // not merely overwritten in place.
    Write(d.File("dst.fbk"), "old");

    EXPECT_EQ(FileOperation(s, "FCopy", d.File("src.fbk"), d.File("dst.fbk")), 1);
    EXPECT_EQ(Read(d.File("dst.fbk")), content);
    EXPECT_EQ(Read(d.File("src.fbk")), content);
    // The only entries are src.fbk and dst.fbk. A temporary file left by the copy would make the
    // count three.
    EXPECT_EQ(Entries(d.Path()), 2);
}

TEST(FileOperation, FCopyThatCannotHappenChangesNothing) {
    test::TempDir d;
    const ServerScope s = Within(d);
    Write(d.File("src.fbk"), "data");
    fs::create_directory(d.File("folder"));
    // The rows cover a missing source, a folder as source, a target in a missing folder, a folder
    // as target, and empty, relative and root targets.
    struct Case {
        std::string from, to;
    } cases[] = {
        {d.File("missing.fbk"), d.File("dst.fbk")},
        {d.File("folder"), d.File("dst.fbk")},
        {d.File("src.fbk"), d.File("no/such/folder/dst.fbk")},
        {d.File("src.fbk"), d.File("folder")},
        {d.File("src.fbk"), ""},
        {d.File("src.fbk"), "dst.fbk"},
        {d.File("src.fbk"), "/"},
    };
    // Every row must return 0 instead of throwing, so failures are reported through the result.
    for (const auto& c : cases) EXPECT_EQ(FileOperation(s, "FCopy", c.from, c.to), 0) << c.from << " -> " << c.to;
    // The two entries are src.fbk and folder. No failed row created dst.fbk or a partial file.
    EXPECT_EQ(Entries(d.Path()), 2);
    // Copying onto the folder put nothing inside it.
    EXPECT_EQ(Entries(d.File("folder")), 0);
}

TEST(FileOperation, FDelRemovesFilesButNotFolders) {
    test::TempDir d;
    const ServerScope s = Within(d);
    Write(d.File("a.fdb"), "x");
    fs::create_directory(d.File("folder"));
    // Success returns 1 and the file is gone.
    EXPECT_EQ(FileOperation(s, "FDel", d.File("a.fdb"), ""), 1);
    EXPECT_FALSE(fs::exists(d.File("a.fdb")));
    // Deleting the same file a second time gives 0, so a missing file counts as a failure, not as
    // a no-op success.
    EXPECT_EQ(FileOperation(s, "FDel", d.File("a.fdb"), ""), 0);
    EXPECT_EQ(FileOperation(s, "FDel", d.File("folder"), ""), 0);
    EXPECT_TRUE(fs::is_directory(d.File("folder")));
}

TEST(DirectoryTest, MkDirMakesParentsAndRmDirRemovesTheTree) {
    test::TempDir d;
    const ServerScope s = Within(d);
    // Three levels of non-ASCII names, none of which exist yet, so MkDir must create the parents
    // and handle multibyte names.
    const std::string deep = d.File("データ/0007/子");
    EXPECT_EQ(DirectoryTest(s, "DExist", deep), 0);
    // A trailing slash is accepted.
    EXPECT_EQ(DirectoryTest(s, "MkDir", deep + "/"), 1);
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(DirectoryTest(s, "mkdir", deep), 1);  // already there counts as made
    EXPECT_EQ(DirectoryTest(s, "DExist", deep), 1);
    Write(deep + "/lmacc.fdb", "x");

    // RmDir removes a tree that is not empty, including the file inside it.
    EXPECT_EQ(DirectoryTest(s, "RmDir", d.File("データ")), 1);
    EXPECT_FALSE(fs::exists(d.File("データ")));
    // Removing a folder that is already gone gives 0.
    EXPECT_EQ(DirectoryTest(s, "RmDir", d.File("データ")), 0);
    EXPECT_EQ(DirectoryTest(s, "DExist", d.File("データ")), 0);
}

TEST(DirectoryTest, FoldersThatCannotBeMadeOrRemovedGiveZero) {
    test::TempDir d;
    const ServerScope s = Within(d);
    Write(d.File("file"), "x");
    fs::create_directory(d.File("real"));
    Write(d.File("real/keep.fdb"), "x");
    // The link points at a folder that holds a file, so a removal that followed the link would
    // show up as keep.fdb disappearing.
    fs::create_directory_symlink(d.File("real"), d.File("link"));

    // A path whose parent is a regular file cannot be made.
    EXPECT_EQ(DirectoryTest(s, "MkDir", d.File("file/sub")), 0);
    EXPECT_EQ(DirectoryTest(s, "MkDir", ""), 0);
    // A relative path is refused before anything is created under the process's working folder, as
    // the next check shows.
    EXPECT_EQ(DirectoryTest(s, "MkDir", "relative/sub"), 0);
    EXPECT_FALSE(fs::exists("relative"));
    EXPECT_EQ(DirectoryTest(s, "RmDir", d.File("file")), 0);
    // Removing through a link would empty the folder it points at.
    EXPECT_EQ(DirectoryTest(s, "RmDir", d.File("link")), 0);
    // With a trailing slash, path resolution would land on the folder behind the link; that
    // spelling must be refused too.
    EXPECT_EQ(DirectoryTest(s, "RmDir", d.File("link/")), 0);
    EXPECT_TRUE(fs::exists(d.File("real/keep.fdb")));
    // RmDirs is not a recognized mode, so it gives 0 and leaves the folder in place.
    EXPECT_EQ(DirectoryTest(s, "RmDirs", d.File("real")), 0);
    EXPECT_TRUE(fs::exists(d.File("real")));
}

// Empty, blank and relative paths count as protected, as do doubled slashes, trailing slashes, .
// and .. segments, and links that resolve to a system folder.
TEST(ProtectedPath, RootAndSystemFoldersAreProtectedInEverySpelling) {
    test::TempDir d;
    fs::create_directory_symlink("/usr", d.File("usr-link"));
    fs::create_directory_symlink("/", d.File("root-link"));
    // The last string is built with an explicit length of 11, so it keeps the zero byte after
    // /usr. The whole string, not only its C-string prefix, is passed in, and it is still expected
    // to be protected.
    for (const std::string& p : {std::string(""), std::string("   "), std::string("relative/folder"),
                                 std::string("/"), std::string("//"), std::string("/usr"), std::string("/usr/"),
                                 std::string("//usr"), std::string("/etc/."), std::string("/tmp/../usr/lib"),
                                 std::string("/var/lib/"), std::string("/home"), std::string("/boot"),
                                 d.File("usr-link"), d.File("root-link"), d.File("root-link/etc"),
                                 std::string("/usr\0/tmp/x", 11)})
        EXPECT_TRUE(IsProtectedPath(p)) << p;
    // Protection covers the listed folders themselves, not everything below them: /tmp/../usr/lib
    // normalizes to a protected path, while /usr/share/doc, even when reached through a link, does
    // not.
    for (const std::string& p : {d.Path(), d.File("usr-link/share/doc"), std::string("/usr/share/doc"),
                                 std::string("/home/someone"), std::string("/var/lib/firebird")})
        EXPECT_FALSE(IsProtectedPath(p)) << p;
}

TEST(ProtectedPath, RmDirAndFDelRefuseThemBeforeTouchingAnything) {
    test::TempDir d;
    const ServerScope s = Within(d);
    fs::create_directory_symlink("/usr", d.File("usr-link"));
    // Only refusals that would also be harmless if the check were missing.
    EXPECT_EQ(DirectoryTest(s, "RmDir", d.File("usr-link")), 0);
    // FDel on a link that points at /usr is refused, and the next line confirms the link itself is
    // left in place.
    EXPECT_EQ(FileOperation(s, "FDel", d.File("usr-link"), ""), 0);
    EXPECT_TRUE(fs::is_symlink(d.File("usr-link")));
    EXPECT_EQ(DirectoryTest(s, "RmDir", ""), 0);
    EXPECT_EQ(FileOperation(s, "FDel", "", ""), 0);
}

// Normalizes . and .. lexically and drops a trailing slash except on the root. Links in the part
// of the path that exists are resolved; the missing tail is appended unchanged.
TEST(LongToShortFileName, GivesTheCanonicalAbsolutePath) {
    test::TempDir d;
    const ServerScope s = Within(d);
    fs::create_directories(d.File("real/0007"));
    fs::create_directory_symlink(d.File("real"), d.File("link"));
    // Canonicalizing the expected prefix resolves any link in the temporary folder's own path, so
    // it matches what the function resolves.
    const std::string real = fs::canonical(d.File("real")).string();
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"/a/b/../c/./d.fdb", "/a/c/d.fdb"},
        {"/a/b/", "/a/b"},
        {"/", "/"},
        {d.File("link/0007/lmacc.fdb"), real + "/0007/lmacc.fdb"},  // only the existing part resolves
        {d.File("link/0007/"), real + "/0007"},
        {d.File("link/../real/0007"), real + "/0007"},
    };
    for (const auto& c : cases) EXPECT_EQ(LongToShortFileName(c.in), c.out) << c.in;
    // A relative input is made absolute against the current working folder rather than refused.
    EXPECT_EQ(LongToShortFileName("rel/x.fdb"), (fs::current_path() / "rel/x.fdb").string());
}

TEST(FilePieces, BytesRoundTripThroughPieces) {
    test::TempDir d;
    const ServerScope s = Within(d);
    // 300 * 1024 + 1 = 307201 bytes, taken in pieces of 10000: that is 30 full pieces and a last
    // piece of 7201 bytes, then false ends the stream.
    const std::string content = RandomBytes(300 * 1024 + 1);
    std::size_t at = 0;
    EXPECT_EQ(WriteFileFromPieces(s, d.File("t.fbk"),
                                  [&](std::string& piece) {
                                      // Returning false signals that there are no more pieces; the
                                      // writer keeps calling the callback until it does.
                                      if (at >= content.size()) return false;
                                      piece = content.substr(at, 10000);
                                      at += piece.size();
                                      return true;
                                  }),
              1);
    EXPECT_EQ(Read(d.File("t.fbk")), content);

    std::string back;
    // The reader hands over chunks as pointer and length. Only their concatenation is checked, not
    // the chunk sizes.
    EXPECT_TRUE(ReadFileInPieces(s, d.File("t.fbk"), [&](const char* p, std::size_t n) { back.append(p, n); }));
    EXPECT_EQ(back, content);
    // Only t.fbk remains, so neither the write nor the read left a temporary file.
    EXPECT_EQ(Entries(d.Path()), 1);
}

TEST(FilePieces, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
    test::TempDir d;
    const ServerScope s = Within(d);
    Write(d.File("t.fbk"), "old");
    int calls = 0;
    auto failing = [&](std::string& piece) -> bool {
        // The third call throws after two pieces have been supplied; the exception propagates out
        // of WriteFileFromPieces instead of becoming a 0.
        if (++calls == 3) throw std::runtime_error("engine error while reading the BLOB");
        piece = "new";
        return true;
    };
    EXPECT_THROW(WriteFileFromPieces(s, d.File("t.fbk"), failing), std::runtime_error);
    // The old content is intact, and the entry count shows no partial file from the two pieces was
    // left beside it.
    EXPECT_EQ(Read(d.File("t.fbk")), "old");
    EXPECT_EQ(Entries(d.Path()), 1);

    // This callback supplies no pieces. The targets below are a folder, a file in a missing
    // folder, a relative name and an empty name, and each must give 0.
    auto none = [](std::string&) { return false; };
    fs::create_directory(d.File("folder"));
    for (const std::string& p : {d.File("folder"), d.File("missing/t.fbk"), std::string("t.fbk"), std::string("")})
        EXPECT_EQ(WriteFileFromPieces(s, p, none), 0) << p;
    auto sink = [](const char*, std::size_t) {};
    // Reading a folder, a missing file or an empty path gives false.
    for (const std::string& p : {d.File("folder"), d.File("missing.fbk"), std::string("")})
        EXPECT_FALSE(ReadFileInPieces(s, p, sink)) << p;
}

namespace {

// An installation's scope (data root with its data places, temporary
// folder) beside a folder outside it, with links and a FIFO planted in the
// data root by someone who can write there.
struct Planted {
    // Members are initialized in declaration order, so d exists before the paths are built and the
    // paths exist before scope uses them.
    test::TempDir d;
    std::string data = d.File("data"), temp = d.File("temp"), outside = d.File("outside");
    // The scope has one data root, one temporary folder and no databases.
    ServerScope scope{{data}, {temp}, {}};
    Planted() {
        fs::create_directories(data + "/0001");
        fs::create_directories(outside);
        Write(data + "/0001/lmacc.fdb", "company");
        Write(outside + "/secret", "secret");
        // escape leads out of the root; passwd is a file link to the outside secret; inner is a
        // link that stays inside the root.
        fs::create_directory_symlink(outside, data + "/escape");
        fs::create_symlink(outside + "/secret", data + "/0001/passwd");
        fs::create_directory_symlink(data + "/0001", data + "/inner");
        // If the FIFO cannot be made, throwing stops the test instead of running rows that depend
        // on it.
        if (mkfifo((data + "/fifo").c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    }
};

}  // namespace

// The rows run in array order, so the MkDir rows near the end come after every refused row.
TEST(ServerScope, ProceduresActOnlyInsideTheInstallationsFolders) {
    Planted p;
    const std::string& data = p.data;
    struct Case {
        const char* what;
        std::function<int()> call;
        int expected;
    } cases[] = {
        {"a file of the data root", [&] { return FileOperation(p.scope, "FExist", data + "/0001/lmacc.fdb", ""); }, 1},
        {"a link inside leading inside", [&] { return FileOperation(p.scope, "FExist", data + "/inner/lmacc.fdb", ""); }, 1},
        {"a file outside", [&] { return FileOperation(p.scope, "FExist", p.outside + "/secret", ""); }, 0},
        {"dot-dot out of the root", [&] { return FileOperation(p.scope, "FExist", data + "/../outside/secret", ""); }, 0},
        {"a folder link leading out", [&] { return FileOperation(p.scope, "FExist", data + "/escape/secret", ""); }, 0},
        {"a file link leading out", [&] { return FileOperation(p.scope, "FExist", data + "/0001/passwd", ""); }, 0},
        {"copy from outside", [&] { return FileOperation(p.scope, "FCopy", "/etc/passwd", data + "/0001/copy"); }, 0},
        {"copy through a file link", [&] { return FileOperation(p.scope, "FCopy", data + "/0001/passwd", data + "/0001/copy"); }, 0},
        {"copy to outside", [&] { return FileOperation(p.scope, "FCopy", data + "/0001/lmacc.fdb", p.outside + "/copy"); }, 0},
        {"copy through a folder link", [&] { return FileOperation(p.scope, "FCopy", data + "/0001/lmacc.fdb", data + "/escape/copy"); }, 0},
        {"copy over a FIFO", [&] { return FileOperation(p.scope, "FCopy", data + "/0001/lmacc.fdb", data + "/fifo"); }, 0},
        {"copy over a link", [&] { return FileOperation(p.scope, "FCopy", data + "/0001/lmacc.fdb", data + "/0001/passwd"); }, 0},
        {"copy from a FIFO", [&] { return FileOperation(p.scope, "FCopy", data + "/fifo", data + "/0001/copy"); }, 0},
        {"delete outside", [&] { return FileOperation(p.scope, "FDel", p.outside + "/secret", ""); }, 0},
        {"delete through a folder link", [&] { return FileOperation(p.scope, "FDel", data + "/escape/secret", ""); }, 0},
        {"make a folder outside", [&] { return DirectoryTest(p.scope, "MkDir", p.outside + "/made"); }, 0},
        {"make a folder through a link", [&] { return DirectoryTest(p.scope, "MkDir", data + "/escape/made"); }, 0},
        {"remove a folder outside", [&] { return DirectoryTest(p.scope, "RmDir", p.outside); }, 0},
        {"remove through a folder link", [&] { return DirectoryTest(p.scope, "RmDir", data + "/escape"); }, 0},
        {"remove the data root itself", [&] { return DirectoryTest(p.scope, "RmDir", data); }, 0},
        {"remove a data place itself", [&] { return DirectoryTest(p.scope, "RmDir", data + "07"); }, 0},
        {"a folder outside exists?", [&] { return DirectoryTest(p.scope, "DExist", p.outside); }, 0},
        {"read outside", [&] { return ReadFileInPieces(p.scope, p.outside + "/secret", [](const char*, std::size_t) {}) ? 1 : 0; }, 0},
        {"write outside", [&] { return WriteFileFromPieces(p.scope, p.outside + "/new", [](std::string&) { return false; }); }, 0},
        {"make a data place's folder", [&] { return DirectoryTest(p.scope, "MkDir", data + "07/0001"); }, 1},
        {"make the last data place", [&] { return DirectoryTest(p.scope, "MkDir", data + "99"); }, 1},
        {"no data place 100", [&] { return DirectoryTest(p.scope, "MkDir", data + "100"); }, 0},
        {"make the temporary folder", [&] { return DirectoryTest(p.scope, "MkDir", p.temp); }, 1},
        {"nothing without a scope", [&] { return FileOperation(ServerScope{}, "FExist", data + "/0001/lmacc.fdb", ""); }, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;

    // Outside, nothing was made, changed or removed; the FIFO is still one.
    EXPECT_EQ(Entries(p.outside), 1);
    EXPECT_EQ(Read(p.outside + "/secret"), "secret");
    // None of the refused FCopy rows created the copy.
    EXPECT_FALSE(fs::exists(data + "/0001/copy"));
    EXPECT_TRUE(fs::is_fifo(data + "/fifo"));
    EXPECT_TRUE(fs::is_symlink(data + "/0001/passwd"));
    // The data place folder made by an allowed row is still there.
    EXPECT_TRUE(fs::is_directory(data + "07/0001"));
}

TEST(ServerScope, RemovingATreeRemovesItsLinksNotWhatTheyLeadTo) {
    Planted p;
    fs::create_directories(p.data + "/0002/sub");
    fs::create_directory_symlink(p.outside, p.data + "/0002/sub/out");
    fs::create_symlink(p.outside + "/secret", p.data + "/0002/secret-link");
    // The tree holds a folder link and a file link that both lead outside; removing the tree must
    // remove the links themselves and leave their targets alone.
    EXPECT_EQ(DirectoryTest(p.scope, "RmDir", p.data + "/0002"), 1);
    // symlink_status does not follow links, so a link left behind, even a broken one, would still
    // count as existing here.
    EXPECT_FALSE(fs::exists(fs::symlink_status(p.data + "/0002")));
    EXPECT_EQ(Read(p.outside + "/secret"), "secret");
    // Deleting a link removes the link alone.
    EXPECT_EQ(FileOperation(p.scope, "FDel", p.data + "/0001/passwd", ""), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(p.data + "/0001/passwd")));
    EXPECT_EQ(Read(p.outside + "/secret"), "secret");
}

TEST(ServerScope, OnlyATrustedScopeFileCounts) {
    test::TempDir d;
    const std::string root = d.File("firebird");
    fs::create_directories(root);
    // The folder is set so that its group may read and enter it but not write to it, and others
    // have no access; this is the state in which the scope file is accepted.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // Writing and then reading back the scope returns each of the three lists unchanged.
    WriteServerScope(root, {{d.File("data")}, {d.File("temp")}, {d.File("data/lmaccdef.fdb")}});
    const ServerScope read = ReadServerScope(root);
    EXPECT_EQ(read.dataRoots, std::vector<std::string>{d.File("data")});
    EXPECT_EQ(read.folders, std::vector<std::string>{d.File("temp")});
    EXPECT_EQ(read.databases, std::vector<std::string>{d.File("data/lmaccdef.fdb")});

    // A database reached through a link is the database; another is not.
    Write(d.File("data.fdb"), "");
    fs::create_directories(d.File("data"));
    Write(d.File("data/lmaccdef.fdb"), "");
    fs::create_symlink(d.File("data/lmaccdef.fdb"), d.File("alias.fdb"));
    // The path is resolved before matching, so a link to a listed database counts as that
    // database.
    EXPECT_TRUE(IsScopeDatabase(read, d.File("alias.fdb")));
    EXPECT_FALSE(IsScopeDatabase(read, d.File("data.fdb")));
    // A bare relative name does not match, even though it has the same file name as the listed
    // database.
    EXPECT_FALSE(IsScopeDatabase(read, "lmaccdef.fdb"));

    const std::string file = root + "/" + kServerScopeFile;
    // Only the databases list is checked as the sign that the scope file was rejected.
    auto empty = [&] { return ReadServerScope(root).databases.empty(); };
    fs::permissions(file, fs::perms::others_write, fs::perm_options::add);
    EXPECT_TRUE(empty()) << "a file others may write";
    fs::permissions(file, fs::perms::others_write, fs::perm_options::remove);
    // ASSERT stops the test if taking away others' write permission does not restore acceptance,
    // since the later checks rely on that.
    ASSERT_FALSE(empty());
    // Group write on the folder is enough for rejection, as well as write permission for others.
    fs::permissions(root, fs::perms::group_write, fs::perm_options::add);
    EXPECT_TRUE(empty()) << "a folder others may write to";
    fs::permissions(root, fs::perms::group_write, fs::perm_options::remove);
    fs::rename(file, d.File("elsewhere.conf"));
    // The file's content is still reachable through the link, but a link standing where the file
    // should be is rejected.
    fs::create_symlink(d.File("elsewhere.conf"), file);
    EXPECT_TRUE(empty()) << "a link in the file's place";
}
