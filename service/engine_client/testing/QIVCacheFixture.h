#pragma once
// A data folder with the shipped secrets, a real configuration manager and auto-diagnostics
// over it, a settable clock and a folder of real files, for the verdict cache's tests.

#include "Tivor/Base/Logger.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/QIVCache/QIVCache.h"
#include "Tivor/Base/SecretStore.h"
#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utime.h>

namespace Tivor::Testing {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

class QIVCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::test::makeDataFolder(data.path());
        hx::test::makeFolders(files.path() + "/dir");
        secrets = std::make_unique<SecretStore>(data / "etc/hx_secrets.json");
        configuration = std::make_unique<ConfigurationManager>(*secrets);
        diagnostics = std::make_unique<AutoDiagnostics>(*configuration, Tivor::Logger::instance());
    }

    std::unique_ptr<QIVCache> makeCache()
    {
        return std::make_unique<QIVCache>(*configuration, *secrets, [this] { return diagnostics->isConnected(); },
                                          [this] { return now.load(); });
    }

    void setConnected(bool connected)
    {
        diagnostics->updateConnectionStatus(connected ? AutoDiagnostics::CONNECTED : AutoDiagnostics::OFFLINE, {});
    }

    // A real file of the given size under the files folder; returns its path.
    std::string makeFile(const std::string& name, std::size_t size = 10)
    {
        const std::string path = files / name;
        hx::test::writeFile(path, std::string(size, 'x'));
        return path;
    }

    // A new modification time, the size unchanged.
    static void touch(const std::string& path, time_t seconds)
    {
        const utimbuf times{seconds, seconds};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }

    // A new size, the modification time unchanged.
    static void grow(const std::string& path)
    {
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        hx::test::writeFile(path, "much longer than it was before");
        const timespec times[2] = {before.st_mtim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    static dev_t deviceOf(const std::string& path)
    {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_dev;
    }

    // A record of an unchanged file, as the cache technology would refresh it.
    static metadata record(int32_t type, bool incomplete, uint32_t category = 0)
    {
        metadata m;
        m.type = type;
        m.incomplete = incomplete;
        m.hasTTL = type == 1;
        m.category = category;
        return m;
    }

    hx::test::TempDir data;
    hx::test::TempDir files;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<ConfigurationManager> configuration;
    std::unique_ptr<AutoDiagnostics> diagnostics;
    std::atomic<int64_t> now{1700000000};
};

} // namespace Tivor::Testing
