// The engine client's side of a test against the real daemon: a data folder of its own with
// secrets, a configuration, auto-diagnostics and the pool, and the stand-in engine's
// transcript of what reached it.
#pragma once

#include "DaemonFixture.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/Base/SecretStore.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Tivor::Testing {

inline std::vector<std::string> linesOf(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The arguments a running process was started with.
inline std::vector<std::string> commandLine(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> out;
    for (std::string arg; std::getline(in, arg, '\0');)
        out.push_back(arg);
    return out;
}

class EngineClientTest : public QivapiTest::DaemonTest {
protected:
    void SetUp() override
    {
        DaemonTest::SetUp();
        data = dir + "/data/";
        for (const char* sub : {"", "qivapi", "log", "etc"})
            std::filesystem::create_directories(data + sub);
        transcript = dir + "/transcript";
        ::setenv("HX_STANDIN_TRANSCRIPT", transcript.c_str(), 1);
        secrets = std::make_unique<SecretStore>(data + "etc/hx_secrets.json");
        configuration = std::make_unique<Configuration::ConfigurationManager>(*secrets);
        diagnostics = std::make_unique<AutoDiagnostics>(*configuration, Tivor::Logger::instance());
        QivapiClient_SetTimeouts(10'000, 600'000);
    }

    void TearDown() override
    {
        pool.reset();
        diagnostics.reset();
        configuration.reset();
        ::unsetenv("HX_STANDIN_TRANSCRIPT");
        DaemonTest::TearDown();
    }

    // The daemon, started by the fixture, is the one the client library talks to.
    void startEngine()
    {
        startDaemon();
        QivapiClient_SetDaemonConfig(iniPath.c_str());
    }

    QIVAPI::QIVPool& makePool()
    {
        pool = std::make_unique<QIVAPI::QIVPool>(*configuration, *diagnostics, Logger::instance(), data + "qivapi/",
                                                 data + "log/");
        return *pool;
    }

    std::vector<std::string> takeTranscript()
    {
        auto lines = linesOf(transcript);
        std::remove(transcript.c_str());
        return lines;
    }

    std::string data;
    std::string transcript;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<Configuration::ConfigurationManager> configuration;
    std::unique_ptr<AutoDiagnostics> diagnostics;
    std::unique_ptr<QIVAPI::QIVPool> pool;
};

} // namespace Tivor::Testing
