#pragma once

#include <Poco/Util/Application.h>
#include <Poco/Util/OptionSet.h>

#include <string>
#include <vector>

namespace Tivor {

// Maintenance around an installation or upgrade, one job per run: carry the migrated
// settings of another configuration file into the product's, or mark every stored signature
// file pending so that the service hands them all to the engine again. Works on the service's
// files directly and talks to no process.
class HxUpgrader : public Poco::Util::Application {
public:
    HxUpgrader() = default;
    ~HxUpgrader() override = default;

protected:
    void defineOptions(Poco::Util::OptionSet& options) override;
    int main(const std::vector<std::string>& arguments) override;

private:
    void handleConfig(const std::string& name, const std::string& value);
    void handleSigs(const std::string& name, const std::string& value);

    void importConfiguration();
    void resetSignatures();

    bool _importRequested = false;
    bool _resetRequested = false;
    std::string _importPath;
};

} // namespace Tivor
