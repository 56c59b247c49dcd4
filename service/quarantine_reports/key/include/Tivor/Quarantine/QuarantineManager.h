#pragma once

#include <Poco/DateTime.h>
#include <Poco/Mutex.h>
#include <Poco/RWLock.h>
#include <Poco/SingletonHolder.h>
#include <Poco/Timer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct sqlite3;

namespace Tivor {

class Sample;
class SecretStore;
class Storage;

namespace Configuration {
class ConfigurationManager;
}
namespace UpdateManager {
class UpdateManager;
}

// The key of a quarantine item: the file's content (size, CRC-32 of its head, MD5) and the
// path it was taken from.
struct QuarantinedInfoDiscard {
    QuarantinedInfoDiscard() = default;
    QuarantinedInfoDiscard(int32_t flags_, uint64_t size_, uint32_t crc32_, std::string md5_,
                           std::string originalPath_)
        : flags(flags_), size(size_), crc32(crc32_), md5(std::move(md5_)), originalPath(std::move(originalPath_))
    {
    }

    // The exclusion set's order: size, CRC-32, MD5, then path.
    bool operator<(const QuarantinedInfoDiscard& other) const;
    // Same content; flags and path play no part.
    bool sameContent(const QuarantinedInfoDiscard& other) const
    {
        return size == other.size && crc32 == other.crc32 && md5 == other.md5;
    }

    int32_t flags = 0;
    uint64_t size = 0;
    uint32_t crc32 = 0;
    std::string md5;
    std::string originalPath;
};

// One item row of the quarantine.
struct QuarantinedInfoItem {
    int64_t id = 0;
    std::string fileName;
    Poco::DateTime entryDate;
    Poco::DateTime lastClassificationDate;
    std::string malwareType;
    std::string malwareSubType;
    std::string malwareId;
    std::string detectionId;
    std::string recommendedAction;
    std::string storage;
    QuarantinedInfoDiscard discard;
    bool excluded = false;
    // "uid:gid:mode" in decimal; empty when unknown.
    std::string fileAttributes;
};

// What the automatic work of a quarantine runs on. The process's manager follows the process's
// configuration and update event on the wall clock; a test hands in its own.
struct QuarantineAutomaticWork {
    // Between two runs of the timer; the first run is at once.
    long periodMs = 43'200'000;
    // The present the cut-offs of the runs count back from; empty: the wall clock.
    std::function<Poco::DateTime()> now;
    // Whose changes it follows, from initialize to deinitialize; none: none.
    Configuration::ConfigurationManager* configuration = nullptr;
    UpdateManager::UpdateManager* updates = nullptr;
};

// What setExclusions does with the list.
enum QOperationEnum { QOP_CLEAR = 1, QOP_REPLACE = 2, QOP_ADD = 3 };

// The quarantine: detected files moved into encrypted archives under <data>/quarantine,
// described by the rows of <data>/etc/quarantine_metadata.db; restored again, put back,
// deleted, and kept out of processing by an exclusion list.
class QuarantineManager {
public:
    // The service's quarantine over the process's data folder, secrets, storage and settings;
    // the service's composition root builds it.
    static QuarantineManager& instance();

    // A manager over another data folder and secrets, for tests and tools; the objects must
    // outlive it. The day counts of the automatic work come from dayCount (key → days).
    QuarantineManager(std::string dataFolder, SecretStore& secrets, Storage& storage,
                      std::function<uint64_t(const std::string&)> dayCount, QuarantineAutomaticWork work = {});
    ~QuarantineManager();
    QuarantineManager(const QuarantineManager&) = delete;
    QuarantineManager& operator=(const QuarantineManager&) = delete;

    bool initialize();
    void deinitialize();
    // What re-analyses quarantined items after a signature update, given their
    // "quarantine://" paths; set by the wiring before initialize (none: no re-analysis).
    void setRescanner(std::function<void(const std::vector<std::string>& paths)> rescanner);

