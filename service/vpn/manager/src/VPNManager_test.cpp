/*
 * Writes one os-release file after another and checks, for each version line, the answer of
 * isVPNSupported together with the error and info lines it logs.
 */
#include "Tivor/VPNManager/VPNManager.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(VPNManager, SupportFollowsTheSystemVersion)
{
    struct Case {
        const char* versionLine;
        bool supported;
        bool unknown;
    };
    // 10.4 is refused and 10.13 accepted, so the part after the dot counts as a number: as text, 4
    // would sort after 13.
    const Case cases[] = {
        {"VERSION_ID=\"12\"", true, false},
        {"VERSION_ID=\"10.13\"", true, false},
        {"VERSION_ID=\"10.12\"", false, false},
        {"VERSION_ID=\"9.20\"", true, false},
        {"VERSION_ID=\"10.4\"", false, false},
        {"NAME=\"no version\"", false, true},
    };
    hx::test::TempDir dir;
    for (const auto& c : cases) {
        hx::test::writeFile(dir / "os-release", std::string(c.versionLine) + "\n");
        hx::test::LogCapture log("VPN");
        EXPECT_EQ(Tivor::VPN::VPNManager::isVPNSupported((dir / "os-release").c_str()), c.supported) << c.versionLine;
        EXPECT_EQ(log.contains("ERROR Failed to get OS Version"), c.unknown) << c.versionLine;
        EXPECT_TRUE(log.contains(std::string("INFO VPN is supported ") + (c.supported ? "1" : "0")));
    }
}

} // namespace
