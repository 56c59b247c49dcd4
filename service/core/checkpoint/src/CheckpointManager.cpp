/*
 * Counts runs that ended inside a risky operation by keeping packed records in memory and
 * mirroring them into the configuration. Stored records are loaded once at start as strikes and
 * stay in the same list as the records pushed later, so each saved copy carries the old strikes
 * along with whatever is open now. A change is made under _mutex and queued as a full copy under
 * _saveMutex, taken in that order; a background thread then writes the newest copy without holding
 * either lock. Handles must be made after initialize, because they read the enabled flag at
 * construction.
 */
#include "Tivor/Checkpoint/CheckpointManager.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/IConfigurationManager.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/thread/threads.h>

#include <map>

namespace Tivor {

namespace {

using Configuration::IConfigurationManager;
constexpr auto DefaultProfile = IConfigurationManager::PROFILE_DEFAULT;

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("checkpoint_manager");
}

// These three helpers undo makeRecord: 8590000129 splits into target 1, type 1 and id 2.
uint16_t targetOf(Poco::UInt64 record)
{
    return static_cast<uint16_t>(record & 0xFFFF);
}
uint16_t typeOf(Poco::UInt64 record)
{
    return static_cast<uint16_t>((record >> 16) & 0xFFFF);
}
uint32_t idOf(Poco::UInt64 record)
{
    return static_cast<uint32_t>(record >> 32);
}

} // namespace

// The fields are widened before shifting, since shifting a 32-bit value by 32 is undefined. Id 2,
// type 1, target 1 gives 2 * 4294967296 + 65536 + 1 = 8590000129.
uint64_t CheckpointManager::makeRecord(uint32_t id, uint16_t type, uint16_t target)
{
    return (uint64_t(id) << 32) | (uint64_t(type) << 16) | target;
}

const char* CheckpointManager::targetName(int32_t target)
{
    return target == TARGET_URL_SDK ? "SolvarSDK" : "";
}

// The thread starts in the body, when the mutex, queue and flags it uses are already constructed.
CheckpointManager::CheckpointManager(Configuration::IConfigurationManager& configuration)
    : _configuration(configuration)
{
    _writer = std::thread([this] { writerMain(); });
}

CheckpointManager::~CheckpointManager()
{
    {
        // Setting the flag under the mutex keeps the writer from missing it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(_saveMutex);
        _stopWriter = true;
    }
    _saveChanged.notify_all();
    // The writer drains the queue before it leaves, so a list queued before destruction is still
    // written. Destroying a joinable std::thread would end the process.
    _writer.join();
}

