/*
 * Checks that an input hears configuration changes while it exists and not afterwards, and that an
 * event with process ids reaches its setTrustedPids. A counting subclass records what the base
 * class passes on. The tests use the process-wide configuration manager, so a global environment
 * first points the data path to a temporary folder.
 */
#include "Tivor/Intercept/InterceptedActionInput.h"

#include "hx/test/TestSupport.h"

#include <Poco/BasicEvent.h>
#include <Poco/Delegate.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace Tivor;
using Tivor::Configuration::ConfigurationManager;
using Tivor::Configuration::IConfigurationManager;

namespace {

// The process's configuration manager works on a data folder of this test binary.
class DataFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Runs before the first test body asks for the manager. The last argument of setenv
        // replaces a value inherited from the shell.
        hx::test::makeDataFolder(_dir.path());
        ::setenv("APP_DATAPATH", _dir.path().c_str(), 1);
    }

private:
    hx::test::TempDir _dir;
};
// GoogleTest takes ownership of the environment and deletes it. The variable is there only so that
// its initialiser runs at start-up.
[[maybe_unused]] ::testing::Environment* const dataFolder =
    ::testing::AddGlobalTestEnvironment(new DataFolderEnvironment);

const std::string& Depth = Tivor::Configuration::engine_fs_analyze_archive_max_depth_level;

// Overrides only onConfigChanged among the handlers.
class ChangeCountingInput : public Intercept::InterceptedActionInput {
public:
    explicit ChangeCountingInput(int& counter)
        : InterceptedActionInput(ConfigurationManager::instance()), _counter(counter)
    {
    }

    void onConfigChanged(const std::string& key) override
    {
        ++_counter;
        keys.push_back(key);
    }
    int init() override { return 0; }
    int start() override { return 0; }
    void stop() override {}
    void postResponse(int, int, unsigned) override {}
    void setTrustedPids(const PIDVec& pids) override { trusted = pids; }

    std::vector<std::string> keys;
    PIDVec trusted;

private:
    // Refers to the variable of the test, which is still read after the input is gone.
    int& _counter;
};

TEST(InterceptedActionInput, ReceivesChangesUntilDestroyed)
{
    ConfigurationManager& manager = ConfigurationManager::instance();
    int changes = 0;
    auto input = std::make_unique<ChangeCountingInput>(changes);
    ASSERT_TRUE(manager.setUInt64(IConfigurationManager::PROFILE_ON_ACCESS, Depth, 12, false, false));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(input->keys, std::vector<std::string>{Depth});
    input.reset();
    // The value goes from 12 to 13, so an input still subscribed would count a second change.
    ASSERT_TRUE(manager.setUInt64(IConfigurationManager::PROFILE_ON_ACCESS, Depth, 13, false, false));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(manager.getUInt64(IConfigurationManager::PROFILE_ON_ACCESS, Depth, false), 13u);
}

TEST(InterceptedActionInput, TrustedPidsFromTheWatcherEvent)
{
    int changes = 0;
    ChangeCountingInput input(changes);
    Poco::BasicEvent<const PIDVec> pidsChanged;
    Intercept::InterceptedActionInput* base = &input;
    pidsChanged += Poco::delegate(base, &Intercept::InterceptedActionInput::onTrustedPidsChanged);
    pidsChanged.notify(this, PIDVec{7, 3});
    pidsChanged -= Poco::delegate(base, &Intercept::InterceptedActionInput::onTrustedPidsChanged);
    // Sent after unsubscribing: trusted has to keep {7, 3} and not become {1}.
    pidsChanged.notify(this, PIDVec{1});
    EXPECT_EQ(input.trusted, (PIDVec{7, 3}));
    input.setActionController(nullptr);
    EXPECT_EQ(input.actionController(), nullptr);
}

} // namespace
