/*
 * Turns configuration keys into one ready QIVTechConfig per engine type and answers from live
 * lists whether a file is analysed asynchronously or left out. The constructor loads everything
 * once and then subscribes to changes; a watched key runs the profile reload or the filter reload
 * under the write lock. Readers copy a configuration or ask a test under the read lock. The
 * predicates in a copied configuration share the State block and so see later reloads, while the
 * plain switches in the copy stay as they were when it was taken.
 */
#include "Tivor/TechEngine/TechEngine.h"

#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Sample/Sample.h"

#include <Poco/Delegate.h>
#include <Poco/RWLock.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <set>
#include <vector>

#include <sys/stat.h>

namespace Tivor {

namespace {

using Configuration::IConfigurationManager;
namespace Keys = Configuration;

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("tech");
    return instance;
}

constexpr int TypeCount = 4;

// The per-type keys are read for the profile that belongs to each engine type; the
// prefetch type takes its detection switches from on_access, not on_prefetch.
constexpr IConfigurationManager::CONFIG_PROFILE ProfileOfType[TypeCount] = {
    IConfigurationManager::PROFILE_ON_DEMAND, IConfigurationManager::PROFILE_ON_EXEC,
    IConfigurationManager::PROFILE_ON_ACCESS, IConfigurationManager::PROFILE_ON_ACCESS};

// Bounds the array index for the public methods that take a type: a value such as 7 or -1 lands on
// the file entry instead of outside the arrays.
int indexOf(QIVAPI::QIVType type)
{
    return type >= 0 && type < TypeCount ? static_cast<int>(type) : static_cast<int>(QIVAPI::QIVTYPE_FILE);
}

} // namespace

// The lists and switches behind the predicates and the lock that guards them. The tests
// come in two forms: the unlocked ones run inside a read section their caller holds,
// because Poco's reader/writer lock is not recursive and a second read lock queued behind
// a waiting writer would never be granted.
struct TechEngine::State {
    // Also covers the engine's _configs, so the async switch here and in the file configuration
    // change together for readers.
    mutable Poco::RWLock lock;
    // asyncOnAccess of each type's configuration, for isAsync.
    std::array<bool, TypeCount> asyncOnAccess{};
    bool filteringEnabled = false;
    bool filterByExecAttr = false;
    bool filterByExtension = false;
    std::vector<std::string> extensions;
    std::array<std::vector<uint64_t>, TypeCount> fileIds;

    // Compares the text after the last dot, case included, with the list, whose entries therefore
    // carry no dot. For /data/a.tar.gz that is gz; for /data/dir.exe/file it is exe/file, which an
    // entry exe does not match.
    bool isInExtensionsListUnlocked(const std::string& path) const
    {
        if (extensions.empty())
            return false;
        const auto dot = path.rfind('.');
        if (dot == std::string::npos)
            return false;
        const std::string extension = path.substr(dot + 1);
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
            return false;
        LOG4CPLUS_TRACE(logger(), "Found in extensions list. File:(" << logSafe(path) << ") extension("
                                                                      << logSafe(extension) << ")");
        return true;
    }

    bool isInFileIdListUnlocked(const std::string& fileId, int type) const
    {
        // These cases must come first: std::stoi throws on text without a number, and a type with
        // an empty list has to answer false even for an id such as elf.
        if (fileIds[type].empty() || fileId.empty() || fileId == Sample::NonExisted)
            return false;
        // The 32-bit pattern, read without sign: the lists hold unsigned numbers.
        const auto wanted = static_cast<uint64_t>(static_cast<uint32_t>(std::stoi(fileId)));
        // The text -1 has become 4294967295 here and matches a list entry of that value.
        if (std::find(fileIds[type].begin(), fileIds[type].end(), wanted) == fileIds[type].end())
            return false;
        LOG4CPLUS_TRACE(logger(), "Found in file id list:(" << logSafe(fileId) << ")");
        return true;
    }

