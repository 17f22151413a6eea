// The export framework: text splitter, version check, the writer's frame,
// the job's remembered settings and header nodes, and the creation run.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "common/app_info.h"
#include "export/com_data_export.h"
#include "export/creation_run.h"
#include "export/export_error.h"
#include "export/moji_bunkatu.h"
#include "export/xml_save_doc.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "tests/support/test_env.h"

using namespace korvel;

// The cases show the rules: a blank or NUL splits even when the delimiter is a comma, and runs of
// them collapse ("a\0\0b" gives two items), while repeated or trailing delimiters keep empty
// items; empty text gives one empty item, and a quoted field keeps its delimiters with doubled
// quotes read as one.
TEST(MojiBunkatu, SplitsAtDelimiterBlanksAndQuotes) {
    struct Case {
        std::string text;
        char delimiter;
        std::vector<std::string> pieces;
    } cases[] = {
        {"8.0.0", '.', {"8", "0", "0"}},
        {std::string("8\0.1.0", 6), '.', {"8", "1", "0"}},  // a NUL separates like a blank
        {std::string("\0", 1), ',', {""}},
        {std::string("a\0\0b", 4), ',', {"a", "b"}},
        {"a b", ' ', {"a", "b"}},
        {"a,,b", ',', {"a", "", "b"}},
        {"a,", ',', {"a", ""}},
        {"two words", ',', {"two", "words"}},
        {"", ',', {""}},
        {"\"x,\"\"y\"\",z\",w", ',', {"x,\"y\",z", "w"}},
        {"表,示", ',', {"表", "示"}},  // 表 ends in 0x5C: a trail byte never splits
    };
    // A fresh splitter per case keeps no items from an earlier Split; Get returns an empty string
    // for any index outside 0 to Count-1.
    for (const auto& c : cases) {
        TMojiBunkatu m;
        m.Delimiter = c.delimiter;
        m.Split(c.text);
        EXPECT_EQ(m.Items, c.pieces) << c.text;
        EXPECT_EQ(m.Count, static_cast<int>(c.pieces.size()));
        EXPECT_EQ(m.Get(m.Count), "");
        EXPECT_EQ(m.Get(-1), "");
    }
}

// "8.1" passes as 8.1.0, and "10.0.0" passes because parts are compared as numbers; four parts, an
// empty string or non-numbers fail, and a NUL after the first part splits like the splitter does.
TEST(CheckVersion, ComparesThreePartNumbers) {
    struct Case {
        std::string installed;
        bool ok;
    } cases[] = {{"8.0.0", true}, {"8.1", true}, {"10.0.0", true}, {"7.9.9", false},
                 {"", false},     {"1.2.3.4", false}, {"x.y", false}, {std::string("8\0.1.0", 6), true}};
    for (const auto& c : cases) EXPECT_EQ(CheckVersion(c.installed, "8.0.0"), c.ok) << c.installed;
    // VersionNumber packs major*10000 + minor*100 + patch, so 7.5.0 gives 7*10000 + 5*100 + 0 =
    // 70500.
    EXPECT_EQ(VersionNumber("8.0.0"), 80000);
    EXPECT_EQ(VersionNumber("7.5.0"), 70500);
}

TEST(XmlSaveDoc, WritesTheFrameWithoutWhitespaceAndEscapesTwice) {
    TXmlSaveDoc doc("1.0", "", "Shift_JIS");
    doc.CreateRoot("REPORT", "");
    auto sys = doc.AddNode(TXmlSaveDoc::kNoNode, "SYSTEM");
    doc.AddTextNode(sys, "NAME", "A&B <㈱> 'q' \"d\"");
    doc.AddTextNode(sys, "EMPTY", "");
    doc.AddNode(TXmlSaveDoc::kNoNode, "DATA", "line", "1");
    // Text values are escaped once by the document and once more by the writer, so & becomes
    // &amp;amp;; the output is CP932 with CRLF after the declaration, no whitespace between
    // elements, and an empty text as a self-closing element.
    EXPECT_EQ(doc.SaveToString(),
              ToCp932("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<REPORT><SYSTEM><NAME>A&amp;amp;B &amp;lt;㈱&amp;gt; "
                      "&amp;apos;q&amp;apos; &amp;quot;d&amp;quot;</NAME><EMPTY/></SYSTEM><DATA line=\"1\"/></REPORT>"));
    // Called alone, Escape escapes the five markup characters once.
    EXPECT_EQ(TXmlSaveDoc::Escape("&<>\"'"), "&amp;&lt;&gt;&quot;&apos;");
}

