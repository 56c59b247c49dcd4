// The exclusion list (restored items and client-set entries, kept out of processing) and the
// automatic work: deletion of old malware, restoration of old suspicious items and the
// re-classification scan after a signature update.
//
// Lock order: automatic-work mutex, then the restore mutex, then the exclusion lock.

#include "QuarantineLog.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/QuarantineStore/DiscardInfoComparator.h"
#include "Tivor/Quarantine/QuarantineManager.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/UpdateManager/UpdateManager.h"

#include <Poco/Delegate.h>

namespace Tivor {

namespace {

const std::string DeleteDaysKey = "quarantine.automatic.delete.malware.days";
const std::string RestoreDaysKey = "quarantine.automatic.restoration.suspicious.days";
const std::string NoRemoveKey = "debug.noremove.malware";

} // namespace

bool QuarantineManager::isExcluded(const std::string& path, int opened)
{
    // Held to the end, file reads included: checks can run side by side, but a change to the list
    // waits for them.
    Poco::ScopedReadRWLock lock(_excludeLock);
    if (_excluded.empty())
        return false;
    // The bytes judged are those of the opened file: read again by the path, they could be
    // another file's, swapped in under the name between the two.
    DiscardInfoComparator file = opened >= 0 ? DiscardInfoComparator(opened, path) : DiscardInfoComparator(path);
    if (!file.valid()) {
        // Without content to compare, the original path decides; the set is not ordered by it,
        // hence the walk.
        for (const QuarantinedInfoDiscard& member : _excluded) {
            if (member.originalPath == path) {
                LOG4CPLUS_WARN(qLogger(), "Excluded " << logSafe(path) << " but file does not exist");
                return true;
            }
        }
        return false;
    }
    // The file is read only when a member of its size exists, and hashed only when one of
    // its CRC-32 does; each step is a lookup in the ordered set, not a walk.
    QuarantinedInfoDiscard probe;
    // The probe's other fields keep their defaults, so the lookup lands on the first member of
    // this size. With members (4096, CRC 5) and (4096, CRC 9), it finds the first; a file of CRC 9
    // then moves on to the second by the lookup below.
    probe.size = file.size();
    auto it = _excluded.lower_bound(probe);
    if (it != _excluded.end() && it->size == file.size()) {
        probe.crc32 = file.crc32();
        // Members of equal size and CRC-32 stand together and differ only in their MD5. The file
        // is hashed at the first compare, and later rounds use the cached digest.
        for (it = _excluded.lower_bound(probe); it != _excluded.end() && it->size == probe.size && it->crc32 == probe.crc32;
             ++it) {
            if (file.compare(*it) == 0) {
                LOG4CPLUS_DEBUG(qLogger(), "Excluded " << logSafe(path));
                return true;
            }
        }
    }
    LOG4CPLUS_TRACE(qLogger(), "Not excluded " << logSafe(path));
    return false;
}

bool QuarantineManager::isExcluded(const QuarantinedInfoDiscard& discard)
{
    Poco::ScopedReadRWLock lock(_excludeLock);
    if (_excluded.empty()) {
        LOG4CPLUS_DEBUG(qLogger(), "isExcluded excluded_q_list is empty");
        return false;
    }
    // The key is looked up as given; no file is opened, so the caller answers for its fields.
    if (_excluded.count(discard) != 0) {
        LOG4CPLUS_DEBUG(qLogger(), "Excluded ");
        return true;
    }
    LOG4CPLUS_TRACE(qLogger(), "Not excluded ");
    return false;
}

bool QuarantineManager::initializeExcludeList()
{
    std::vector<QuarantinedInfoItem> items;
    std::vector<QuarantinedInfoDiscard> entries;
    getItems(1, items);
    getExclusions(entries);
    LOG4CPLUS_DEBUG(qLogger(), "Initializing exclusion list " << items.size() << ", excluded discardInfo " << entries.size());
    // Taken only after both lists are read, so callers of isExcluded wait just for the refill of
    // the set.
    Poco::ScopedWriteRWLock lock(_excludeLock);
    _excluded.clear();
    for (const QuarantinedInfoItem& item : items)
        _excluded.insert(item.discard);
    _excluded.insert(entries.begin(), entries.end());
    // False means that the list is empty, not that loading failed.
    return !_excluded.empty();
}

void QuarantineManager::addToExcludeSet(const QuarantinedInfoDiscard& discard)
{
    Poco::ScopedWriteRWLock lock(_excludeLock);
    _excluded.insert(discard);
}

bool QuarantineManager::excludeItem(const std::string& originalPath, int excluded)
{
    LOG4CPLUS_DEBUG(qLogger(), "Excluding item from Quarantine " << logSafe(originalPath));
    // The stored row is changed first; when that fails, the set in memory stays as it was.
    if (!excludeItemRow(originalPath, excluded))
        return false;
    // Zero lifts the exclusion, and any other value goes on to add the item's key to the set.
    if (excluded == 0)
        return removeItemFromExcludeList(originalPath);
    // The set holds content keys, so the path must first be turned into the item's key through its
    // stored row.
    QuarantinedInfoItem item;
    if (!getInfo(originalPath, item))
        return false;
    addToExcludeSet(item.discard);
    return true;
}

bool QuarantineManager::removeItemFromExcludeList(const std::string& originalPath)
{
    // The key comes from the stored row, so this has to run while getInfo can still find the item.
    QuarantinedInfoItem item;
    if (!getInfo(originalPath, item)) {
        LOG4CPLUS_WARN(qLogger(), "Can't get info by path " << logSafe(originalPath));
        return false;
    }
    return removeItemFromExcludeList(item.discard);
}

bool QuarantineManager::removeItemFromExcludeList(const QuarantinedInfoDiscard& discard)
{
    Poco::ScopedWriteRWLock lock(_excludeLock);
    if (_excluded.erase(discard) == 0) {
        LOG4CPLUS_WARN(qLogger(), "Trying to remove non existent item by path " << logSafe(discard.originalPath)
                                                                                << " from exclude list");
        return false;
    }
    return true;
}

std::vector<QuarantinedInfoDiscard>
QuarantineManager::filterIncompleteDiscards(const std::vector<QuarantinedInfoDiscard>& discards)
{
    std::vector<QuarantinedInfoDiscard> kept;
    for (const QuarantinedInfoDiscard& discard : discards) {
        // Only flags of exactly 7, all three low bits set, pass; a key with flags 3 is skipped
        // with a warning and the rest are still taken.
        if (discard.flags == 7)
            kept.push_back(discard);
        else
            LOG4CPLUS_WARN(qLogger(), "Skip incomplete discardInfo");
    }
    return kept;
}

void QuarantineManager::excludeElements(const std::vector<QuarantinedInfoDiscard>& discards)
{
    std::vector<QuarantinedInfoItem> items;
    getItems(0, items);
    for (const QuarantinedInfoItem& item : items) {
        for (const QuarantinedInfoDiscard& discard : discards) {
            // Matched by content, so an item counts whatever path it was taken from.
            if (!item.discard.sameContent(discard))
                continue;
            LOG4CPLUS_DEBUG(qLogger(), "Restoring file from quarantine by ExcludeList " << logSafe(item.discard.originalPath));
            // Restored before it is removed, since the restore needs the item still in quarantine.
            restore(item.discard.originalPath, false);
            remove(item.discard.originalPath, false);
            // One matching key is enough; a second with the same content would act on an item
            // already dealt with.
            break;
        }
    }
}

// QOP_CLEAR runs the first block, QOP_ADD the second and QOP_REPLACE both, old entries going
// before new ones come in. Each block takes the exclusion lock for itself and lets it go again, so
// a check made during a replace can meet an empty list.
bool QuarantineManager::setExclusions(const std::vector<QuarantinedInfoDiscard>& discards, QOperationEnum operation)
{
    LOG4CPLUS_DEBUG(qLogger(), "Excluding items from Quarantine");
    if (operation == QOP_CLEAR || operation == QOP_REPLACE) {
        LOG4CPLUS_INFO(qLogger(), "Clear previous exclude list elements from DB");
        // Only rows without a file name go here; those that carry one are not touched by this
        // statement.
        clearMetadata("DELETE FROM quarantined_info WHERE fileName IS NULL;");
        LOG4CPLUS_INFO(qLogger(), "Clear exclude list elements");
        Poco::ScopedWriteRWLock lock(_excludeLock);
        _excluded.clear();
    }
    if (operation == QOP_REPLACE || operation == QOP_ADD) {
        const std::vector<QuarantinedInfoDiscard> kept = filterIncompleteDiscards(discards);
        // Nothing usable came in, so the call ends before the excluded rows are deleted below.
        // With QOP_REPLACE the old list is already cleared by now.
        if (kept.empty()) {
            LOG4CPLUS_INFO(qLogger(), "Received empty discard list");
            return true;
        }
        // Called without the exclusion lock, because restoring belongs under the restore mutex,
        // which comes before that lock in the order.
        excludeElements(kept);
        {
            Poco::ScopedWriteRWLock lock(_excludeLock);
            _excluded.insert(kept.begin(), kept.end());
        }
        saveToDB(kept);
    }
    LOG4CPLUS_INFO(qLogger(), "Clear already excluded items");
    clearMetadata("DELETE FROM quarantined_info WHERE excluded = 1;");
    return true;
}

void QuarantineManager::scheduleAutoValidation()
{
    LOG4CPLUS_INFO(qLogger(), "Starting Auto-Validation");
    Poco::FastMutex::ScopedLock lock(_autoMutex);
    // A second call while the timer is running changes nothing.
    if (_autoStarted)
        return;
    // Kept apart from _autoStarted so that each delegate is added once; one added twice would be
    // called twice for each event.
    if (!_subscribed) {
        // Read once here, because the event reports only later changes of the setting.
        readRemoveOriginals();
        if (_work.configuration != nullptr)
            _work.configuration->configChanged += Poco::delegate(this, &QuarantineManager::onConfigChanged);
        if (_work.updates != nullptr)
            *_work.updates += Poco::delegate(this, &QuarantineManager::onSignatureUpdated);
        _subscribed = true;
    }
    _timer.start(Poco::TimerCallback<QuarantineManager>(*this, &QuarantineManager::onTimer));
    _autoStarted = true;
}

void QuarantineManager::stopAutoValidation()
{
    LOG4CPLUS_INFO(qLogger(), "Stopping Auto-Validation");
    {
        Poco::FastMutex::ScopedLock lock(_autoMutex);
        // Either event source may be null, so the same checks as on subscribing decide what is
        // taken back.
        if (_subscribed) {
            if (_work.configuration != nullptr)
                _work.configuration->configChanged -= Poco::delegate(this, &QuarantineManager::onConfigChanged);
            if (_work.updates != nullptr)
                *_work.updates -= Poco::delegate(this, &QuarantineManager::onSignatureUpdated);
            _subscribed = false;
        }
        // With no timer started, only the subscriptions had to go, and a repeated stop ends here.
        if (!_autoStarted)
            return;
        // Cleared under the mutex, so of two callers stopping at once only one goes on to stop the
        // timer.
        _autoStarted = false;
    }
    // Outside the mutex: a timer run waiting for it must be able to finish.
    _timer.stop();
}

void QuarantineManager::onTimer(Poco::Timer& /*timer*/)
{
    // Each of the two takes _autoMutex itself. Poco's FastMutex is not recursive, so neither may
    // be called with it held.
    autoDelete();
    restoreItems();
}

// A changed number of days is applied at once instead of at the next timer run; keys other than
// these three are ignored.
void QuarantineManager::onConfigChanged(const void* /*sender*/, const std::string& key)
{
    if (key == RestoreDaysKey) {
        restoreItems();
    } else if (key == DeleteDaysKey) {
        autoDelete();
    } else if (key == NoRemoveKey) {
        readRemoveOriginals();
    }
}

void QuarantineManager::readRemoveOriginals()
{
    if (_work.configuration == nullptr)
        return;
    try {
        // The setting is the negative of the member: true turns removal of originals off, and a
        // missing key counts as false and leaves it on. If reading throws, the former value stays.
        _removeOriginals =
            !_work.configuration->getBool(Configuration::IConfigurationManager::PROFILE_DEFAULT, NoRemoveKey, false);
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_WARN(qLogger(), "Cannot read " << NoRemoveKey << ": " << e.displayText());
    }
}

void QuarantineManager::autoDelete()
{
    Poco::FastMutex::ScopedLock lock(_autoMutex);
    LOG4CPLUS_INFO(qLogger(), "AUTO-DELETING");
    std::vector<QuarantinedInfoItem> items;
    const std::string cut = cutOff(DeleteDaysKey, "Deleting  Date ");
    LOG4CPLUS_DEBUG(qLogger(), "get list of quarantined items");
    if (!selectItems("SELECT rowid, * FROM quarantined_info WHERE excluded=0 AND entryDate < ?;", {cut}, items))
        LOG4CPLUS_ERROR(qLogger(), "Failed to getItems");
    for (const QuarantinedInfoItem& item : items) {
        const unsigned detectionClass =
            classifyDetection(item.malwareType, item.malwareSubType, item.detectionId, item.recommendedAction);
        // Type "100" gives class 2 and is deleted. Type "20" gives 1 and is left to restoreItems,
        // unless its detection and action make it 3, which neither method touches.
        if (detectionClass == 0 || detectionClass == 2)
            remove(item.discard.originalPath, false);
    }
}

void QuarantineManager::restoreItems()
{
    Poco::FastMutex::ScopedLock lock(_autoMutex);
    LOG4CPLUS_DEBUG(qLogger(), "Restoring items from quarantine.");
    std::vector<QuarantinedInfoItem> items;
    const std::string cut = cutOff(RestoreDaysKey, "Restore Date ");
    LOG4CPLUS_DEBUG(qLogger(), "get list of quarantined items in getRestoreItems");
    // A failed query and an empty result share this message; with no items the loop below does
    // nothing.
    if (!selectItems("SELECT rowid, * FROM quarantined_info WHERE excluded=0 AND entryDate < ?;", {cut}, items) ||
        items.empty())
        LOG4CPLUS_DEBUG(qLogger(), "Nothing to restore");
    for (const QuarantinedInfoItem& item : items) {
        // The complement of autoDelete: the same query with its own cut-off date, but only class 1
        // goes back to its original path.
        if (classifyDetection(item.malwareType, item.malwareSubType, item.detectionId, item.recommendedAction) == 1)
            restore(item.discard.originalPath, false);
    }
}

void QuarantineManager::onSignatureUpdated(const void* /*sender*/, bool& updated)
{
    // The event also arrives when no new signatures came, and then there is nothing to classify
    // again.
    if (!updated)
        return;
    LOG4CPLUS_INFO(qLogger(), "Starting re-classification for qurantined files");
    std::vector<QuarantinedInfoItem> items;
    getItems(2, items);
    if (items.empty()) {
        LOG4CPLUS_INFO(qLogger(), "Quarantine is empty");
        return;
    }
    std::vector<std::string> paths;
    // The prefix marks each path as a quarantined item; without it the path would name the place
    // on disk the file was taken from.
    for (const QuarantinedInfoItem& item : items)
        paths.push_back(Sample::QuarantinePrefix + item.discard.originalPath);
    // With no rescanner set, the update passes without a scan. The call runs on the thread that
    // raised the event.
    if (_rescanner)
        _rescanner(paths);
}

void QuarantineManager::setRescanner(std::function<void(const std::vector<std::string>& paths)> rescanner)
{
    // No lock guards this member, so it is to be set before scheduleAutoValidation subscribes to
    // the updates that read it.
    _rescanner = std::move(rescanner);
}

} // namespace Tivor
