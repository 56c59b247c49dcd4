/*
 * Carries out client requests on quarantined files by translating between messages and the
 * quarantine manager's types. Items are addressed either by a discard key or by file paths, and a
 * key wins when both are given. Work on several paths goes on after a failure and collects the
 * failed paths in the error text, so a request can succeed in part. The manager comes from the
 * request context and may be null, which is checked before it is used.
 */
#include "QuarantineRequest.h"

#include <Tivor/Quarantine/QuarantineManager.h>

#include <new>

namespace Tivor::ServiceAPI {

namespace {

// The request's key; it names the first file when the client gives one.
QuarantinedInfoDiscard requestKey(const MsgArgsQuarantineItem& args)
{
    // The flags travel unsigned in the message and are signed in the key; toMessage() makes the
    // opposite cast.
    const auto& info = args.discardinfo();
    return QuarantinedInfoDiscard(static_cast<int32_t>(info.flags()), info.size(), info.crc32(), info.hash(),
                                  args.filename_size() > 0 ? args.filename(0) : std::string());
}

// Fills one reply entry from a stored item. The flags are sent in full, but size, CRC and hash are
// written only when bit 1, 2 or 4 is set. With flags 5, for example, the size and hash are sent
// and the CRC stays unset.
void toMessage(const QuarantinedInfoItem& item, QuarantineInfo& info)
{
    info.set_filename(item.fileName);
    info.set_entrydate(static_cast<uint64_t>(item.entryDate.utcTime()));
    info.set_originalpath(item.discard.originalPath);
    info.set_malwaretype(item.malwareType);
    info.set_malwaresubtype(item.malwareSubType);
    info.set_malwareid(item.malwareId);
    info.set_detectionid(item.detectionId);
    info.set_recommendedaction(item.recommendedAction);
    info.set_excluded(item.excluded);
    QuarantineItemDiscardInfo* discard = info.mutable_discardinfo();
    discard->set_flags(static_cast<uint32_t>(item.discard.flags));
    if ((item.discard.flags & 1) != 0)
        discard->set_size(item.discard.size);
    if ((item.discard.flags & 2) != 0)
        discard->set_crc32(item.discard.crc32);
    if ((item.discard.flags & 4) != 0)
        discard->set_hash(item.discard.md5);
    info.set_quarantineid(static_cast<uint64_t>(item.id));
}

// deleteItem, restoreItem and unRestoreItem: by key once, else once per path; each failure
// names its path in the error text.
template <typename ByKey, typename ByPath>
void forEachItem(const MsgArgsQuarantineItem& args, const std::string& phrase, std::string& error, ByKey byKey,
                 ByPath byPath)
{
    // With a key the path list is not walked: only the first path matters, as part of the key and
    // as the name in the error text.
    if (args.has_discardinfo()) {
        if (!byKey(requestKey(args)))
            error += phrase + (args.filename_size() > 0 ? args.filename(0) : std::string()) + "; ";
        return;
    }
    // If "/a" succeeds and "/b" fails on deletion, the error becomes "can't delete /b; " and "/a"
    // stays deleted. An empty list does nothing and leaves the error unset.
    for (const std::string& path : args.filename()) {
        if (!byPath(path))
            error += phrase + path + "; ";
    }
}

} // namespace

MsgArgsQuarantineCount* QuarantineGetItemsCountRequest::doProcessing(const MsgArgsQuarantineFilter& args,
                                                                     std::string& error)
{
    int count = 0;
    QuarantineManager* quarantine = context().quarantine;
    // A missing manager and a failed query are reported alike, and the count is used only after
    // the query succeeds.
    if (quarantine == nullptr || !quarantine->getItemsCount(args.filter(), count)) {
        error = "can't retrieve items count";
        return nullptr;
    }
    auto* result = new (std::nothrow) MsgArgsQuarantineCount();
    if (result == nullptr) {
        error = "can't allocate response message";
        return nullptr;
    }
    result->set_num(static_cast<uint32_t>(count));
    return result;
}

MsgArgsQuarantineItemInfo* QuarantineGetItemsRequest::doProcessing(const MsgArgsQuarantineFilter& args,
                                                                   std::string& error)
{
    std::vector<QuarantinedInfoItem> items;
    QuarantineManager* quarantine = context().quarantine;
    if (quarantine == nullptr || !quarantine->getItems(args.filter(), items)) {
        error = "can't retrieve items";
        return nullptr;
    }
    // Finding nothing is not a failure: null is returned with the error unset, whereas a failed
    // query also returns null but sets the error.
    if (items.empty())
        return nullptr;
    auto* result = new (std::nothrow) MsgArgsQuarantineItemInfo();
    if (result == nullptr) {
        error = "can't allocate memory for response";
        return nullptr;
    }
    for (const QuarantinedInfoItem& item : items)
        toMessage(item, *result->add_items());
    return result;
}

// Looks up one item by key or several by path, and the two differ on failure. A failed key lookup
// returns null with an error. The path branch returns its result even when some or all lookups
// failed, so result and error can both be filled.
MsgArgsQuarantineItemInfo* QuarantineGetItemInfoRequest::doProcessing(const MsgArgsQuarantineItem& args,
                                                                      std::string& error)
{
    QuarantineManager* quarantine = context().quarantine;
    QuarantinedInfoItem item;
    if (args.has_discardinfo()) {
        if (quarantine == nullptr || !quarantine->getInfo(requestKey(args), item)) {
            error += "can't get info; ";
            return nullptr;
        }
        auto* result = new (std::nothrow) MsgArgsQuarantineItemInfo();
        if (result == nullptr) {
            error = "can't allocate memory for response";
            return nullptr;
        }
        toMessage(item, *result->add_items());
        return result;
    }
    auto* result = new (std::nothrow) MsgArgsQuarantineItemInfo();
    if (result == nullptr) {
        error = "can't allocate memory for response";
        return nullptr;
    }
    // With "/a" known and "/b" unknown, the result holds one entry and the error reads "can't get
    // info /b; ". Entries therefore cannot be matched to the requested paths by position.
    for (const std::string& path : args.filename()) {
        // The manager is tested per path, so without one each path is listed in the error text.
        if (quarantine != nullptr && quarantine->getInfo(path, item))
            toMessage(item, *result->add_items());
        else
            error += "can't get info " + path + "; ";
    }
    return result;
}

void QuarantineDeleteItemRequest::doProcessing(const MsgArgsQuarantineItem& args, std::string& error)
{
    QuarantineManager* quarantine = context().quarantine;
    // A missing manager counts as a failed removal in both callbacks, so the client sees the usual
    // error text and not a silent success.
    forEachItem(
        args, "can't delete ", error,
        [&](const QuarantinedInfoDiscard& key) { return quarantine != nullptr && quarantine->remove(key, true); },
        [&](const std::string& path) { return quarantine != nullptr && quarantine->remove(path, true); });
}

void QuarantineRestoreItemRequest::doProcessing(const MsgArgsQuarantineItem& args, std::string& error)
{
    QuarantineManager* quarantine = context().quarantine;
    // Paths are restored one after another with no rollback: files restored before a failing path
    // stay restored.
    forEachItem(
        args, "can't restore ", error,
        [&](const QuarantinedInfoDiscard& key) { return quarantine != nullptr && quarantine->restore(key, true); },
        [&](const std::string& path) { return quarantine != nullptr && quarantine->restore(path, true); });
}

void QuarantineUnRestoreItemRequest::doProcessing(const MsgArgsQuarantineItem& args, std::string& error)
{
    QuarantineManager* quarantine = context().quarantine;
    // The same walk undoes a restore, by key or by path, and reports failures with its own phrase.
    forEachItem(
        args, "can't unrestore ", error,
        [&](const QuarantinedInfoDiscard& key) { return quarantine != nullptr && quarantine->unRestore(key); },
        [&](const std::string& path) { return quarantine != nullptr && quarantine->unRestore(path); });
}

// Hands the whole list to the manager in one call, unlike the item-by-item requests above. The
// error text is left untouched, so the reply does not tell whether the exclusions were applied,
// and without a manager nothing happens.
void QuarantineSetExcludesRequest::doProcessing(const MsgArgsQuarantineExcludes& args, std::string& /*error*/)
{
    std::vector<QuarantinedInfoDiscard> keys;
    keys.reserve(static_cast<size_t>(args.items_size()));
    // These keys carry no file name, as an exclusion here is described by flags, size, CRC and
    // hash alone.
    for (const auto& item : args.items())
        keys.emplace_back(static_cast<int32_t>(item.flags()), item.size(), item.crc32(), item.hash(), std::string());
    if (QuarantineManager* quarantine = context().quarantine)
        quarantine->setExclusions(keys, static_cast<QOperationEnum>(args.operation()));
}

} // namespace Tivor::ServiceAPI
