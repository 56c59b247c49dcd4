#include "Tivor/QIVAPI/QIVPool.h"

#include "Tivor/Base/Logger.h"
#include "Tivor/QIVAPI/EngineProxySettings.h"

#include <Poco/Delegate.h>
#include <Poco/Path.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdlib>
#include <cstring>

namespace Tivor::QIVAPI {

namespace {

using Profile = Configuration::IConfigurationManager::CONFIG_PROFILE;

constexpr const char* ModuleName = "QIVAPIModule";
constexpr int InitAttempts = 3;
// A borrower's wait is cut in slices so it notices a deinitialized pool or a
// newer generation instead of waiting on a set nobody returns objects to.
constexpr uint32_t BorrowSliceMs = 1000;

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("qivapi");
    return instance;
}

const char* const AnalysisKeys[] = {
    "engine.fs.analyze.archive.max.depth.level",
    "engine.fs.analyze.archive.content.enable",
    "engine.fs.heuristics.enable",
    "engine.tech.ruvela.enable",
};

// The engine's debug level for the service's level of the "qivapi_daemon" logger.
uint32_t engineDebugLevel(int serviceLevel)
{
    static const uint32_t table[] = {2, 2, 1, 1, 0, 0, 0};
    return serviceLevel >= 0 && serviceLevel <= 6 ? table[serviceLevel] : 0;
}

void* numberArg(uint64_t value)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

} // namespace

QIVPool::QIVPool(Configuration::ConfigurationManager& configuration, AutoDiagnostics& diagnostics,
                 const Logger& serviceLogger, std::string engineFolder, std::string logFolder)
    : m_configuration(configuration)
    , m_diagnostics(diagnostics)
    , m_logger(serviceLogger)
    , m_kernelPath(Poco::Path(engineFolder).makeAbsolute().toString())
    , m_logFolder(std::move(logFolder))
{
    const char* appPath = std::getenv("APP_PATH");
    const char* dataPath = std::getenv("APP_DATAPATH");
    LOG4CPLUS_INFO(logger(), "Path to QivAPI kernel : (" << m_kernelPath << ")");
    LOG4CPLUS_INFO(logger(), "APP_PATH : (" << (appPath ? appPath : "") << "); APP_DATAPATH : ("
                                            << (dataPath ? dataPath : "") << ")");
    m_configuration.configChanged += Poco::delegate(this, &QIVPool::onConfigChanged);
    m_diagnostics.connectionStatusChanged += Poco::delegate(this, &QIVPool::onConnectionStatusChanged);
    m_connectionStatus = m_diagnostics.getConnectionStatus();

    const Profile sizeProfiles[] = {Profile::PROFILE_ON_DEMAND, Profile::PROFILE_ON_EXEC, Profile::PROFILE_ON_ACCESS,
                                    Profile::PROFILE_ON_PREFETCH};
    for (int type = 0; type < 4; ++type) {
        m_poolSizes[type] = m_configuration.getUInt64(sizeProfiles[type], "engine.pool.clids.size", false);
        if (m_poolSizes[type] == 0) {
            LOG4CPLUS_WARN(logger(), "engine.pool.clids.size is 0 for profile " << sizeProfiles[type] << ", using 1");
            m_poolSizes[type] = 1;
        }
    }
    m_diagnostics.registerModule(ModuleName, StatusCallback_t::make<QIVPool, &QIVPool::statusCallback>(this));
}

QIVPool::~QIVPool()
{
    m_configuration.configChanged -= Poco::delegate(this, &QIVPool::onConfigChanged);
    m_diagnostics.connectionStatusChanged -= Poco::delegate(this, &QIVPool::onConnectionStatusChanged);
}

std::shared_ptr<QivapiObjectPool> QIVPool::poolOf(int32_t set, int32_t type) const
{
    std::lock_guard lock(m_setsMutex);
    return m_pools[set][type];
}

void QIVPool::clearSet(int32_t set)
{
    Set old;
    {
        std::lock_guard lock(m_setsMutex);
        old.swap(m_pools[set]);
    }
}

bool QIVPool::validType(int32_t type)
{
    return type >= 0 && type <= 3;
}

Configuration::IConfigurationManager::CONFIG_PROFILE QIVPool::getProfileFromQIVTYPE(int32_t type)
{
    switch (type) {
    case QIVTYPE_ON_DEMAND: return Profile::PROFILE_ON_DEMAND;
    case QIVTYPE_PROCESS: return Profile::PROFILE_ON_EXEC;
    case QIVTYPE_FILE:
    case QIVTYPE_PREFETCH: return Profile::PROFILE_ON_ACCESS;
    default:
        LOG4CPLUS_ERROR(logger(), "Cannot detect scan type " << type);
        return Profile::PROFILE_DEFAULT;
    }
}