    // The file id list names the exceptions: with the switch on and 4 listed, id 4 gives false and
    // id 1 true. An id that is empty or NonExisted counts as not listed and so gives true.
    bool isAsyncUnlocked(const std::string& fileId, int type) const
    {
        if (!asyncOnAccess[type])
            return false;
        LOG4CPLUS_DEBUG(logger(), "Checking if on-access file needs to be async");
        if (isInFileIdListUnlocked(fileId, type))
            return false;
        LOG4CPLUS_DEBUG(logger(), "Matched by file id: 0; file id: " << logSafe(fileId));
        return true;
    }

    // File id, execute bit and extension are tried in that order and the first match keeps the
    // file; the two later tests run only when switched on. With filtering on and no match, the
    // file is left out.
    bool isFilteredOutUnlocked(const std::string& path, const std::string& fileId, int type) const
    {
        if (!filteringEnabled)
            return false;
        LOG4CPLUS_TRACE(logger(), "Filtering on-prefetch file " << logSafe(path) << "; filtering by attribute: "
                                                                << filterByExecAttr << "; filtering by extension: "
                                                                << filterByExtension);
        bool kept = isInFileIdListUnlocked(fileId, type);
        LOG4CPLUS_TRACE(logger(), "Filtered out by file id: " << kept << "; file id: " << logSafe(fileId));
        if (!kept && filterByExecAttr) {
            struct stat status {};
            // stat follows links, so the target's mode counts, and only the owner's execute bit is
            // looked at: 0755 keeps the file, 0655 does not. A failed stat leaves kept false, and
            // the extension can still keep the file.
            if (::stat(path.c_str(), &status) == 0)
                kept = (status.st_mode & S_IXUSR) != 0;
            else
                LOG4CPLUS_TRACE(logger(), "Failed to get attributes for file(" << logSafe(path) << "), errno("
                                                                                << errno << ")");
            LOG4CPLUS_TRACE(logger(), "Filtered by attribute: " << kept);
        }
        if (!kept && filterByExtension) {
            kept = isInExtensionsListUnlocked(path);
            LOG4CPLUS_TRACE(logger(), "Filtered by extension: " << kept);
        }
        return !kept;
    }
};

TechEngine::TechEngine(ActionDecisionManager* decisionManager, Configuration::ConfigurationManager& configuration,
                       ITechFactory& technologies)
    : _configuration(configuration),
      _state(std::make_shared<State>()),
      _decisionManager(decisionManager),
      _technologies(technologies)
{
    // Not shared yet: no lock.
    reloadProfileConfig();
    reloadFilters();
    // Subscribed only after both loads, so no change event can run a reload beside these unlocked
    // ones.
    _configuration.configChanged += Poco::delegate(this, &TechEngine::onConfigChangedEvent);
}

TechEngine::~TechEngine()
{
    // Without this the configuration manager, which outlives the engine, would call into a
    // destroyed object at the next change. The state lives on for as long as a copied predicate
    // holds it.
    _configuration.configChanged -= Poco::delegate(this, &TechEngine::onConfigChangedEvent);
}

