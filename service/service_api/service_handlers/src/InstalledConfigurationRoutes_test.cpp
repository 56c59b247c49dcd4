// The "Configuration" routes over the configuration the installation ships, as the screens use them.
#include "HandlersFixture.h"

#include <gtest/gtest.h>

namespace Tivor::ServiceAPI::Testing {
namespace {

// A fresh installation: only the shipped installation copy of the configuration.
class InstalledConfigurationTest : public HandlersTest {
protected:
    std::pair<std::string, std::string> configurationFile() const override
    {
        return {hx::test::readFile(hx::test::sourceDir() + "/install/hx_service.conf.install.json"),
                "etc/hx_service.conf.install"};
    }
};

TEST_F(InstalledConfigurationTest, ClientsReadAndWriteWhatTheScreensUse)
{
    struct Case {
        const char* operation;
        std::string data;
        std::string error;
        std::string result;
    };
    const Case cases[] = {
        {"getString", encode(readArgs("product.language")), "",
         encode(valueArgs<MsgArgsOptionString>("product.language", std::string("eng")))},
        {"getBool", encode(readArgs("protection.av.enable")), "",
         encode(valueArgs<MsgArgsOptionBool>("protection.av.enable", true))},
        {"setBool", encode(valueArgs<MsgArgsOptionBool>("protection.av.enable", false)), "",
         encode(valueArgs<MsgArgsOptionBool>("protection.av.enable", false))},
        {"setInt", encode(valueArgs<MsgArgsOptionInt>("proxy.port", 3128u)), "",
         encode(valueArgs<MsgArgsOptionInt>("proxy.port", 3128u))},
        {"setListString",
         encode(listArgs<MsgArgsOptionListString>("engine.fs.path.exclusion.list", std::vector<std::string>{"/x"})), "",
         encode(listArgs<MsgArgsOptionListString>("engine.fs.path.exclusion.list", std::vector<std::string>{"/x"}))},
        // The GUI's safe-mode restart switches URL filtering off.
        {"setBool", encode(valueArgs<MsgArgsOptionBool>("protection.url.filtering.enable", false)), "",
         encode(valueArgs<MsgArgsOptionBool>("protection.url.filtering.enable", false))},
        // Profiles of their own carry their own bits.
        {"getBool", encode(readArgs("engine.fs.detect.pup.enable", PERMANENT_PROTECTION)), "",
         encode(valueArgs<MsgArgsOptionBool>("engine.fs.detect.pup.enable", true))},
        // The password is written by the proxy dialog but never read back.
        {"setString", encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string("pw"))), "",
         encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string()))},
        // The console's protection issues and its reopen timer read these.
        {"getBool", encode(readArgs("product.managed")), "",
         encode(valueArgs<MsgArgsOptionBool>("product.managed", false))},
        {"getBool", encode(readArgs("diagnostic.safemode.status")), "",
         encode(valueArgs<MsgArgsOptionBool>("diagnostic.safemode.status", false))},
        {"getInt", encode(readArgs("module.gui.issues.critical.reopen.period.seconds")), "",
         encode(valueArgs<MsgArgsOptionInt>("module.gui.issues.critical.reopen.period.seconds", 7200u))},
        // Read-only keys refuse writes.
        {"setString", encode(valueArgs<MsgArgsOptionString>("product.version", std::string("9"))),
         "internal error, cant set valueproduct.version", ""},
        // The installation time is read by the command-line tool and written by provisioning only.
        {"getInt", encode(readArgs("product.install.datetime")), "",
         encode(valueArgs<MsgArgsOptionInt>("product.install.datetime", 0u))},
        {"setInt", encode(valueArgs<MsgArgsOptionInt>("product.install.datetime", 1u)),
         "internal error, cant set value: product.install.datetime", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const ServiceAPIResponse response = ask("Configuration", c.operation, c.data);
        EXPECT_EQ(response.error(), c.error);
        EXPECT_EQ(response.result(), c.result);
    }
    EXPECT_EQ(configuration->getString(P0, "proxy.password", false), "pw");
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