// Names made ready once write what the names themselves write.
TEST(XmlSaveDoc, InternedNamesWriteWhatNamesWrite) {
    // The same document is built with interned names and with plain names, and the two outputs
    // must match byte for byte.
    auto build = [](bool interned) {
        TXmlSaveDoc doc("1.0", "", "Shift_JIS");
        doc.CreateRoot("REPORT", "");
        auto data = doc.AddNode(TXmlSaveDoc::kNoNode, "DATA");
        for (int n = 1; n <= 2; ++n) {
            if (interned) {
                auto line = doc.AddNode(data, doc.Intern("T"), doc.Intern("line"), std::to_string(n));
                doc.AddTextNode(line, doc.Intern("T_0100"), "建物&<>");
                doc.AddTextNode(line, doc.Intern("T_0200"), "");
                doc.AddTextNode(data, doc.Intern("T_0300"), "12");  // closes the line first
            } else {
                auto line = doc.AddNode(data, "T", "line", std::to_string(n));
                doc.AddTextNode(line, "T_0100", "建物&<>");
                doc.AddTextNode(line, "T_0200", "");
                doc.AddTextNode(data, "T_0300", "12");
            }
        }
        return doc.SaveToString();
    };
    EXPECT_EQ(build(true), build(false));
    EXPECT_EQ(build(true), ToCp932("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<REPORT><DATA>"
                                   "<T line=\"1\"><T_0100>建物&amp;amp;&amp;lt;&amp;gt;</T_0100><T_0200/></T>"
                                   "<T_0300>12</T_0300><T line=\"2\"><T_0100>建物&amp;amp;&amp;lt;&amp;gt;</T_0100>"
                                   "<T_0200/></T><T_0300>12</T_0300></DATA></REPORT>"));
    TXmlSaveDoc doc("1.0", "", "Shift_JIS");
    // On a document with no CreateRoot, adding an interned text node at kNoNode throws
    // std::logic_error.
    EXPECT_THROW(doc.AddTextNode(TXmlSaveDoc::kNoNode, doc.Intern("A"), "x"), std::logic_error);
}

TEST(XmlSaveDoc, CharactersXmlForbidsBecomeBlanksOfTheSameWidth) {
    // NUL, SOH and ESC as a register name may hold them, U+FFFE and U+FFFF;
    // tab and line feed are allowed and stay.
    const std::string name = std::string("棚\0卸", 7) + "\x01\x1B" + "\xEF\xBF\xBE" + "\t\n" + "\xEF\xBF\xBF";
    const std::string blanked = "棚 卸  　\t\n　";
    TXmlSaveDoc doc("1.0", "", "Shift_JIS");
    doc.CreateRoot("REPORT", "");
    auto data = doc.AddNode(TXmlSaveDoc::kNoNode, "DATA", "line", name);
    doc.AddTextNode(data, doc.Intern("FAST"), name);
    doc.AddTextNode(data, "NAME", name, "kind", name);
    const std::string bytes = doc.SaveToString();
    // Compared against x for each one-byte place and a two-byte kanji for each full-width place,
    // so each replacement keeps the CP932 byte width.
    EXPECT_EQ(ToCp932(blanked).size(), ToCp932(std::string("棚") + "x卸xx" + "髙" + "\t\n" + "髙").size())
        << "every replacement keeps the width";
    EXPECT_NE(bytes.find(ToCp932("<FAST>" + blanked + "</FAST>")), std::string::npos);

    // The file is well-formed XML and reads back with the blanks.
    std::string utf8 = FromCp932(bytes);
    // After conversion from CP932 the text is UTF-8, so the declaration is rewritten to match;
    // XML_PARSE_NONET keeps libxml2 off the network.
    utf8.replace(utf8.find("Shift_JIS"), 9, "UTF-8");
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> parsed(
        xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), "x.xml", nullptr, XML_PARSE_NONET), xmlFreeDoc);
    ASSERT_TRUE(parsed) << "not well-formed";
    // Below the root the only element is DATA, whose children are FAST and then NAME, in the order
    // they were added.
    xmlNodePtr dataNode = xmlDocGetRootElement(parsed.get())->children;
    auto text = [](xmlNodePtr n) {
        // xmlNodeGetContent and xmlGetProp return newly allocated strings, so the unique_ptr
        // releases them with xmlFree.
        std::unique_ptr<xmlChar, decltype(xmlFree)> t(xmlNodeGetContent(n), xmlFree);
        return std::string(reinterpret_cast<const char*>(t.get()));
    };
    auto attribute = [](xmlNodePtr n, const char* a) {
        std::unique_ptr<xmlChar, decltype(xmlFree)> t(xmlGetProp(n, reinterpret_cast<const xmlChar*>(a)), xmlFree);
        return std::string(reinterpret_cast<const char*>(t.get()));
    };
    // An attribute value's tab and line feed read back as blanks (the
    // parser normalises them); the replaced characters are blanks anyway.
    std::string attributeBlanked = blanked;
    for (char& c : attributeBlanked)
        if (c == '\t' || c == '\n') c = ' ';
    EXPECT_EQ(attribute(dataNode, "line"), attributeBlanked);
    EXPECT_EQ(text(dataNode->children), blanked);
    EXPECT_EQ(text(dataNode->children->next), blanked);
    EXPECT_EQ(attribute(dataNode->children->next, "kind"), attributeBlanked);
}