// The loop gives each type the common form; the lines after it add the asynchronous switch of the
// file type and the real filter of the prefetch type. They must stay after the loop, which resets
// both.
void TechEngine::reloadProfileConfig()
{
    const std::shared_ptr<State> state = _state;
    for (int type = 0; type < TypeCount; ++type) {
        const auto profile = ProfileOfType[type];
        const auto flag = [&](const std::string& key) { return _configuration.getBool(profile, key, false); };
        QIVTechConfig& config = _configs[type];
        config.detectVirus = flag(Keys::engine_fs_detect_virus_enable);
        config.detectSpyware = flag(Keys::engine_fs_detect_spyware_enable);
        config.detectHackingTool = flag(Keys::engine_fs_detect_hackingtool_enable);
        config.detectSuspect = flag(Keys::engine_fs_detect_suspect_enable);
        config.detectPup = flag(Keys::engine_fs_detect_pup_enable);
        config.useRuvela = flag(Keys::engine_tech_ruvela_enable);
        config.analyzeArchives = flag(Keys::engine_fs_analyze_archive_content_enable);
        // The key has no on-demand item: asking for it there only logged an error each reload.
        config.cacheUpdateAsync =
            profile != IConfigurationManager::PROFILE_ON_DEMAND && flag(Keys::engine_cache_update_async_enabled);
        config.useCache = true;
        config.asyncOnAccess = false;
        config.disinfect = false;
        // The predicates hold the state, never the engine, and take its lock themselves.
        config.isInExtensionsList = [state](const std::string& path) {
            Poco::ScopedReadRWLock read(state->lock);
            return state->isInExtensionsListUnlocked(path);
        };
        config.isInFileIdList = [state, type](const std::string& fileId) {
            Poco::ScopedReadRWLock read(state->lock);
            return state->isInFileIdListUnlocked(fileId, type);
        };
        config.isAsync = [state, type](const std::string& fileId) {
            Poco::ScopedReadRWLock read(state->lock);
            return state->isAsyncUnlocked(fileId, type);
        };
        config.isFilteredOut = [](const std::string&, const std::string&) { return false; };
    }
    _configs[QIVAPI::QIVTYPE_FILE].asyncOnAccess = _configuration.getBool(
        IConfigurationManager::PROFILE_ON_ACCESS, Keys::engine_fs_perform_async_onaccess_analysis_enable, false);
    // isAsync runs on the state alone, so the switch is mirrored there; it can be true only for
    // the file type.
    for (int type = 0; type < TypeCount; ++type)
        state->asyncOnAccess[type] = _configs[type].asyncOnAccess;
    _configs[QIVAPI::QIVTYPE_PREFETCH].isFilteredOut = [state](const std::string& path,
                                                                     const std::string& fileId) {
        Poco::ScopedReadRWLock read(state->lock);
        return state->isFilteredOutUnlocked(path, fileId, QIVAPI::QIVTYPE_PREFETCH);
    };
}

// Refills the shared state in place, so predicates copied earlier answer from the new values and
// _configs needs no rebuild. The write lock keeps readers from seeing a list while it is replaced.
void TechEngine::reloadFilters()
{
    constexpr auto prefetch = IConfigurationManager::PROFILE_ON_PREFETCH;
    State& state = *_state;
    // The key asks to analyse everything, so it is inverted: true switches the filter off.
    state.filteringEnabled = !_configuration.getBool(prefetch, Keys::interception_file_analyze_all_enable, false);
    state.filterByExecAttr =
        _configuration.getBool(prefetch, Keys::interception_file_analyze_filter_execution_attr_enable, false);
    state.filterByExtension =
        _configuration.getBool(prefetch, Keys::interception_file_analyze_filter_cacheable_extensions_enable, false);
    state.extensions = _configuration.getStringList(IConfigurationManager::PROFILE_DEFAULT,
                                                    Keys::engine_cache_appender_file_extension_list, false);
    // No key feeds these two types; their empty lists make the id test answer false without
    // reading the id.
    state.fileIds[QIVAPI::QIVTYPE_ON_DEMAND].clear();
    state.fileIds[QIVAPI::QIVTYPE_PROCESS].clear();
    state.fileIds[QIVAPI::QIVTYPE_FILE] = _configuration.getUInt64List(
        IConfigurationManager::PROFILE_ON_ACCESS, Keys::engine_fs_perform_sync_onaccess_analysis_fileid, false);
    state.fileIds[QIVAPI::QIVTYPE_PREFETCH] =
        _configuration.getUInt64List(prefetch, Keys::interception_file_analyze_filter_fileid, false);
}

void TechEngine::onConfigChangedEvent(const void* /*sender*/, const std::string& key)
{
    onConfigChanged(key);
}

