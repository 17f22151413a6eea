// The work behind the server file procedures, on throwaway folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "database/udr/file_operations.h"
#include "platform/protected_paths.h"
#include "tests/support/test_env.h"

using namespace korvel;
using namespace korvel::udr;
namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string RandomBytes(std::size_t n) {
    std::mt19937 gen(42);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

int Entries(const std::string& folder) {
    return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(FileOperation, FExistIsTrueForFilesOnlyWhateverTheModeCase) {
    test::TempDir d;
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
    for (const auto& c : cases) EXPECT_EQ(FileOperation(c.mode, c.path, ""), c.expected) << c.mode << " " << c.path;
}

TEST(FileOperation, FCopyReplacesTheTargetWholeAndLeavesNoTemporaryFiles) {
    test::TempDir d;
    const std::string content = RandomBytes(200 * 1024 + 7);
    Write(d.File("src.fbk"), content);
    Write(d.File("dst.fbk"), "old");

    EXPECT_EQ(FileOperation("FCopy", d.File("src.fbk"), d.File("dst.fbk")), 1);
    EXPECT_EQ(Read(d.File("dst.fbk")), content);
    EXPECT_EQ(Read(d.File("src.fbk")), content);
    EXPECT_EQ(Entries(d.Path()), 2);
}

TEST(FileOperation, FCopyThatCannotHappenChangesNothing) {
    test::TempDir d;
    Write(d.File("src.fbk"), "data");
    fs::create_directory(d.File("folder"));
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
    for (const auto& c : cases) EXPECT_EQ(FileOperation("FCopy", c.from, c.to), 0) << c.from << " -> " << c.to;
    EXPECT_EQ(Entries(d.Path()), 2);
    EXPECT_EQ(Entries(d.File("folder")), 0);
}

TEST(FileOperation, FDelRemovesFilesButNotFolders) {
    test::TempDir d;
    Write(d.File("a.fdb"), "x");
    fs::create_directory(d.File("folder"));
    EXPECT_EQ(FileOperation("FDel", d.File("a.fdb"), ""), 1);
    EXPECT_FALSE(fs::exists(d.File("a.fdb")));
    EXPECT_EQ(FileOperation("FDel", d.File("a.fdb"), ""), 0);
    EXPECT_EQ(FileOperation("FDel", d.File("folder"), ""), 0);
    EXPECT_TRUE(fs::is_directory(d.File("folder")));
}

TEST(DirectoryTest, MkDirMakesParentsAndRmDirRemovesTheTree) {
    test::TempDir d;
    const std::string deep = d.File("データ/0007/子");
    EXPECT_EQ(DirectoryTest("DExist", deep), 0);
    EXPECT_EQ(DirectoryTest("MkDir", deep + "/"), 1);
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(DirectoryTest("mkdir", deep), 1);  // already there counts as made
    EXPECT_EQ(DirectoryTest("DExist", deep), 1);
    Write(deep + "/lmacc.fdb", "x");

    EXPECT_EQ(DirectoryTest("RmDir", d.File("データ")), 1);
    EXPECT_FALSE(fs::exists(d.File("データ")));
    EXPECT_EQ(DirectoryTest("RmDir", d.File("データ")), 0);
    EXPECT_EQ(DirectoryTest("DExist", d.File("データ")), 0);
}

TEST(DirectoryTest, FoldersThatCannotBeMadeOrRemovedGiveZero) {
    test::TempDir d;
    Write(d.File("file"), "x");
    fs::create_directory(d.File("real"));
    Write(d.File("real/keep.fdb"), "x");
    fs::create_directory_symlink(d.File("real"), d.File("link"));

    EXPECT_EQ(DirectoryTest("MkDir", d.File("file/sub")), 0);
    EXPECT_EQ(DirectoryTest("MkDir", ""), 0);
    EXPECT_EQ(DirectoryTest("MkDir", "relative/sub"), 0);
    EXPECT_FALSE(fs::exists("relative"));
    EXPECT_EQ(DirectoryTest("RmDir", d.File("file")), 0);
    // Removing through a link would empty the folder it points at.
    EXPECT_EQ(DirectoryTest("RmDir", d.File("link")), 0);
    EXPECT_EQ(DirectoryTest("RmDir", d.File("link/")), 0);
    EXPECT_TRUE(fs::exists(d.File("real/keep.fdb")));
    EXPECT_EQ(DirectoryTest("RmDirs", d.File("real")), 0);
    EXPECT_TRUE(fs::exists(d.File("real")));
}

TEST(ProtectedPath, RootAndSystemFoldersAreProtectedInEverySpelling) {
    test::TempDir d;
    fs::create_directory_symlink("/usr", d.File("usr-link"));
    fs::create_directory_symlink("/", d.File("root-link"));
    for (const std::string& p : {std::string(""), std::string("   "), std::string("relative/folder"),
                                 std::string("/"), std::string("//"), std::string("/usr"), std::string("/usr/"),
                                 std::string("//usr"), std::string("/etc/."), std::string("/tmp/../usr/lib"),
                                 std::string("/var/lib/"), std::string("/home"), std::string("/boot"),
                                 d.File("usr-link"), d.File("root-link"), d.File("root-link/etc"),
                                 std::string("/usr\0/tmp/x", 11)})
        EXPECT_TRUE(IsProtectedPath(p)) << p;
    for (const std::string& p : {d.Path(), d.File("usr-link/share/doc"), std::string("/usr/share/doc"),
                                 std::string("/home/someone"), std::string("/var/lib/firebird")})
        EXPECT_FALSE(IsProtectedPath(p)) << p;
}

TEST(ProtectedPath, RmDirAndFDelRefuseThemBeforeTouchingAnything) {
    test::TempDir d;
    fs::create_directory_symlink("/usr", d.File("usr-link"));
    // Only refusals that would also be harmless if the check were missing.
    EXPECT_EQ(DirectoryTest("RmDir", d.File("usr-link")), 0);
    EXPECT_EQ(FileOperation("FDel", d.File("usr-link"), ""), 0);
    EXPECT_TRUE(fs::is_symlink(d.File("usr-link")));
    EXPECT_EQ(DirectoryTest("RmDir", ""), 0);
    EXPECT_EQ(FileOperation("FDel", "", ""), 0);
}

TEST(LongToShortFileName, GivesTheCanonicalAbsolutePath) {
    test::TempDir d;
    fs::create_directories(d.File("real/0007"));
    fs::create_directory_symlink(d.File("real"), d.File("link"));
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
    EXPECT_EQ(LongToShortFileName("rel/x.fdb"), (fs::current_path() / "rel/x.fdb").string());
}

TEST(FilePieces, BytesRoundTripThroughPieces) {
    test::TempDir d;
    const std::string content = RandomBytes(300 * 1024 + 1);
    std::size_t at = 0;
    EXPECT_EQ(WriteFileFromPieces(d.File("t.fbk"),
                                  [&](std::string& piece) {
                                      if (at >= content.size()) return false;
                                      piece = content.substr(at, 10000);
                                      at += piece.size();
                                      return true;
                                  }),
              1);
    EXPECT_EQ(Read(d.File("t.fbk")), content);

    std::string back;
    EXPECT_TRUE(ReadFileInPieces(d.File("t.fbk"), [&](const char* p, std::size_t n) { back.append(p, n); }));
    EXPECT_EQ(back, content);
    EXPECT_EQ(Entries(d.Path()), 1);
}

TEST(FilePieces, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
    test::TempDir d;
    Write(d.File("t.fbk"), "old");
    int calls = 0;
    auto failing = [&](std::string& piece) -> bool {
        if (++calls == 3) throw std::runtime_error("engine error while reading the BLOB");
        piece = "new";
        return true;
    };
    EXPECT_THROW(WriteFileFromPieces(d.File("t.fbk"), failing), std::runtime_error);
    EXPECT_EQ(Read(d.File("t.fbk")), "old");
    EXPECT_EQ(Entries(d.Path()), 1);

    auto none = [](std::string&) { return false; };
    fs::create_directory(d.File("folder"));
    for (const std::string& p : {d.File("folder"), d.File("missing/t.fbk"), std::string("t.fbk"), std::string("")})
        EXPECT_EQ(WriteFileFromPieces(p, none), 0) << p;
    auto sink = [](const char*, std::size_t) {};
    for (const std::string& p : {d.File("folder"), d.File("missing.fbk"), std::string("")})
        EXPECT_FALSE(ReadFileInPieces(p, sink)) << p;
}