namespace {

// A machine root with the installed product and fresh product settings.
struct Machine {
    test::TempDir dir;
    // Points settings lookups at the temporary folder and applies a default product record, so
    // each test starts with no saved settings.
    Machine() {
        SetMachineRoot(dir.Path());
        ApplyProductInfo(TAppInfoRec{}, 0, ProductSettings());
    }
    std::string SettingsFile() const { return dir.Path() + "/ProgramData/orvent/lumorazaimu/ini/Korvel.ini"; }
};

// MakeData runs make, which does nothing by default; tests replace it to add nodes or to throw.
class Job : public TComDataExport {
public:
    using TComDataExport::TComDataExport;
    std::function<void(TXmlSaveDoc&)> make = [](TXmlSaveDoc&) {};
    void MakeData(TXmlSaveDoc& doc) override { make(doc); }
};

}  // namespace

// Settings are read per kind when a job is built and written back when it is destroyed; the blocks
// end each job's lifetime so its settings are written before they are read back.
TEST(ComDataExport, RemembersSettingsPerKindAndCaller) {
    Machine m;
    {
        IniFile ini(m.SettingsFile());
        // The folder must exist before UpdateFile writes the ini file.
        std::filesystem::create_directories(std::filesystem::path(m.SettingsFile()).parent_path());
        ini.WriteString("HOJINZEI_G", "DATA", "D-1");
        ini.WriteString("HOJINZEI_G", "KOMONSAKI", "前回の会社");
        ini.WriteString("HOJINZEI_G", "EXPORTFILE", "/remembered.xml");
        ini.WriteString("SYOUHIZEI", "DATA", "other kind");
        ini.UpdateFile();
    }
    {
        // FunctionId 0 becomes 1 and reads the HOJINZEI_G section; the SYOUHIZEI section is read
        // by neither job and is left unchanged.
        Job alone(0, "/from-caller.xml");  // started alone: the remembered file replaces the given one
        EXPECT_EQ(alone.FunctionId, 1);
        EXPECT_EQ(alone.ExportFile, "/remembered.xml");
        EXPECT_EQ(alone.KomonsakiName, "前回の会社");
        alone.KomonsakiName = "今回の会社";
        alone.ExportFile = "/new.xml";
    }
    IniFile after(m.SettingsFile());
    EXPECT_EQ(after.ReadString("HOJINZEI_G", "EXPORTFILE"), "/new.xml");
    EXPECT_EQ(after.ReadString("HOJINZEI_G", "KOMONSAKI"), "今回の会社");
    EXPECT_EQ(after.ReadString("HOJINZEI_G", "DATA"), "D-1");
    EXPECT_EQ(after.ReadString("SYOUHIZEI", "DATA"), "other kind");
    {
        Job called(5, "/caller.xml");  // a caller's file stays and EXPORTFILE is left alone
        EXPECT_EQ(called.FunctionId, 5);
        EXPECT_EQ(called.ExportFile, "/caller.xml");
    }
    EXPECT_EQ(IniFile(m.SettingsFile()).ReadString("HOJINZEI_G", "EXPORTFILE"), "/new.xml");
}