void TechEngine::onConfigChanged(const std::string& key)
{
    // The archive switch is read with the others but deliberately not watched: it takes
    // effect at the next reload or start.
    static const std::set<std::string> profileKeys = {
        Keys::engine_fs_detect_virus_enable,         Keys::engine_fs_detect_spyware_enable,
        Keys::engine_fs_detect_hackingtool_enable,   Keys::engine_fs_detect_suspect_enable,
        Keys::engine_fs_detect_pup_enable,           Keys::engine_tech_ruvela_enable,
        Keys::engine_cache_update_async_enabled,     Keys::engine_fs_perform_async_onaccess_analysis_enable};
    static const std::set<std::string> filterKeys = {
        Keys::engine_fs_perform_sync_onaccess_analysis_fileid,
        Keys::interception_file_analyze_all_enable,
        Keys::interception_file_analyze_filter_fileid,
        Keys::interception_file_analyze_filter_execution_attr_enable,
        Keys::interception_file_analyze_filter_cacheable_extensions_enable,
        Keys::engine_cache_appender_file_extension_list};
    // The key arrives without its profile, so a match reloads its whole group for all types. The
    // two sets share no key, and a key in neither takes no lock.
    if (profileKeys.count(key) != 0) {
        Poco::ScopedWriteRWLock write(_state->lock);
        reloadProfileConfig();
    } else if (filterKeys.count(key) != 0) {
        Poco::ScopedWriteRWLock write(_state->lock);
        reloadFilters();
    }
}

// Several profiles share a type: 0 and 3 give on-demand, 2 and 4 give file. A number outside 0 to
// 5 must not reach the table; it is logged and treated as on-demand. The sample must not be null.
QIVAPI::QIVType TechEngine::getQIVType(const Sample* sample)
{
    // By profile: default, on_exec, on_access, on_demand, permanent protection, on_prefetch.
    static constexpr QIVAPI::QIVType Types[] = {QIVAPI::QIVTYPE_ON_DEMAND, QIVAPI::QIVTYPE_PROCESS,
                                                QIVAPI::QIVTYPE_FILE,      QIVAPI::QIVTYPE_ON_DEMAND,
                                                QIVAPI::QIVTYPE_FILE,      QIVAPI::QIVTYPE_PREFETCH};
    if (sample->profile < 0 || sample->profile > 5) {
        LOG4CPLUS_ERROR(logger(), "Something is wrong, got wrong profile: set default profile = QIVAPI::QIVTYPE_ON_DEMAND"
                                      << sample->profile);
        return QIVAPI::QIVTYPE_ON_DEMAND;
    }
    return Types[sample->profile];
}

QIVTechConfig TechEngine::getQIVTechConfig(QIVAPI::QIVType type) const
{
    // The copy is complete before the lock is released, since locals are destroyed after the
    // return value is built. A reference would let a reload change the configuration under the
    // caller.
    Poco::ScopedReadRWLock read(_state->lock);
    return _configs[indexOf(type)];
}

bool TechEngine::isInExtensionsList(const std::string& path) const
{
    Poco::ScopedReadRWLock read(_state->lock);
    return _state->isInExtensionsListUnlocked(path);
}

bool TechEngine::isInFileIdList(const std::string& fileId, QIVAPI::QIVType type) const
{
    // When the id conversion throws, unwinding still releases this read lock.
    Poco::ScopedReadRWLock read(_state->lock);
    return _state->isInFileIdListUnlocked(fileId, indexOf(type));
}

bool TechEngine::isAsync(const std::string& fileId, QIVAPI::QIVType type) const
{
    Poco::ScopedReadRWLock read(_state->lock);
    return _state->isAsyncUnlocked(fileId, indexOf(type));
}

// The type selects only the file id list; the switches are the prefetch ones whatever the type.
// The configurations of the other types carry a predicate that answers false instead of this test.
bool TechEngine::isFilteredOut(const std::string& path, const std::string& fileId, QIVAPI::QIVType type) const
{
    Poco::ScopedReadRWLock read(_state->lock);
    return _state->isFilteredOutUnlocked(path, fileId, indexOf(type));
}

} // namespace Tivor
