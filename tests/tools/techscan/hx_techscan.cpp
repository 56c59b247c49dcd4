// hx_techscan: runs the verdict cache lookup and the engine scan over files, as the state
// machine runs them for an intercepted file, on the data folder of APP_DATAPATH and the
// engine daemon its ini names. Prints one line per file: the cache and engine outcomes, then
// the verdict properties. A development tool; never installed.
//
//   hx_techscan [--profile N] [--connected] FILE...
//
// Exit status 0; 1 when the engine is not available; 2 on bad arguments.

#include "EngineTechnologies.h"
#include "Tivor/Base/AppDataPath.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Sample/CacheTech.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/App/DecisionNeighbours.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/QIVCache/QIVProxy.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Sample/Tech.h"
#include "Tivor/TechEngine/EngineTechFactory.h"
#include "Tivor/TechEngine/TechEngine.h"
#include "Tivor/UpdateManager/UpdateManager.h"

#include <log4cplus/loglevel.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace Tivor;

namespace {

// The verdict properties the two technologies write, in ascending key order. The
// responsible process is left out: it differs from run to run.
const std::pair<Sample::SampleKey, const char*> VerdictKeys[] = {
    {Sample::TYPE, "TYPE"},
    {Sample::RECOMMENDED_ACTION, "RECOMMENDED_ACTION"},
    {Sample::INFECTED, "INFECTED"},
    {Sample::MALWARE_ID, "MALWARE_ID"},
    {Sample::DETECTION_ID, "DETECTION_ID"},
    {Sample::MALWARE_TYPE, "MALWARE_TYPE"},
    {Sample::MALWARE_SUBTYPE, "MALWARE_SUBTYPE"},
    {Sample::IS_CRITICAL, "IS_CRITICAL"},
    {Sample::MALWARE_IS_STORED, "MALWARE_IS_STORED"},
    {Sample::MALWARE_TECHNOLOGY_ID, "MALWARE_TECHNOLOGY_ID"},
    {Sample::EXTENSION_LISTED, "EXTENSION_LISTED"},
    {Sample::ANALYZED_WITH_RUVELA, "ANALYZED_WITH_RUVELA"},
    {Sample::FILE_MD5, "FILE_MD5"},
    {Sample::FILE_ID, "FILE_ID"},
    {Sample::PERFORMED_ACTION, "PERFORMED_ACTION"},
};

int usage(const std::string& problem)
{
    std::cerr << "hx_techscan: " << problem << "\n"
              << "usage: hx_techscan [--profile N] [--connected] FILE...\n";
    return 2;
}

struct Arguments {
    int profile = 2;
    bool connected = false;
    std::vector<std::string> files;
};

bool parse(int argc, char** argv, Arguments& arguments, std::string& problem)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--connected") {
            arguments.connected = true;
        } else if (argument == "--profile") {
            if (i + 1 >= argc) {
                problem = "--profile needs a number";
                return false;
            }
            const std::string value = argv[++i];
            if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) {
                problem = "not a profile number: " + value;
                return false;
            }
            arguments.profile = std::stoi(value);
        } else if (argument.starts_with("--")) {
            problem = "unknown option " + argument;
            return false;
        } else {
            arguments.files.push_back(argument);
        }
    }
    if (arguments.files.empty()) {
        problem = "no file given";
        return false;
    }
    return true;
}

// The configuration and logging as the service sets them up, the log in the tool's own file.
bool loadSettings(const std::string& data)
{
    Logger::instance().initWithLogFile(data + "log/hx_techscan.log");
    Logger::instance().setConsoleThreshold(log4cplus::OFF_LOG_LEVEL);
    try {
        SecretStore::instance().load();
    } catch (const SecretError& e) {
        std::cerr << "hx_techscan: " << e.message() << "\n";
        return false;
    }
    auto& configuration = Configuration::ConfigurationManager::instance();
    configuration.setConfigPath(data + "etc/hx_service.conf");
    configuration.load();
    Logger::instance().setModulesLogLevel(configuration.getString(
        Configuration::IConfigurationManager::PROFILE_DEFAULT, Configuration::logger_level, false));
    return true;
}

// One file as the state machine takes it: the cache first, the engine unless the cache
// answered with a record that has not expired.
std::string scan(TechEngine& engine, const Arguments& arguments, const std::string& path)
{
    Sample sample;
    sample.profile = arguments.profile;
    sample.pid = static_cast<int32_t>(::getpid());
    sample.set(Sample::TYPE, Sample::TypeFile);
    sample.set(Sample::FILENAME, path);
    QIVTechConfig config = engine.getQIVTechConfig(TechEngine::getQIVType(&sample));
    sample.setQIVConfig(config);

    std::string cache = "miss";
    bool answered = false;
    if (std::unique_ptr<CacheTech> lookup{engine.technologies().createQIVCacheTech(&sample)}) {
        const bool hit = lookup->analyze();
        if (hit)
            cache = lookup->isExpired() ? "expired" : "hit";
        else if (lookup->isUnknown())
            cache = "unknown";
        answered = hit && !lookup->isExpired();
        lookup->updateStatCounter();
    }
    std::string scanned = "skipped";
    if (!answered) {
        std::unique_ptr<Tech> tech{engine.technologies().createQIVTech(&sample, &config)};
        scanned = tech != nullptr && tech->analyze() ? "true" : "false";
        if (tech != nullptr)
            tech->updateStatCounter();
    }

    std::string line = path + " cache=" + cache + " engine=" + scanned;
    for (const auto& [key, name] : VerdictKeys)
        if (sample.contains(key))
            line += std::string(" ") + name + "=" + sample.get(key);
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    std::string problem;
    if (!parse(argc, argv, arguments, problem))
        return usage(problem);

    const std::string data = AppDataPath::GetAppDataPath().toString();
    // The service's own objects, as it builds them: the quarantine the decisions are handed and
    // the verdict cache then share one update manager, and the process has one pool.
    Configuration::ConfigurationManager& configuration = Configuration::ConfigurationManager::instance();
    UpdateManager::UpdateManager::instance();
    AutoDiagnostics& diagnostics = AutoDiagnostics::instance();
    if (!loadSettings(data))
        return 1;
    if (arguments.connected)
        diagnostics.updateConnectionStatus(AutoDiagnostics::CONNECTED, {});
    const DecisionNeighbours neighbours = makeDecisionNeighbours();
    // Made once the settings are loaded, since both read them when they are made. Stops the
    // cache (which saves cache.bin) and the pool when main returns.
    QIVAPI::QIVPool& pool = QIVAPI::QIVPool::instance();
    QIVProxy& cache = QIVProxy::instance();
    Testing::EngineTechnologies technologies(pool, cache);
    if (!technologies.start(data + "qivapi/qivapi-daemon.ini")) {
        std::cerr << "engine not available\n";
        return 1;
    }
    EngineTechFactory factory(configuration, QIVTechContext{cache, pool, diagnostics, *neighbours.quarantine,
                                                            *neighbours.techNeighbours});
    TechEngine engine(nullptr, configuration, factory);
    for (const std::string& path : arguments.files)
        std::cout << scan(engine, arguments, path) << std::endl;
    return 0;
}
