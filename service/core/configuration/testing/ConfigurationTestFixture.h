/*
 * Lets a configuration test compare what the manager does with what is really on disk. SetUp()
 * lays out the folder first, because the log and the secrets live in it, and then builds the
 * manager from the secrets. writeConf() and readConf() bypass the manager and work on the
 * enciphered file itself; stored() picks a single member out of it.
 */
#pragma once

// A data folder with the shipped secrets, a manager over its etc/hx_service.conf and the
// "config" logger writing at TRACE into the folder's log, for the configuration tests.

#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Base/SecretStore.h"
#include "hx/test/TestSupport.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace hx::test {

using Tivor::Configuration::ConfigurationManager;
using Tivor::Configuration::IConfigurationManager;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;
constexpr auto P1 = IConfigurationManager::PROFILE_ON_EXEC;
constexpr auto P2 = IConfigurationManager::PROFILE_ON_ACCESS;
constexpr auto P3 = IConfigurationManager::PROFILE_ON_DEMAND;
constexpr auto P4 = IConfigurationManager::PROFILE_PERMANENT_PROTECTION;
constexpr auto P5 = IConfigurationManager::PROFILE_ON_PREFETCH;

class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeDataFolder(dir.path());
        // On failure ASSERT leaves SetUp() at once and the test body is not run, so secrets and
        // manager stay null.
        ASSERT_EQ(Tivor::Logger::instance().initWithLogFile(logPath()), 0);
        Tivor::Logger::instance().setModulesLogLevel("config:0");
        secrets = std::make_unique<Tivor::SecretStore>(dir / "etc/hx_secrets.json");
        manager = makeManager();
    }

    // Dereferences secrets, so it can be called only once SetUp() has made them. A test can call
    // it again for a second manager on the same file.
    std::unique_ptr<ConfigurationManager> makeManager()
    {
        auto made = std::make_unique<ConfigurationManager>(*secrets);
        made->setConfigPath(confPath());
        return made;
    }

    std::string confPath(const std::string& suffix = "") const { return dir / ("etc/hx_service.conf" + suffix); }
    std::string logPath() const { return dir / "log/hx_service.log"; }
    // Reads the file anew on each call; a log that does not exist yet counts as empty, so logged()
    // finds nothing in it.
    std::string log() const { return fileExists(logPath()) ? readFile(logPath()) : std::string(); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }

    // An enciphered configuration file beside the main one (suffix "", ".backup", ".install").
    void writeConf(const std::string& json, const std::string& suffix = "")
    {
        writeConfiguration(dir.path(), json, confPath(suffix));
    }

    // Throws when the text does not parse or its root is not an object.
    Poco::JSON::Object::Ptr readConf(const std::string& suffix = "") const
    {
        Poco::JSON::Parser parser;
        return parser.parse(readConfiguration(dir.path(), confPath(suffix))).extract<Poco::JSON::Object::Ptr>();
    }

    // The member at a dotted path of a deciphered file, as JSON text ("" when absent).
    std::string stored(const std::string& path, const std::string& suffix = "") const
    {
        // Takes one path part per round: for "default.proxy" the first round steps into default
        // and leaves "proxy", and the second finds no dot and returns that member. Strings keep
        // their JSON quotes, so a stored empty string gives two quote characters and differs from
        // an absent member.
        Poco::JSON::Object::Ptr object = readConf(suffix);
        std::string rest = path;
        for (;;) {
            const auto dot = rest.find('.');
            const std::string head = rest.substr(0, dot);
            if (!object->has(head))
                return "";
            if (dot == std::string::npos) {
                std::ostringstream text;
                Poco::JSON::Stringifier::stringify(object->get(head), text);
                return text.str();
            }
            object = object->getObject(head);
            // getObject() gives a null pointer when the member is not an object, so a path leading
            // through a scalar counts as absent.
            if (object.isNull())
                return "";
            rest = rest.substr(dot + 1);
        }
    }

    // Members are destroyed in reverse order: the manager goes before the secrets it was built
    // with, and the folder goes last.
    TempDir dir;
    std::unique_ptr<Tivor::SecretStore> secrets;
    std::unique_ptr<ConfigurationManager> manager;
};

} // namespace hx::test
