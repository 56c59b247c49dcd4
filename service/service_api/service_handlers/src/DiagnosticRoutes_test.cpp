// The "Diagnostic" routes over a started AutoDiagnostics whose commands the test chooses.
#include "HandlersFixture.h"

#include <Tivor/AutoDiag/AutoDiagnostics.h>

#include "AutoDiagnosticsPeer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

namespace Tivor::ServiceAPI::Testing {
namespace {

// Module status providers that answer what the test set.
struct FakeModule {
    bool state = false;
    std::string message;
    std::optional<ModuleStatusError> code;

    // Message and code are written only when the test set them, so for a silent module the
    // caller's record keeps whatever it held before. That makes a record reused between modules
    // visible in the answer.
    bool status(ModuleStatus& status)
    {
        status.status = state;
        if (!message.empty()) {
            status.message = message;
        }
        if (code) {
            status.error = *code;
        }
        return true;
    }
};

class DiagnosticsTest : public HandlersTest {
protected:
    // Replaces the commands and the address the diagnostics would use, then registers three
    // modules: one working, one with a message and a code, and one that sets nothing but its
    // state.
    void beforeServerStarts() override
    {
        recorder = dir / "record.sh";
        marker = dir / "marker";
        // The script appends its arguments as one line to the marker file, so each run leaves a
        // line; mode 0700 makes it executable.
        hx::test::writeFile(recorder, "#!/bin/sh\necho \"$@\" >> '" + marker + "'\n", 0700);
        // A loopback address keeps the connectivity check on this machine.
        AutoDiagnosticsPeer::setConnectivityUrl(*diagnostics, "http://127.0.0.1:1/");
        // Must be in place before a test forces a shutdown, or the configured command would run on
        // the test machine.
        AutoDiagnosticsPeer::setShutdownCommand(*diagnostics, {recorder, "-h", "now"});
        AutoDiagnosticsPeer::setKernelModuleCommand(*diagnostics, {"/bin/true"});
        vpn.state = true;
        vpn.code = MODULE_STATUS_WORKING;
        fp.message = "Interception is suspended";
        fp.code = MODULE_STATUS_URL_FILTERING_IMPROPER;
        // The callbacks keep plain pointers to the fixture's fakes, so the diagnostics must not
        // call them after the fixture's members are gone.
        diagnostics->registerModule("VPNModule", StatusCallback_t::make<FakeModule, &FakeModule::status>(&vpn));
        diagnostics->registerModule("FPModule", StatusCallback_t::make<FakeModule, &FakeModule::status>(&fp));
        diagnostics->registerModule("Squid", StatusCallback_t::make<FakeModule, &FakeModule::status>(&silent));
    }

    void SetUp() override
    {
        HandlersTest::SetUp();
        diagnostics->start();
    }

    // The base part is torn down first, then the diagnostics are stopped and destroyed while the
    // fake modules they point to still exist.
    void TearDown() override
    {
        HandlersTest::TearDown();
        diagnostics->stop();
        diagnostics.reset();
    }

    static MsgArgsModuleList modules(const std::vector<std::string>& names)
    {
        MsgArgsModuleList args;
        for (const std::string& name : names) {
            args.add_modulename(name);
        }
        return args;
    }

    static ModuleStatusInfo info(const std::string& name, bool state, const std::string& message, int32_t code)
    {
        ModuleStatusInfo item;
        item.set_state(state);
        item.set_modulename(name);
        item.set_errormsg(message);
        item.set_statuscode(code);
        return item;
    }

    // Encodes the items in the order given, so comparing the bytes also checks the order of the
    // answer.
    static std::string statusBytes(const std::vector<ModuleStatusInfo>& items)
    {
        MsgArgsModuleStatus result;
        for (const ModuleStatusInfo& item : items) {
            *result.add_items() = item;
        }
        return encode(result);
    }