void QIVPool::postStatus(bool working, const std::string& message)
{
    ModuleStatus status;
    status.status = working;
    status.message = message;
    status.error = working ? MODULE_STATUS_WORKING : MODULE_STATUS_FAILURE;
    m_diagnostics.postStatusEvent(ModuleName, status);
}

bool QIVPool::statusCallback(ModuleStatus& status)
{
    status.status = m_initialized;
    if (!status.status)
        status.message = "Initializing of QIVAPI failed";
    return true;
}

void QIVPool::setEngineLogLevel()
{
    const int level = m_logger.getModuleLogLevel("qivapi_daemon");
    if (level < 0) {
        LOG4CPLUS_ERROR(logger(), "Bad log level for qivapi_daemon: log_level = " << -1);
        return;
    }
    const uint32_t engineLevel = engineDebugLevel(level);
    LOG4CPLUS_INFO(logger(), "Setting log level for qivapi_daemon : " << engineLevel);
    Qivapi_SetConfigDebug(QIVAPI_DEBUG_LEVEL, numberArg(engineLevel));
}

bool QIVPool::initialize()
{
    const int32_t target = 1 - m_currentSet.load();
    // What is left in the target set is two generations old: nobody borrows from it.
    clearSet(target);

    // Engine-wide settings first: instances read them when they are created.
    Qivapi_SetConfigDebug(QIVAPI_DEBUG_LOGFILE_PATH, const_cast<char*>(m_logFolder.c_str()));
    Qivapi_SetConfigDebug(QIVAPI_DEBUG_LOGFILE_MAXSIZE, numberArg(100));
    Qivapi_SetConfigDebug(QIVAPI_DEBUG_LOGFILE_MAXFILESIZE, numberArg(1));
    setEngineLogLevel();
    for (uint32_t kind : {uint32_t{QIVAPI_SYSTEM_SIGS_PATH}, uint32_t{QIVAPI_SYSTEM_DATA_PATH}}) {
        std::string path = m_kernelPath;
        uint32_t size = static_cast<uint32_t>(path.size());
        Qivapi_SetConfigSystem(kind, path.data(), &size);
    }

    uint64_t capacity = 0;
    for (int type = 0; type < 4; ++type) {
        std::shared_ptr<QivapiObjectPool> pool(new (std::nothrow)
                                                   QivapiObjectPool(static_cast<uint32_t>(m_poolSizes[type])));
        if (!pool) {
            LOG4CPLUS_ERROR(logger(), "Failed to initialize QIVPool(memory allocation problem)");
            postStatus(false, "Failed to initialize QIVPool: memory allocation problem");
            clearSet(target);
            return false;
        }
        std::lock_guard lock(m_setsMutex);
        m_pools[target][type] = std::move(pool);
        capacity += m_poolSizes[type];
    }
    LOG4CPLUS_INFO(logger(), "Initializing the QIVPool: capacity(" << capacity << ")");

    bool filled = true;
    for (int type = 0; type < 4; ++type) {
        std::vector<QivapiObject*> obtained;
        for (uint64_t i = 0; i < m_poolSizes[type]; ++i) {
            QivapiObject* object = nullptr;
            for (int attempt = 0; attempt < InitAttempts && object == nullptr; ++attempt)
                object = acquireQIVImpl(static_cast<QIVType>(type), target, false);
            if (object == nullptr) {
                LOG4CPLUS_ERROR(logger(), "Failed to acquire CLID(attempts:" << InitAttempts << ")");
                filled = false;
                break;
            }
            obtained.push_back(object);
        }
        for (QivapiObject* object : obtained)
            releaseQIVImpl(object, static_cast<QIVType>(type), target);
    }

    if (!filled) {
        LOG4CPLUS_ERROR(logger(), "Failed to initialize QIVPool because QivapiDaemon is in ERROR status.");
        postStatus(false, "Failed to initialize QIVPool: acquire CLID problem");
        clearSet(target);
        return false;
    }
    setQIVProxy();
    m_currentSet = target;
    {
        std::lock_guard ready(m_readyMutex);
        m_initialized = true;
    }
    m_ready.notify_all();
    LOG4CPLUS_DEBUG(logger(), "The QIVPool is initialized");
    postStatus(true, "");
    return true;
}

bool QIVPool::waitInitialized(std::chrono::milliseconds limit)
{
    std::unique_lock ready(m_readyMutex);
    return m_ready.wait_for(ready, limit, [this] { return m_initialized.load(); });
}

