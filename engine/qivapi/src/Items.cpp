// Items: a file or a memory buffer opened as a virtual file of the instance's
// analysis system.
#include "Internal.h"

#include <cstring>
#include <new>

namespace {

// Opening and querying need both an instance and its analysis system. Closing checks the instance
// alone, so an item can still be freed after the analysis system is gone.
bool hasAnalysisSystem(const QivapiInstance* instance)
{
    return instance != nullptr && instance->analysisSystem != nullptr;
}

// Allocates the item first, then lets the branch for its type fill in the file. The caller's
// handle is cleared once the pointers are checked and set again only on full success, so a failure
// after that point leaves it null. The earlier argument errors leave it untouched.
ZETRESULT openItem(QivapiInstance* instance, INFO_ITEM* info, QIVAPI_ITEM* out)
{
    if (!hasAnalysisSystem(instance))
        return ZET_E_NO_MEMORY;
    if (info == nullptr || out == nullptr)
        return ZET_E_INVALID_STATE;
    *out = nullptr;
    if (info->Type != QIVAPI_ITEM_FILE && info->Type != QIVAPI_ITEM_BUFFER)
        return ZET_E_NOT_FOUND;
    auto* item = new (std::nothrow) QivapiItem{info->Type, nullptr, 0, info->ItemFormat, 0};
    if (item == nullptr)
        return ZET_E_FAIL;
    const ZetasTable& z = zetas();
    void* as = instance->analysisSystem;
    if (info->Type == QIVAPI_ITEM_FILE) {
        INFO_FILE& file = info->ItemData.InfoFile;
        // A record whose cbSize differs from this structure's size is not read further. The file
        // then stays null and the call ends in the failure exit below.
        if (file.cbSize == sizeof(INFO_FILE)) {
            // The terminators go into the caller's own record, overwriting the last byte of each
            // array, so an unterminated path or mode cannot be read past its end.
            file.Path[sizeof file.Path - 1] = '\0';
            file.Mode[sizeof file.Mode - 1] = '\0';
            item->file = z.VFS_Open(as, "DIS", file.Path, file.Mode);
        }
    } else {
        const INFO_BUFFER& buffer = info->ItemData.InfoBuffer;
        if (buffer.cbSize == sizeof(INFO_BUFFER)) {
            item->bufferSize = buffer.Size;
            // The size is passed by address from the item's field, which lives as long as the
            // handle, and not from the caller's record.
            item->file = z.VFS_Open(as, "MEM", buffer.Buffer, &item->bufferSize);
            if (item->file != nullptr)
                z.VFS_SetInfoInt(as, item->file, 2, 1);
        }
    }
    // Shared exit for a wrong cbSize and for a failed open. No file exists in either case, so only
    // the item has to be freed.
    if (item->file == nullptr) {
        delete item;
        return ZET_E_FAIL;
    }
    char copy[QIVAPI_PATH_SIZE];
    LOG_DumpFile(as, item, item->file, copy);
    if (copy[0] != '\0')
        LOG_ShowFuncDataStr(kLogOpenItem, "DF", copy);
    *out = item;
    return ZET_OK;
}

// Takes the address of the handle so that it can be nulled. A second close through the same
// variable then returns ZET_E_NOT_FOUND, but other copies of the handle are left dangling.
ZETRESULT closeItem(QivapiInstance* instance, QIVAPI_ITEM* handle)
{
    if (instance == nullptr)
        return ZET_E_NO_MEMORY;
    if (handle == nullptr || *handle == nullptr)
        return ZET_E_NOT_FOUND;
    auto* item = static_cast<QivapiItem*>(*handle);
    // Read before the item is deleted, because the result depends on it afterwards. An item of
    // another type is still closed and freed, and only the return code differs.
    const bool known = item->type == QIVAPI_ITEM_FILE || item->type == QIVAPI_ITEM_BUFFER;
    if (item->file != nullptr && instance->analysisSystem != nullptr)
        zetas().VFS_Close(instance->analysisSystem, item->file);
    delete item;
    *handle = nullptr;
    return known ? ZET_OK : ZET_E_INVALID_STATE;
}

// The kind decides which record type data is cast to, so the caller must pass the matching one.
// Each case also requires the item type it applies to.
ZETRESULT queryItem(QivapiInstance* instance, QivapiItem* item, std::uint32_t kind, void* data)
{
    if (!hasAnalysisSystem(instance) || item == nullptr)
        return ZET_E_NO_MEMORY;
    const ZetasTable& z = zetas();
    void* as = instance->analysisSystem;
    switch (kind) {
    case QIVAPI_ITEM_INFO_PATH: {
        auto* record = static_cast<QIVAPI_ITEM_PATH*>(data);
        if (item->type != QIVAPI_ITEM_FILE || record == nullptr || record->Buffer == nullptr || record->Size == 0)
            return ZET_E_INVALID_STATE;
        if (z.VFS_GetInfoString(as, item->file, 2, record->Buffer, record->Size) != 0)
            return ZET_E_FAIL;
        // Terminates at the last byte of the caller's buffer: with Size 260 that is index 259.
        // Size 0 was refused above, so the index cannot wrap.
        record->Buffer[record->Size - 1] = '\0';
        LOG_ShowFuncDataStr(kLogGetConfigItem, "IP", record->Buffer);
        return ZET_OK;
    }
    case QIVAPI_ITEM_INFO_BUFFER: {
        auto* record = static_cast<QIVAPI_ITEM_BUFFER_COPY*>(data);
        if (item->type != QIVAPI_ITEM_BUFFER || record == nullptr || record->cbSize != sizeof *record
            || record->Buffer == nullptr)
            return ZET_E_INVALID_STATE;
        const std::int32_t length = z.VFS_Filelength(as, item->file);
        // The negative test must come first, since -1 cast to unsigned would be 4294967295. An
        // item of 100 bytes needs a Size of at least 100; with 99 nothing is copied. No terminator
        // is added.
        if (length < 0 || record->Size < static_cast<std::uint32_t>(length))
            return ZET_E_INVALID_STATE;
        // Rewinds so that the copy starts at the first byte wherever earlier use left the
        // position.
        z.VFS_Seek(as, item->file, 0, 0);
        // An empty item succeeds without a read. The element size is 1, so the result is compared
        // directly with the byte count, and a short read fails.
        if (length > 0 && z.VFS_Read(as, record->Buffer, 1, static_cast<std::uint32_t>(length), item->file) != length)
            return ZET_E_FAIL;
        return ZET_OK;
    }
    case QIVAPI_ITEM_INFO_CHANGED: {
        auto* record = static_cast<QIVAPI_ITEM_CHANGED*>(data);
        if (item->type != QIVAPI_ITEM_BUFFER || record == nullptr || record->cbSize != sizeof *record)
            return ZET_E_INVALID_STATE;
        std::uint32_t changed = 0;
        const std::int32_t length = z.VFS_Filelength(as, item->file);
        // A failed query counts as not changed.
        if (z.VFS_GetInfoInt(as, item->file, 1, &changed) != 0)
            changed = 0;
        // An emptied item is reported as changed even when the flag is 0. A flag of 0 with length
        // 0 gives Changed 1, while a flag of 0 with length -1 gives Changed 0; Length is 0 in
        // both.
        record->Changed = changed != 0 || length == 0 ? 1 : 0;
        record->Length = length < 0 ? 0 : static_cast<std::uint32_t>(length);
        return ZET_OK;
    }
    default:
        return ZET_E_ACCESS_DENIED;
    }
}

} // namespace

