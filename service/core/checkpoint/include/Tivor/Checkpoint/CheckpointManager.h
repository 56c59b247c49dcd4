#pragma once

#include <Poco/Types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Tivor {

namespace Configuration {
class IConfigurationManager;
}

// What a checkpoint guards. 0 only asks hasStrike about every target at once.
enum CheckpointTarget : int32_t {
    TARGET_ANY = 0,
    TARGET_URL_SDK = 1,
};

// Notices that the service keeps dying inside one risky operation and, after enough deaths in
// a row, puts the service into safe mode for that operation.
//
// A record is pushed before the operation and popped after it; every change of the list is
// saved into the configuration ("diagnostic.checkpoint.storage"). A record still open at the
// next start means the last run died inside the operation: it becomes a strike. Strikes add
// up over consecutive runs; "diagnostic.safemode.limit" strikes start safe mode; a graceful
// stop outside safe mode clears them.
class CheckpointManager {
public:
    // Record layout: bits 0-15 target, 16-31 type, 32-63 sequence id.
    enum RecordType : uint16_t {
        RECORD_OPEN = 0,
        RECORD_STRIKE = 1,
    };
    static uint64_t makeRecord(uint32_t id, uint16_t type, uint16_t target);

    // The service's manager, over the process's configuration; built by the service's wiring.
    static CheckpointManager& instance();

    // A manager over the given configuration, which must outlive it.
    explicit CheckpointManager(Configuration::IConfigurationManager& configuration);
    ~CheckpointManager();
    CheckpointManager(const CheckpointManager&) = delete;
    CheckpointManager& operator=(const CheckpointManager&) = delete;

    // Turns the stored records into this run's strikes and decides safe mode.
    void initialize();
    // Clears the stored list and the safe-mode status unless in safe mode; reports records
    // that were pushed and never popped.
    void deinitialize();

    bool hasStrike(CheckpointTarget target);
    // Returns the new record's sequence id.
    uint32_t push(CheckpointTarget target);
    void pop(CheckpointTarget target, uint32_t id);
    bool isEnabled() const;
    bool isSafeMode() const { return _safeMode; }

    // Writes one list into the configuration; the saving thread calls it for each change.
    void saveRecords(const std::vector<Poco::UInt64>& records);

    // Blocks until every change queued so far has been written.
    void waitForSaves();

    static const char* targetName(int32_t target);

private:
    void queueSave(std::vector<Poco::UInt64> records);
    void writerMain();

    Configuration::IConfigurationManager& _configuration;
    std::atomic<bool> _safeMode{false};
    std::atomic<bool> _enabled{false};
    std::mutex _mutex; // guards _records and _sequence
    std::vector<Poco::UInt64> _records;
    uint32_t _sequence = 0;

    // One writer, so lists land in the order they were made and the newest one wins.
    std::mutex _saveMutex;
    std::condition_variable _saveChanged;
    std::deque<std::vector<Poco::UInt64>> _saveQueue;
    bool _writing = false;
    bool _stopWriter = false;
    std::thread _writer;
};

// A handle on one target; it pushes only when the manager was enabled when it was made.
class Checkpoint {
public:
    Checkpoint(CheckpointTarget target, CheckpointManager& manager);

    uint32_t push();
    void pop(uint32_t id);
    bool enabled() const { return _enabled; }
    CheckpointTarget target() const { return _target; }

private:
    CheckpointManager& _manager;
    bool _enabled;
    CheckpointTarget _target;
};

// Pushes on construction, pops on destruction.
class ScopedCheckpoint {
public:
    explicit ScopedCheckpoint(Checkpoint& checkpoint);
    ~ScopedCheckpoint();
    ScopedCheckpoint(const ScopedCheckpoint&) = delete;
    ScopedCheckpoint& operator=(const ScopedCheckpoint&) = delete;

    uint32_t id() const { return _id; }

private:
    uint32_t _id;
    Checkpoint& _checkpoint;
};

} // namespace Tivor