// Of the keys, the one with another product name is ignored, and the last matching key supplies
// both Version and Product; an unknown kind reads nothing.
TEST(ComDataExport, ReadsTheLastMatchingInstalledProduct) {
    Machine m;
    Registry reg;
    reg.WriteString("SOFTWARE\\ORVENT\\LumoraZaimu08Old", "Version", "8.0.0");
    reg.WriteString("SOFTWARE\\ORVENT\\OtherProduct09", "Version", "9.9.9");
    reg.WriteString("SOFTWARE\\ORVENT\\LumoraZaimu08New", "Version", "8.2.1");
    reg.WriteString("SOFTWARE\\ORVENT\\LumoraZaimu08New", "Product", "Lumora財務");
    Job job(0, "");
    EXPECT_EQ(job.ProgramVer, "8.2.1");
    EXPECT_EQ(job.Caption, "法人税のKorvel（平成21年度版 以降） from Lumora財務（減価償却）");
    EXPECT_EQ(ReadProductRegValue(9, 0, "Version"), "");
}

TEST(ComDataExport, HeaderNodesAndUnknownPrefix) {
    Machine m;
    Job job(0, "");
    job.KomonsakiName = "Ａ&Ｂ商事";
    job.JigyouNendoFrom = EncodeDate(2025, 4, 1);
    TXmlSaveDoc doc("1.0", "", "Shift_JIS");
    // SetSystemNode must run before SetBasicNode so SYSTEM comes first in the output.
    job.SetSystemNode(doc);
    job.SetBasicNode(doc);
    std::string text = FromCp932(doc.SaveToString());
    // The empty program name and version self-close, and the company name is escaped twice like
    // any text.
    EXPECT_NE(text.find("<FUNCTIONID>1</FUNCTIONID><CONNECTEDPROGRAMVER>8.0.0</CONNECTEDPROGRAMVER><PROGRAMNAME/>"
                        "<PROGRAMVER/></SYSTEM><BASIC><KOMONSAKINAME>Ａ&amp;amp;Ｂ商事</KOMONSAKINAME>"
                        "<JIGYOUNENDOFROM>20250401</JIGYOUNENDOFROM><JIGYOUNENDOTO>18991230</JIGYOUNENDOTO></BASIC>"),
              std::string::npos)
        << text;
    // An unknown prefix makes SetBasicNode throw code 256, and the nodes it had already added stay
    // in the document, as the check at the end shows.
    job.GyoumuPrefix = "XX99";
    TXmlSaveDoc other("1.0", "", "Shift_JIS");
    job.SetSystemNode(other);
    try {
        job.SetBasicNode(other);
        FAIL();
    } catch (const EDataExportError& e) {
        EXPECT_EQ(e.Code(), 256);
        EXPECT_EQ(e.Detail(), "SetBasicNode(BASICﾉｰﾄﾞを作成)");
    }
    EXPECT_NE(other.SaveToString().find("<KOMONSAKINAME>"), std::string::npos);
}

TEST(CreationRun, WritesOnlyOnSuccessAndSortsNoticesFromFailures) {
    Machine m;
    std::string out = m.dir.File("out.xml");
    // The file already holds "previous", so each failing case can show that it was left untouched.
    std::ofstream(out) << "previous";
    struct Case {
        int code;  // 0: success
        int result;
        MsgType type;
    } cases[] = {{16, kRunStopped, MsgType::Information}, {6, kRunStopped, MsgType::Information},
                 {7, kRunFailed, MsgType::Error}, {0, kRunCreated, MsgType::Information}};
    for (const auto& c : cases) {
        Job job(3, out);
        job.make = [&](TXmlSaveDoc& doc) {
            doc.AddNode(TXmlSaveDoc::kNoNode, "DATA");
            if (c.code) throw EDataExportError("対象の減価償却資産が登録されていません。", c.code, "detail");
        };
        RecordingMessenger msg;
        EXPECT_EQ(CreateIntermediateFile(job, msg), c.result) << c.code;
        if (c.code) {
            ASSERT_EQ(msg.shown.size(), 1u);
            EXPECT_EQ(msg.shown[0].type, c.type);
            // The notice is the message and the detail, each followed by \r.
            EXPECT_EQ(msg.shown[0].text, "対象の減価償却資産が登録されていません。\rdetail\r");
            EXPECT_EQ(ReadWholeFile(out), "previous");
        } else {
            EXPECT_TRUE(msg.shown.empty());
            EXPECT_NE(ReadWholeFile(out).find("<DATA/>"), std::string::npos);
        }
    }
}