    std::string recorder;
    std::string marker;
    FakeModule vpn;
    FakeModule fp;
    FakeModule silent;
};

TEST_F(DiagnosticsTest, ModuleStatusesInNameOrderEachFromAFreshRecord)
{
    hx::test::LogCapture api("HX_API");
    // The expected codes are written as numbers to pin the values sent to clients. Squid sets no
    // code, so 0x40000000 is what a fresh record holds.
    const ModuleStatusInfo fpInfo = info("FPModule", false, "Interception is suspended", 0x40000001);
    const ModuleStatusInfo vpnInfo = info("VPNModule", true, "", 0);
    const ModuleStatusInfo squidInfo = info("Squid", false, "", 0x40000000);

    // Four names give two items: the repeated FPModule counts once, Nope is logged and dropped,
    // and FPModule comes before VPNModule though it was asked for second.
    ServiceAPIResponse response = ask("Diagnostic", "getModuleStatus",
                                      encode(modules({"VPNModule", "FPModule", "FPModule", "Nope"})));
    EXPECT_FALSE(response.has_error());
    EXPECT_EQ(response.result(), statusBytes({fpInfo, vpnInfo}));
    EXPECT_EQ(api.count("ERROR Module not found: Nope"), 1u);
    EXPECT_TRUE(api.contains("TRACE Module: FPModule - 0"));

    // A provider that fills nothing after one that filled everything.
    response = ask("Diagnostic", "getModuleStatus", encode(modules({"FPModule", "Squid"})));
    EXPECT_EQ(response.result(), statusBytes({fpInfo, squidInfo}));

    // With no names listed, the requestAll flag makes no difference: both values return all three
    // modules.
    for (const bool requestAll : {true, false}) {
        MsgArgsModuleList all;
        all.set_requestall(requestAll);
        response = ask("Diagnostic", "getModuleStatus", encode(all));
        EXPECT_EQ(response.result(), statusBytes({fpInfo, squidInfo, vpnInfo}));
    }

    response = ask("Diagnostic", "getModuleStatus", encode(modules({"Nope"})));
    EXPECT_FALSE(response.has_error());
    // Only unknown names give a result that is present but has zero bytes, which differs from
    // having no result.
    EXPECT_TRUE(response.has_result());
    EXPECT_EQ(response.result(), "");
}

TEST_F(DiagnosticsTest, StateRoutesAnswerWhatTheDiagnosticsHold)
{
    // Before the first connectivity check the status is unknown.
    ServiceAPIResponse response = ask("Diagnostic", "getConnectionStatus");
    // 0x08 is the tag of field 1 as a varint and 3 is its value.
    EXPECT_EQ(response.result(), bytesOf({0x08, 0x03}));

    response = ask("Diagnostic", "getPIDsList");
    EXPECT_TRUE(response.has_result());
    EXPECT_EQ(response.result(), "");
    // The ids are deliberately not sorted: 41 before 7 must come back in that order, each with its
    // own 0x08 tag since the field is not packed.
    diagnostics->onChildsChanged({41, 7});
    response = ask("Diagnostic", "getPIDsList");
    EXPECT_EQ(response.result(), bytesOf({0x08, 41, 0x08, 7}));

    response = ask("Diagnostic", "checkFDAPermission");
    ASSERT_TRUE(response.has_result());
    // The answer is certain only for root; for another user the test checks just that there is
    // one.
    if (geteuid() == 0) {
        EXPECT_EQ(response.result(), bytesOf({0x08, 0x01}));
    }
}

TEST_F(DiagnosticsTest, KernelModuleLoadAnswersTheCommandsOwnStatus)
{
    // This is -1 in field 1: a negative int32 is sign-extended to 64 bits, which takes ten varint
    // bytes, nine 0xff and a final 0x01.
    const std::string failed = bytesOf({0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01});
    // A command that exits with failure and one that can't be started give the same -1. The
    // success case carries its 0 explicitly.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/bin/true"}, bytesOf({0x08, 0x00})},
        {{"/bin/false"}, failed},
        {{dir / "no-such-program"}, failed},
    };
    for (const auto& [command, expected] : cases) {
        AutoDiagnosticsPeer::setKernelModuleCommand(*diagnostics, command);
        const ServiceAPIResponse response = ask("Diagnostic", "loadKernelModule");
        EXPECT_FALSE(response.has_error()) << command[0];
        EXPECT_EQ(response.result(), expected) << command[0];
    }
}

TEST_F(DiagnosticsTest, ShutdownCommandsAnswerAtOnce)
{
    // Nothing was scheduled before this, and cancelling still succeeds with neither error nor
    // result.
    ServiceAPIResponse response = ask("Diagnostic", "cancelPendingShutdown");
    EXPECT_FALSE(response.has_error());
    EXPECT_FALSE(response.has_result());

    response = ask("Diagnostic", "forceShutdown");
    EXPECT_FALSE(response.has_error());
    EXPECT_FALSE(response.has_result());
    // The command runs apart from the answer, so the test polls for the marker for up to 100 times
    // 50 ms, five seconds in all.
    for (int i = 0; i < 100 && !hx::test::fileExists(marker); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    // The shell creates the file before echo writes to it, so its existence doesn't prove the line
    // is there. The pause also gives an unwanted second run time to show.
    std::this_thread::sleep_for(200ms);
    // Exactly one line means one run; the program path itself is not part of the arguments the
    // script records.
    EXPECT_EQ(hx::test::readFile(marker), "-h now\n");
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