void CheckpointManager::initialize()
{
    const auto stored = _configuration.getUInt64List(DefaultProfile, Configuration::diagnostic_checkpoint_storage, false);
    const Poco::UInt64 limit = _configuration.getUInt64(DefaultProfile, Configuration::diagnostic_safemode_limit, false);
    const bool urlSdkActive = _configuration.getBool(DefaultProfile, Configuration::interception_network_enable, false);

    std::lock_guard<std::mutex> lock(_mutex);
    _records.clear();
    _safeMode = false;
    // isEnabled reads this flag without the mutex, so it stays false until the list is rebuilt.
    _enabled = false;

    std::vector<Poco::UInt64> strikes;
    // Several open records for one target come from nested or parallel operations of a single run,
    // so they count as one death: open 5 and open 6 become one strike with id 5, because emplace
    // keeps the first.
    std::map<uint16_t, Poco::UInt64> openRecords; // first stored open record per target
    for (const Poco::UInt64 record : stored) {
        const uint16_t target = targetOf(record);
        const uint16_t type = typeOf(record);
        if (target != TARGET_URL_SDK) {
            LOG4CPLUS_ERROR(logger(), "Unreachable code: isActiveFeature at " << target);
            continue;
        }
        // Skipped records do not enter _records, so they count for nothing in this run and the
        // next save drops them from storage.
        if (!urlSdkActive) {
            LOG4CPLUS_WARN(logger(), "Ignoring a record(" << type << ") for the module(" << targetName(target)
                                                          << ") because the feature is disabled");
            continue;
        }
        if (type == RECORD_STRIKE)
            strikes.push_back(record);
        else if (type == RECORD_OPEN)
            openRecords.emplace(target, record);
        else
            LOG4CPLUS_ERROR(logger(), "Unreachable code. Record type:" << type);
    }
    for (const auto& [target, record] : openRecords)
        strikes.push_back(makeRecord(idOf(record), RECORD_STRIKE, target));
    // Nothing is saved here. The stored list keeps its old form until the first push, pop or
    // graceful stop.
    _records = strikes;

    if (!_records.empty()) {
        Poco::UInt64 urlSdkStrikes = 0;
        for (const Poco::UInt64 record : _records)
            urlSdkStrikes += targetOf(record) == TARGET_URL_SDK ? 1 : 0;
        LOG4CPLUS_WARN(logger(), "Found crash. limit:(" << limit << ") " << targetName(TARGET_URL_SDK) << ":("
                                                        << urlSdkStrikes << ")");
        // With limit 3, two strikes and one open record make 3 and start safe mode. A limit of 0
        // starts it on the first strike, but an empty list does not reach this test.
        if (urlSdkStrikes >= limit) {
            LOG4CPLUS_ERROR(logger(), "Launching safe mode");
            _configuration.setBool(DefaultProfile, Configuration::diagnostic_safemode_status, true, false, false);
            _safeMode = true;
        }
    } else {
        // The stored status is reset only when no strike was found. Strikes below the limit leave
        // it as the configuration had it.
        _configuration.setBool(DefaultProfile, Configuration::diagnostic_safemode_status, false, false, false);
    }
    _enabled = true;
}

void CheckpointManager::deinitialize()
{
    // In safe mode the stored list is left alone, so the next start counts the same strikes again.
    if (!_safeMode) {
        // Through the writer, after every list queued before it, so no late save restores
        // an older list.
        queueSave({});
        waitForSaves();
        _configuration.setBool(DefaultProfile, Configuration::diagnostic_safemode_status, false, false, false);
    } else {
        waitForSaves();
    }
    std::lock_guard<std::mutex> lock(_mutex);
    for (const Poco::UInt64 record : _records) {
        // Strikes are expected to remain at this point; an open record means a push without its
        // pop.
        if (typeOf(record) == RECORD_OPEN) {
            LOG4CPLUS_ERROR(logger(), "Found incorrect pair of push/pop operations,record.id:(" << idOf(record) << ") target:("
                                                                                              << targetName(targetOf(record)) << ")");
        }
    }
    _records.clear();
    _enabled = false;
}

bool CheckpointManager::hasStrike(CheckpointTarget target)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The limit is read on each call, so a changed setting takes effect without another
    // initialize.
    const Poco::UInt64 limit = _configuration.getUInt64(DefaultProfile, Configuration::diagnostic_safemode_limit, false);
    // No strike is the answer of every sound start, not an error.
    if (_records.empty()) {
        LOG4CPLUS_INFO(logger(), "CheckpointManager doesn't have strike");
        return false;
    }
    Poco::UInt64 total = 0;
    std::map<uint16_t, Poco::UInt64> perTarget;
    for (const Poco::UInt64 record : _records) {
        if (typeOf(record) == RECORD_STRIKE) {
            ++total;
            ++perTarget[targetOf(record)];
        }
    }
    // When this test fails for TARGET_ANY, the limit is above zero, so the count of 0 used below
    // cannot reach it.
    if (target == TARGET_ANY && total >= limit) {
        LOG4CPLUS_ERROR(logger(), "CheckpointManager has strike for any target");
        return true;
    }
    const Poco::UInt64 count = target == TARGET_ANY ? 0 : perTarget[static_cast<uint16_t>(target)];
    if (count >= limit) {
        LOG4CPLUS_ERROR(logger(), "CheckpointManager has strike limit:(" << limit << ") " << targetName(target) << ":(" << count << ")");
        return true;
    }
    LOG4CPLUS_INFO(logger(), "CheckpointManager doesn't have strike");
    return false;
}