    // Whether a member of the exclusion list has the content of the file at path (or, when
    // the file is gone, carries that exact path). opened: a descriptor of the very file that
    // is decided about, whose bytes are then compared; -1 opens what path names, once.
    bool isExcluded(const std::string& path, int opened = -1);
    // Exact membership of the key, path included.
    bool isExcluded(const QuarantinedInfoDiscard& discard);
    // Quarantines the sample's file; backup keeps the original and posts no event; exclude
    // records the file as excluded without archiving it.
    bool add(Sample* sample, bool exclude, bool backup);
    bool restoreSample(Sample* sample);
    bool getInfo(const std::string& originalPath, QuarantinedInfoItem& item);
    bool getInfo(const QuarantinedInfoDiscard& discard, QuarantinedInfoItem& item);
    // The unpacked item in a new array (array delete) and its size; 0 when there is none.
    size_t getItemAsBuffer(const std::string& originalPath, char*& buffer);

    // Filter 0 all rows, bit 1 excluded, bit 2 not excluded.
    bool getItems(uint32_t filter, std::vector<QuarantinedInfoItem>& items);
    bool getItemsCount(uint32_t filter, int& count);

    bool restore(const std::string& originalPath, bool byUser);
    bool restore(const QuarantinedInfoDiscard& discard, bool byUser);
    bool unRestore(const std::string& originalPath);
    bool unRestore(const QuarantinedInfoDiscard& discard);
    bool remove(const std::string& originalPath, bool byUser);
    bool remove(const QuarantinedInfoDiscard& discard, bool byUser);

    bool setExclusions(const std::vector<QuarantinedInfoDiscard>& discards, QOperationEnum operation);

    // The automatic work: deletes old malware, restores old suspicious items.
    void autoDelete();
    void restoreItems();

    // <quarantine>/<name>_<md5 of the path>.zip, the name cut to fit one path component.
    std::string generateZipPath(const std::string& originalPath) const;
    // The original path when its folder is there, else the lost-and-found folder.
    std::string getRestoreDst(const std::string& originalPath) const;

    // The pure helpers below live in hx_quarantine_key, which the engine technologies link
    // without the store.

    // The key as the opaque text events carry: the QuarantineItemDiscardInfo message with
    // all four fields, in Base64 with a CR LF after each run of 72 characters.
    static std::string encodeDiscardInfo(const QuarantinedInfoDiscard& discard);
    // CRC-32 of the first bytes of the file, at most limit; 0 when it cannot be opened.
    static uint32_t crc32(const std::string& path, size_t limit);
    // The same of the file of a descriptor, read from its start whatever its offset.
    static uint32_t crc32(int fd, size_t limit);
    // 3, 1, 2 or 0 from the decimal texts of a detection.
    static unsigned classifyDetection(const std::string& malwareType, const std::string& malwareSubtype,
                                      const std::string& detectionId, const std::string& recommendedAction);

    // Test hooks, honoured only in builds with HX_TEST_HOOKS: called with the path once the
    // archive is written, before the row is and the original goes; makes the next archive
    // write fail.
    std::function<void(const std::string&)> afterDigestsHook;
    std::atomic<bool> failNextArchiveWrite{false};
    // Makes the next replacement of a path's rows fail after the old rows went.
    std::atomic<bool> failNextRowReplace{false};

private:
    friend class QuarantineManagerPeer;

    struct OpenedFile;