void QIVPool::deinitialize(bool keepHandles)
{
    LOG4CPLUS_DEBUG(logger(), "Deinitializing the QIVPool");
    if (!m_initialized.exchange(false)) {
        LOG4CPLUS_WARN(logger(), "The QIVPool was arleady deinitialized, skipping");
        return;
    }
    ++m_sessionID;
    if (!keepHandles) {
        for (int32_t type = 0; type < 4; ++type)
            if (auto pool = poolOf(m_currentSet, type))
                pool->resetIdleObjects();
    }
    LOG4CPLUS_DEBUG(logger(), "The QIVPool is deinitialized");
    postStatus(false, "QIVPool is deinitialized");
}

QivapiObject* QIVPool::acquireQIV(QIVType type)
{
    if (!validType(type)) {
        LOG4CPLUS_ERROR(logger(), "Cannot detect scan type " << static_cast<int32_t>(type));
        return nullptr;
    }
    if (!m_initialized)
        return nullptr;
    return acquireQIVImpl(type, m_currentSet, true);
}

QivapiObject* QIVPool::acquireQIVImpl(QIVType type, int32_t set, bool followCurrent)
{
    std::shared_ptr<QivapiObjectPool> pool = poolOf(set, type);
    if (!pool)
        return nullptr;
    QivapiObject* object = pool->borrowObject(BorrowSliceMs);
    while (object == nullptr && followCurrent) {
        if (!m_initialized)
            return nullptr;
        if (m_currentSet != set) {
            set = m_currentSet;
            pool = poolOf(set, type);
            if (!pool)
                return nullptr;
        }
        object = pool->borrowObject(BorrowSliceMs);
    }
    if (object == nullptr)
        return nullptr;
    if (!activateObject(object, type)) {
        pool->returnObject(object);
        return nullptr;
    }
    return object;
}

void QIVPool::releaseQIV(QivapiObject* object, QIVType type)
{
    if (object == nullptr)
        return;
    if (!validType(type)) {
        LOG4CPLUS_ERROR(logger(), "Cannot detect scan type " << static_cast<int32_t>(type));
        delete object;
        return;
    }
    if (m_sessionID - object->sessionID < 2) {
        releaseQIVImpl(object, type, m_currentSet);
        return;
    }
    LOG4CPLUS_INFO(logger(), "Freeling old QivapiObject with sessionID:" << object->sessionID);
    delete object;
}

void QIVPool::releaseQIVImpl(QivapiObject* object, QIVType type, int32_t set)
{
    LOG4CPLUS_TRACE(logger(), "ENTER: releaseQIV(" << object << "," << type << ")");
    if (auto pool = poolOf(set, type))
        pool->returnObject(object);
    else
        delete object;
    LOG4CPLUS_TRACE(logger(), "EXIT(0): releaseQIV " << object << "," << type << " ");
}

bool QIVPool::activateObject(QivapiObject* object, QIVType type)
{
    LOG4CPLUS_TRACE(logger(), "ENTER: activateObject(" << object << "," << type << ")");
    if (object->clid != nullptr && Qivapi_IsValidClid(object->clid) != 0) {
        LOG4CPLUS_WARN(logger(), "Object invalid, recycle clid (" << object->clid << ")");
        object->clid = nullptr;
    }
    if (object->clid == nullptr) {
        if (!createClid(object)) {
            LOG4CPLUS_ERROR(logger(), "Failed to create new clid");
            return false;
        }
        configureClid(object, type);
    }
    if (object->configGeneration == static_cast<int64_t>(m_configGeneration.load())) {
        if (object->connectionStatus != m_connectionStatus)
            updateRuvelaForObject(object, type, m_connectionStatus);
    } else {
        LOG4CPLUS_DEBUG(logger(), "Configuration has changed, reconfigure clid " << object->clid);
        configureClid(object, type);
    }
    LOG4CPLUS_TRACE(logger(), "EXIT(1): activateObject " << object << "," << type << " ");
    return true;
}

bool QIVPool::createClid(QivapiObject* object)
{
    const uint32_t result = Qivapi_InitializeAntiMalwareSystem(m_kernelPath.c_str(), 1, &object->clid);
    if (result != 0) {
        object->clid = nullptr;
        LOG4CPLUS_ERROR(logger(), "Failed to create new instance of the anti-malware system with error code: " << result);
        return false;
    }
    LOG4CPLUS_DEBUG(logger(), "QivAPI Instance created, clid = " << object->clid);
    return true;
}

