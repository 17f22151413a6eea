// Stand-ins for Windows services: CP932 text, ini files, the registry file,
// whole-or-nothing file writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