    // Statements (QuarantineStatements.cpp).
    bool selectItems(const std::string& sql, const std::vector<std::string>& textBinds,
                     std::vector<QuarantinedInfoItem>& items);
    bool addMetadataToDb(const QuarantinedInfoItem& item);
    bool excludeItemRow(const std::string& originalPath, int excluded);
    bool deleteRowsByPath(const std::string& originalPath);
    // The path's rows replaced by the one item in one transaction: on failure the old rows
    // stay. The key is part of the primary key, so a changed key is a new row.
    bool replaceRowsByPath(const std::string& originalPath, const QuarantinedInfoItem& item);
    bool deleteRowsByKey(const QuarantinedInfoDiscard& discard);
    bool getExclusions(std::vector<QuarantinedInfoDiscard>& discards);
    bool saveToDB(const std::vector<QuarantinedInfoDiscard>& discards);
    bool clearMetadata(const std::string& sql);
    // Every item row in the log at INFO, right after the database is opened.
    void dump();
    bool getKeyItems(const QuarantinedInfoDiscard& discard, std::vector<QuarantinedInfoItem>& items);

    bool excludeItem(const std::string& originalPath, int excluded);
    bool initializeExcludeList();
    void addToExcludeSet(const QuarantinedInfoDiscard& discard);
    bool removeItemFromExcludeList(const std::string& originalPath);
    bool removeItemFromExcludeList(const QuarantinedInfoDiscard& discard);
    void excludeElements(const std::vector<QuarantinedInfoDiscard>& discards);

    // Opens the file without following a link and reads it with its digests; false with the
    // reason logged when it cannot be quarantined.
    // With an identity to expect, changed tells that the name no longer leads to that file.
    bool readForQuarantine(OpenedFile& file, uint32_t& crc, std::string& hash, bool& changed);
    // Archives the opened file (content already read), then records its row (when given),
    // then, unless backup, removes the original when it is still the same file. Takes back
    // the archive when the row or the removal fails.
    bool archiveAndRemove(OpenedFile& file, bool backup, const std::string& previousArchive,
                          const std::function<bool()>& recordRow = {});
    // The archive as it was before: none, or the earlier one's bytes.
    void takeBackArchive(const std::string& archive, const std::string& previousArchive);
    bool writeArchive(const std::string& entryName, const std::string& content, int64_t mtime,
                      const std::string& archivePath);
    bool readArchive(const std::string& originalPath, std::string& content);
    bool restoreTo(const std::string& originalPath, const QuarantinedInfoItem& item);
    bool doUnRestore(const std::string& originalPath, const QuarantinedInfoItem& item);
    bool removeItem(const std::string& originalPath, const std::vector<QuarantinedInfoItem>& rows, bool restored,
                    bool deleted, bool byUser, const QuarantinedInfoItem& item);
    void postQuarantineEvent(int reason, const QuarantinedInfoItem& item);
    // "file changed before quarantine": the detected file was not quarantined, nothing changed.
    void postRefusalEvent(const std::string& path, const Sample& sample);
    void onTimer(Poco::Timer& timer);
    void onConfigChanged(const void* sender, const std::string& key);
    void scheduleAutoValidation();
    void stopAutoValidation();
    static std::vector<QuarantinedInfoDiscard> filterIncompleteDiscards(const std::vector<QuarantinedInfoDiscard>& discards);
    void onSignatureUpdated(const void* sender, bool& updated);
    std::function<void(const std::vector<std::string>& paths)> _rescanner;
    std::string cutOff(const std::string& daysKey, const char* line);
    void readRemoveOriginals();
    std::pair<std::string, std::string> cipherSecrets();

    std::string _dataFolder;
    SecretStore& _secrets;
    Storage& _storage;
    std::function<uint64_t(const std::string&)> _dayCount;
    QuarantineAutomaticWork _work;
    std::string _quarantineFolder;
    std::string _lostAndFound;

    sqlite3* _db = nullptr;
    std::atomic<bool> _removeOriginals{true};
    bool _autoStarted = false;
    // The process's manager follows the process's configuration and update event.
    bool _subscribed = false;
    Poco::Timer _timer{0, 43'200'000};

    Poco::FastMutex _autoMutex;
    Poco::FastMutex _restoreMutex;
    Poco::RWLock _excludeLock;
    std::set<QuarantinedInfoDiscard> _excluded;
};

} // namespace Tivor
