// A daemon on a provisioned installation of the plug-in kit, as the supervisor starts it: the
// data folder is provisioned from the build laid out as an installation, and QivapiDaemon runs
// on its ini with the engine folder <data>/qivapi/.
#pragma once

#include "DaemonFixture.h"
#include "KitInstallation.h"

#include <cstdlib>
#include <string>

namespace Tivor::QivapiTest {

class KitDaemonBase : public DaemonTest {
protected:
    void SetUp() override
    {
        DaemonTest::SetUp();
        if (HasFatalFailure())
            return;
        data = dir + "/data";
        const engine_test::ChildResult provisioned = kit_test::provision(data);
        ASSERT_EQ(provisioned.status, 0) << provisioned.err;
        engineFolder = data + "/qivapi/";
        ::setenv("APP_DATAPATH", data.c_str(), 1);
        testString = kit_test::testString();
        ASSERT_EQ(testString.size(), 68u);
    }
    void startKitDaemon() { launchDaemon(data + "/qivapi/qivapi-daemon.ini", HX_QIVAPI_RUN_DIR "/qivapi.sock"); }

    std::string data;
    std::string engineFolder;
    std::string testString;
};

} // namespace Tivor::QivapiTest
