#pragma once
// A throwaway installation for database tests: a machine root, product
// settings, environment settings, a system database in the data root and
// company data sets in its slots. Restores the environment afterwards.
#include <memory>
#include <string>

#include "common/environment.h"
#include "common/messages.h"
#include "database/data_module.h"
#include "tests/support/test_env.h"

namespace korvel::test {

class Installation {
public:
    // The machine root is the throwaway folder itself, or the folder `below`
    // inside it (a user's folders may carry Japanese names).
    explicit Installation(const std::string& below = "");
    ~Installation();

    const std::string& Root() const { return root_; }

    std::string DataRoot() const { return dataRoot_; }
    std::string SystemDb() const { return dataRoot_ + "/lmaccdef.fdb"; }
    // A company database in slot `slot` of the data root ("…/data/0001").
    std::string MakeCompany(int slot, const std::string& schema = "company.sql");
    std::string SlotFolder(int slot) const;
    // Minimal basic settings and version rows, as company_builder writes them.
    void FillCompany(const std::string& folder, int dataType = 1, int codeType = 1);

    TempDir dir;
    RecordingMessenger messenger;
    std::unique_ptr<TDM> dm;

private:
    std::string root_;
    std::string dataRoot_;
    TEnvironment savedEnv_;
};

}  // namespace korvel::test