uint32_t CheckpointManager::push(CheckpointTarget target)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Ids begin at 1 in each manager and may equal the id of a loaded strike; the type bits keep
    // the two records distinct.
    const uint32_t id = ++_sequence;
    _records.push_back(makeRecord(id, RECORD_OPEN, static_cast<uint16_t>(target)));
    // Queued while _mutex is still held, so lists enter the queue in the order the changes were
    // made.
    queueSave(_records);
    return id;
}

// Finds the record by its full value, searching from the newest, so nested operations may end in
// any order. An unknown id or a second pop changes nothing and queues no save.
void CheckpointManager::pop(CheckpointTarget target, uint32_t id)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const Poco::UInt64 wanted = makeRecord(id, RECORD_OPEN, static_cast<uint16_t>(target));
    for (auto it = _records.rbegin(); it != _records.rend(); ++it) {
        if (*it == wanted) {
            // A reverse iterator's base lies one element past the one it refers to, hence the step
            // before converting. For {A, B} with it at B, next(it).base() refers to B.
            _records.erase(std::next(it).base());
            queueSave(_records);
            return;
        }
    }
}

bool CheckpointManager::isEnabled() const
{
    return _enabled;
}

void CheckpointManager::saveRecords(const std::vector<Poco::UInt64>& records)
{
    _configuration.setUInt64List(DefaultProfile, Configuration::diagnostic_checkpoint_storage, records, false, false);
}

void CheckpointManager::queueSave(std::vector<Poco::UInt64> records)
{
    {
        std::lock_guard<std::mutex> lock(_saveMutex);
        _saveQueue.push_back(std::move(records));
    }
    _saveChanged.notify_all();
}

void CheckpointManager::waitForSaves()
{
    std::unique_lock<std::mutex> lock(_saveMutex);
    // An empty queue is not enough: the writer clears it before writing, so _writing covers the
    // list in its hands.
    _saveChanged.wait(lock, [this] { return _saveQueue.empty() && !_writing; });
}

void CheckpointManager::writerMain()
{
    std::unique_lock<std::mutex> lock(_saveMutex);
    for (;;) {
        // Stopping wakes the writer but does not end it while lists are queued; the loop ends on
        // an empty queue.
        _saveChanged.wait(lock, [this] { return _stopWriter || !_saveQueue.empty(); });
        if (_saveQueue.empty())
            break; // stopping with nothing left
        // Only the newest list matters; older ones still waiting are superseded by it.
        std::vector<Poco::UInt64> records = std::move(_saveQueue.back());
        _saveQueue.clear();
        _writing = true;
        // Released during the write so that push and pop, which need this mutex to queue, do not
        // wait for the configuration.
        lock.unlock();
        saveRecords(records);
        lock.lock();
        _writing = false;
        // Wakes waitForSaves, which shares this condition variable with the writer.
        _saveChanged.notify_all();
    }
    // Frees the data log4cplus keeps for this thread.
    log4cplus::threadCleanup();
}

// The flag is copied once, so a push and its pop take the same branch even if the manager is
// enabled or disabled between them.
Checkpoint::Checkpoint(CheckpointTarget target, CheckpointManager& manager)
    : _manager(manager)
    , _enabled(manager.isEnabled())
    , _target(target)
{
}

uint32_t Checkpoint::push()
{
    // 0 stands for no record, as the manager's ids start at 1.
    return _enabled ? _manager.push(_target) : 0;
}

void Checkpoint::pop(uint32_t id)
{
    if (_enabled)
        _manager.pop(_target, id);
}

// _id is declared before _checkpoint and so is initialized first; the push therefore goes through
// the parameter, not the member.
ScopedCheckpoint::ScopedCheckpoint(Checkpoint& checkpoint)
    : _id(checkpoint.push())
    , _checkpoint(checkpoint)
{
}

ScopedCheckpoint::~ScopedCheckpoint()
{
    try {
        _checkpoint.pop(_id);
    } catch (...) {
        // A destructor never throws; the record stays open and counts at the next start.
    }
}

} // namespace Tivor