QIVAPI_EXPORT ZETRESULT Qivapi_OpenItem(QIVAPI_CLID clid, INFO_ITEM* info, QIVAPI_ITEM* item)
{
    // Declared first so that the shared lock is held until after the closing log call.
    SharedUpdateLock lock;
    LOG_StartFunc(kLogOpenItem, 3, reinterpret_cast<long>(clid), reinterpret_cast<long>(info),
                  reinterpret_cast<long>(item));
    return LOG_EndFunc(kLogOpenItem, openItem(instanceOf(clid), info, item));
}

QIVAPI_EXPORT ZETRESULT Qivapi_CloseItem(QIVAPI_CLID clid, QIVAPI_ITEM* item)
{
    SharedUpdateLock lock;
    LOG_StartFunc(kLogCloseItem, 2, reinterpret_cast<long>(clid), reinterpret_cast<long>(item));
    return LOG_EndFunc(kLogCloseItem, closeItem(instanceOf(clid), item));
}

QIVAPI_EXPORT ZETRESULT Qivapi_GetConfigItem(QIVAPI_CLID clid, QIVAPI_ITEM item, std::uint32_t kind, void* data)
{
    SharedUpdateLock lock;
    LOG_StartFunc(kLogGetConfigItem, 4, reinterpret_cast<long>(clid), reinterpret_cast<long>(item),
                  static_cast<long>(kind), reinterpret_cast<long>(data));
    return LOG_EndFunc(kLogGetConfigItem, queryItem(instanceOf(clid), static_cast<QivapiItem*>(item), kind, data));
}
