/*
 * Builds the decision side of the service for tests: an ActionDecisionManager over the fixture's
 * own neighbours and a TechEngine on top of it. The data folder, the configuration and the
 * decision tree in use are shared by the whole process, so useTree() marks the tree as replaced
 * and the destructor puts the shipped one back for the next fixture. file() and url() make samples
 * bound to the fixture's input and leave them to the caller.
 */
#include "DecisionFixture.h"

#include "DecisionTrees.h"
#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/Decisions/Actions.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "ProcessConfigurationCache.h"

#include <gtest/gtest.h>

#include <exception>

namespace Tivor::Testing {

namespace {

hx::test::TempDir& processDataFolder()
{
    static hx::test::TempDir folder;
    // A static initialiser runs once, so later fixtures find the folder already filled.
    static const bool made = [] {
        makeDecisionDataFolder(folder.path());
        return true;
    }();
    (void)made;
    return folder;
}

// Whether the newest tree of catalog 1 is one a test put in, not the shipped one.
bool treeReplaced = false;

} // namespace

DecisionFixture::DecisionFixture() : dir(processDataFolder())
{
    decisions = std::make_unique<ActionDecisionManager>(
        catalogs, Tivor::BLLibrary::Testing::processConfigurationCache(),
        ActionNeighbours{configuration(), &quarantine, &upload, dir / "tmp", &technologies});
    engine = std::make_unique<TechEngine>(decisions.get(), configuration(), technologies);
}

DecisionFixture::~DecisionFixture()
{
    if (!treeReplaced)
        return;
    try {
        replaceDecisionTree(dir.path(), hx::test::readFile(hx::test::sourceDir() + "/install/catalogs/decision_tree.xml"));
        treeReplaced = false;
    } catch (const std::exception& error) {
        // An exception must not leave a destructor, so it becomes a test failure. The flag stays
        // set, and the next fixture's destructor tries again.
        ADD_FAILURE() << "the shipped decision tree could not be put back: " << error.what();
    }
}

void DecisionFixture::useTree(const std::string& xml)
{
    // Set before the replacement, so that one that fails halfway is still followed by a restore.
    treeReplaced = true;
    replaceDecisionTree(dir.path(), xml);
    // The engine holds a plain pointer to the manager and has to go before it. Whatever was built
    // on the old engine keeps a dead reference, so call useTree() before making a controller.
    engine.reset();
    decisions = std::make_unique<ActionDecisionManager>(
        catalogs, Tivor::BLLibrary::Testing::processConfigurationCache(),
        ActionNeighbours{configuration(), &quarantine, &upload, dir / "tmp", &technologies});
    engine = std::make_unique<TechEngine>(decisions.get(), configuration(), technologies);
}

Configuration::ConfigurationManager& DecisionFixture::configuration()
{
    // One manager serves the whole process, and the destructor above does not undo values a test
    // has set.
    return Configuration::ConfigurationManager::instance();
}

void DecisionFixture::setString(int profile, const std::string& key, const std::string& value)
{
    using Configuration::IConfigurationManager;
    EXPECT_TRUE(
        configuration().setString(static_cast<IConfigurationManager::CONFIG_PROFILE>(profile), key, value, true, false))
        << key;
}

void DecisionFixture::setNumber(int profile, const std::string& key, uint64_t value)
{
    using Configuration::IConfigurationManager;
    EXPECT_TRUE(
        configuration().setUInt64(static_cast<IConfigurationManager::CONFIG_PROFILE>(profile), key, value, true, false))
        << key;
}

Sample* DecisionFixture::file(const std::string& path, int eventId, int profile)
{
    auto* sample = new Sample(eventId, &input);
    // Profile 1 makes a process sample, any other profile a file sample.
    sample->set(Sample::TYPE, profile == 1 ? Sample::TypeProcess : Sample::TypeFile);
    sample->set(Sample::FILENAME, path);
    sample->profile = profile;
    return sample;
}

Sample* DecisionFixture::url(const std::string& address, int eventId)
{
    auto* sample = new Sample(eventId, &input);
    sample->set(Sample::TYPE, Sample::TypeUrl);
    sample->set(Sample::URL, address);
    sample->profile = 0;
    return sample;
}

} // namespace Tivor::Testing