uint32_t QIVPool::configureClid(QivapiObject* object, QIVType type)
{
    const Profile profile = getProfileFromQIVTYPE(type);
    const auto depth = static_cast<uint32_t>(
        m_configuration.getUInt64(profile, "engine.fs.analyze.archive.max.depth.level", false));
    const bool archives = m_configuration.getBool(profile, "engine.fs.analyze.archive.content.enable", false);
    const bool heuristics = m_configuration.getBool(profile, "engine.fs.heuristics.enable", false);
    const bool vd = m_configuration.getBool(Profile::PROFILE_DEFAULT, "module.vd.enable", false);

    struct Step {
        uint32_t option;
        uint32_t value;
        const char* error;
    };
    const Step steps[] = {
        {QIVAPI_ANTIMALWARE_OPT_PRE_SCANNING_CALLBACK, 1, "Failed to enable prescanning callback with error code: "},
        {QIVAPI_ANTIMALWARE_OPT_DISINFECT, 0, "Failed to disable automatic disinfection with error code: "},
        {QIVAPI_ANTIMALWARE_OPT_ANALYZE_CMPBOOM, 0, "Failed to disable cmpboom with error code: "},
        {QIVAPI_ANTIMALWARE_OPT_LEVEL_PACKED, depth, "Failed to set archive max depth level with error code: "},
        {QIVAPI_ANTIMALWARE_OPT_ANALYZE_PACKED, archives, "Failed to set archive scanning option with error code: "},
        {QIVAPI_ANTIMALWARE_OPT_ANALYZE_HEURISTIC, heuristics, "Failed to enable heuristic scanning with error code: "},
        {QIVAPI_ANTIMALWARE_OPT_NOTIFY_ALL, vd, "Failed to enable callback for all sample types with error code: "},
        {QIVAPI_ANTIMALWARE_OPT_SHOW_GOODWARE, vd, "Failed to enable showing goodware with error code: "},
    };
    uint32_t result = 0;
    for (const Step& step : steps) {
        result = Qivapi_SetConfigAnalysis(object->clid, QIVAPI_ANTIMALWARE_FUNCTIONALITY, step.option, step.value);
        if (result != 0)
            LOG4CPLUS_ERROR(logger(), step.error << result);
    }
    object->analyzePacked = archives;
    LOG4CPLUS_DEBUG(logger(), "Engine object " << object->clid << " of type " << type << " configured: LEVEL_PACKED="
                                               << depth << " ANALYZE_PACKED=" << archives << " ANALYZE_HEURISTIC="
                                               << heuristics << " NOTIFY_ALL=" << vd << " SHOW_GOODWARE=" << vd);
    result = updateRuvelaForObject(object, type, m_connectionStatus);
    object->configGeneration = static_cast<int64_t>(m_configGeneration.load());
    object->sessionID = m_sessionID;
    return result;
}

uint32_t QIVPool::updateRuvelaForObject(QivapiObject* object, QIVType type, int32_t status)
{
    const bool value = m_configuration.getBool(getProfileFromQIVTYPE(type), "engine.tech.ruvela.enable", false)
        && status == AutoDiagnostics::CONNECTED;
    const uint32_t result =
        Qivapi_SetConfigAnalysis(object->clid, QIVAPI_ANTIMALWARE_FUNCTIONALITY, QIVAPI_ANTIMALWARE_OPT_USE_CLOUD, value);
    if (result == 0) {
        object->connectionStatus = status;
        object->cloudEnabled = value;
    } else {
        LOG4CPLUS_ERROR(logger(), "Failed to SetConfigAnalysis option for ruvela : rv=" << result);
    }
    return result;
}

bool QIVPool::setQIVProxy()
{
    return sendEngineProxySettings(m_configuration, logger(), "qivapi");
}

void QIVPool::onConfigChanged(const void*, const std::string& key)
{
    if (!m_initialized)
        return;
    for (const char* analysisKey : AnalysisKeys) {
        if (key == analysisKey) {
            LOG4CPLUS_INFO(logger(), "Qivapi Configuration has changed. Invalidating Objects.");
            ++m_configGeneration;
            return;
        }
    }
    if (key == "logger.level")
        setEngineLogLevel();
    else if (key == "logger.qivapi.maxfilesize.kb")
        Qivapi_SetConfigDebug(QIVAPI_DEBUG_LOGFILE_MAXSIZE,
                              numberArg(m_configuration.getUInt64(Profile::PROFILE_DEFAULT, key, false)));
    else if (key == "proxy.transaction.id")
        setQIVProxy();
}

void QIVPool::onConnectionStatusChanged(const void*, AutoDiagnostics::CONNECTION_STATUS& status)
{
    m_connectionStatus = status;
}

} // namespace Tivor::QIVAPI
