#pragma once
// The small lists that go with the data information: product version names,
// the branches of a company data set, the operators of a group and those
// logged on, the code-system rows of a data set and the screen values
// remembered per login.
#include <string>
#include <utility>
#include <vector>

namespace korvel {

class TDM;

// ---- product version names -----------------------------------------------

struct TSeihinVersion {
    int major = 0;
    int minor = 0;
    int zero = 0;
    std::string name;
};

// Versions this program knows without asking the registry: named entries
// ("major.minor.x", name) and the newest generation whose entries are
// generated as "%d版" of major + 8 from major 4 on.
struct TSeihinVersionSource {
    std::vector<std::pair<std::string, std::string>> builtIn;
    int generation = 0;
};
TSeihinVersionSource DefaultSeihinVersionSource();

class TSeihinVersionList {
public:
    // Fills the list from the built-in entries, the generated ones and the
    // installed versions in the registry, unsorted.
    TSeihinVersionList();
    explicit TSeihinVersionList(const TSeihinVersionSource& source, const std::string& leadingName = {});

    void Build(const TSeihinVersionSource& source, const std::string& leadingName = {});
    // By major then minor; a leading entry stays first.
    void Sort(bool ascending);
    // The product name of a data version: the first entry with the same
    // major.minor, else the "%d.%d" text; "評価版" for 0.x.
    std::string VersionName(int major, int minor) const;

    const std::vector<TSeihinVersion>& Items() const { return items_; }

private:
    bool Has(int major, int minor) const;

    std::vector<TSeihinVersion> items_;
    bool leading_ = false;
};

// "8.1.0" → 8, 1, 0; false unless the text has exactly three numeric parts.
bool SplitVersionText(const std::string& text, int& major, int& minor, int& zero);

// ---- branches ------------------------------------------------------------

struct TSitenEntry {
    enum class Kind { Branch, BusinessUnit, Group };
    Kind kind = Kind::Branch;
    std::string code;
    std::string name;
    int bumex = 0;
    std::string xstr;
    int count = 0;  // branches of a business unit
    std::string Display() const { return code + ":" + name; }
};

// Branches of the open company data set, for every operator (login code 0)
// or those licensed to one login. Medical-corporation data is listed by
// business unit and by branch group instead.
class TSitenList {
public:
    explicit TSitenList(TDM& dm) : dm_(dm) {}
    bool Execute(int loginCode);
    const std::vector<TSitenEntry>& Items() const { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }

private:
    void ListBranches(int loginCode);
    void ListMedical(int loginCode);

    TDM& dm_;
    std::vector<TSitenEntry> items_;
};

// ---- operators -------------------------------------------------------------

struct TUserEntry {
    int groupId = 0;
    int opCode = 0;
    std::string opName;
    int jobLevel = 0;
    std::string levelName;
    std::string password;
    std::string dataPassword;
    int jimusho = 0;
    int okiniiri = 0;
    int kansa = 0;
    int myNumberAdm = 0;
    std::string Display() const { return std::to_string(opCode) + ":" + opName; }
};

// Operators of a group (codes from 10 on), in their own read transaction.
class TUserList {
public:
    explicit TUserList(TDM& dm) : dm_(dm) {}
    // A non-empty leadingName puts an administrator entry (job level 9) first.
    bool Execute(int groupId, const std::string& leadingName = {});
    const std::vector<TUserEntry>& Items() const { return items_; }

private:
    TDM& dm_;
    std::vector<TUserEntry> items_;
};

struct TLoginUserEntry {
    int operatorCode = 0;
    std::string pcName;
    std::string opName;
    std::string Display() const { return std::to_string(operatorCode) + ":" + opName; }
};

// Who of the group is logged on, before something that needs everyone out.
// Failures are reported and passed on.
class TLoginUserListOnDef {
public:
    explicit TLoginUserListOnDef(TDM& dm) : dm_(dm) {}
    void Execute(bool includeOwnLogin);
    const std::vector<TLoginUserEntry>& Items() const { return items_; }

private:
    TDM& dm_;
    std::vector<TLoginUserEntry> items_;
};

// ---- code systems --------------------------------------------------------

struct TCodeTaikeiRec {
    int recNo = 0;
    std::string name;
    int dataType = 0;
    int codeType = 0;
    std::string iniDat[8];
};

// The USERCODE rows of the open company data set.
class TCodeTaikeiIO {
public:
    explicit TCodeTaikeiIO(TDM& dm) : dm_(dm) {}
    bool UpDateRecored(const TCodeTaikeiRec& rec);
    // Rows still typed as corporation data whose INIDAT1 names another
    // product kind get that kind's data and code type.
    bool KubunSyufuku();

private:
    TDM& dm_;
};

// INIDAT1 of a code system → data type and code type; false for a text
// that names no product kind of this program.
bool ProductKindOfCode(const std::string& iniDat1, int& dataType, int& codeType);

// ---- remembered screen values ------------------------------------------------

class TGamenKeyValue {
public:
    TGamenKeyValue(TDM& dm, const std::string& screenKey);
    const std::string& StyleName() const { return styleName_; }
    // The value saved last time (empty when none); false on failure.
    bool FukugenValue(std::string& value);
    bool HozonValue(const std::string& value);

private:
    TDM& dm_;
    std::string styleName_;
};

}  // namespace korvel
