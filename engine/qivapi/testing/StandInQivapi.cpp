// A stand-in engine library for tests of the engine daemon: the 17 entry points
// with small, deterministic behaviour. Content holding "HX-TEST-MALWARE" is
// reported as one detection. Built a second time without Qivapi_SendFile for
// the incomplete-library case. Never installed.
#include "qivapi.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#define STANDIN_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::string_view kMarker = "HX-TEST-MALWARE";
constexpr std::uint32_t kInstanceMark = 0x51564944;  // "QVID"

struct StandInInstance {
    std::uint32_t mark = kInstanceMark;
    std::string folder;
};

struct StandInItem {
    std::uint32_t type = 0;
    std::string path;           // file items
    const char* buffer = nullptr;  // buffer items
    std::uint32_t size = 0;
};

StandInInstance* instanceOf(QIVAPI_CLID clid)
{
    auto* instance = static_cast<StandInInstance*>(clid);
    return instance != nullptr && instance->mark == kInstanceMark ? instance : nullptr;
}

std::string contentOf(const StandInItem& item)
{
    if (item.type == QIVAPI_ITEM_BUFFER)
        return std::string(item.buffer, item.size);
    std::ifstream in(item.path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

STANDIN_API ZETRESULT Qivapi_SetConfigDebug(std::uint32_t, void*)
{
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_InitializeAntiMalwareSystem(const char* path, std::uint32_t flags, QIVAPI_CLID* clid)
{
    if (path == nullptr || clid == nullptr)
        return ZET_E_INVALID_STATE;
    if ((flags & QIVAPI_ANTIMALWARE_FUNCTIONALITY) == 0)
        return ZET_E_UNKNOWN_FUNCTIONALITY;
    struct stat st{};
    if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return ZET_E_INVALID_HANDLE;
    auto* instance = new StandInInstance;
    instance->folder = path;
    *clid = instance;
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_FreeAntiMalwareSystem(QIVAPI_CLID clid)
{
    StandInInstance* instance = instanceOf(clid);
    if (instance == nullptr)
        return ZET_E_NO_MEMORY;  // the interface's "no such instance"
    instance->mark = 0;
    delete instance;
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_GetConfigSystem(std::uint32_t kind, void* data, std::uint32_t* size)
{
    if (kind == QIVAPI_SYSTEM_INFO_VERSIONS) {
        auto* versions = static_cast<QIVAPI_VERSIONS*>(data);
        if (versions == nullptr || versions->cbSize != sizeof(QIVAPI_VERSIONS))
            return ZET_E_FAIL;
        std::strcpy(versions->EngineVersion, "04.06.04.0064");
        std::strcpy(versions->InterfaceVersion, "01.06.00.0000");
        return ZET_OK;
    }
    if (kind == QIVAPI_SYSTEM_PROCESS_ID) {
        if (data == nullptr || size == nullptr)
            return ZET_E_INVALID_STATE;
        if (*size < 4) {
            *size = 4;
            return QIVAPI_E_WRONG_SIZE;
        }
        const auto pid = static_cast<std::uint32_t>(::getpid());
        std::memcpy(data, &pid, sizeof pid);
        return ZET_OK;
    }
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_SetConfigSystem(std::uint32_t, void*, std::uint32_t*)
{
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_GetConfigClid(QIVAPI_CLID clid, std::uint32_t, void*)
{
    return instanceOf(clid) ? ZET_OK : ZET_E_NO_MEMORY;
}

STANDIN_API ZETRESULT Qivapi_FreeConfigSys(void* list)
{
    auto* results = static_cast<QIVAPI_UPDATE_RESULT_LIST*>(list);
    if (results == nullptr)
        return ZET_E_INVALID_STATE;
    for (QIVAPI_UPDATE_RESULT* node = results->First; node != nullptr;) {
        QIVAPI_UPDATE_RESULT* next = node->Next;
        delete node;
        node = next;
    }
    results->First = nullptr;
    results->Count = 0;
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_SetConfigClid(QIVAPI_CLID clid, std::uint32_t kind, void* data, void* result)
{
    if (!instanceOf(clid))
        return ZET_E_NO_MEMORY;
    if (kind != QIVAPI_CLID_UPDATE_QIVSIG)
        return ZET_OK;
    auto* command = static_cast<INFO_UPDATE_QIVSIG*>(data);
    auto* list = static_cast<QIVAPI_UPDATE_RESULT_LIST*>(result);
    if (command == nullptr || list == nullptr || command->cbSize != sizeof(INFO_UPDATE_QIVSIG))
        return ZET_E_INVALID_STATE;
    for (std::uint32_t done : {50u, 100u}) {
        if (command->ProgressCallback != nullptr && command->ProgressCallback(100, done, command->CallbackArgs) != 0)
            return ZET_E_FAIL;
    }
    auto* second = new QIVAPI_UPDATE_RESULT{2, 0, 0, nullptr};
    list->First = new QIVAPI_UPDATE_RESULT{1, 1, 0, second};
    list->Count = 2;
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_IsValidClid(QIVAPI_CLID clid)
{
    return instanceOf(clid) ? ZET_OK : ZET_E_INCOMPLETE_HANDLE;
}

STANDIN_API ZETRESULT Qivapi_OpenItem(QIVAPI_CLID clid, INFO_ITEM* info, QIVAPI_ITEM* item)
{
    if (!instanceOf(clid))
        return ZET_E_NO_MEMORY;
    if (info == nullptr || item == nullptr)
        return ZET_E_INVALID_STATE;
    auto* opened = new StandInItem;
    opened->type = info->Type;
    if (info->Type == QIVAPI_ITEM_FILE && info->ItemData.InfoFile.cbSize == sizeof(INFO_FILE)
        && ::access(info->ItemData.InfoFile.Path, F_OK) == 0) {
        opened->path = info->ItemData.InfoFile.Path;
    } else if (info->Type == QIVAPI_ITEM_BUFFER && info->ItemData.InfoBuffer.cbSize == sizeof(INFO_BUFFER)
               && info->ItemData.InfoBuffer.Buffer != nullptr) {
        opened->buffer = static_cast<const char*>(info->ItemData.InfoBuffer.Buffer);
        opened->size = info->ItemData.InfoBuffer.Size;
    } else {
        delete opened;
        *item = nullptr;
        return ZET_E_FAIL;
    }
    *item = opened;
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_CloseItem(QIVAPI_CLID, QIVAPI_ITEM* item)
{
    if (item == nullptr || *item == nullptr)
        return ZET_E_NOT_FOUND;
    delete static_cast<StandInItem*>(*item);
    *item = nullptr;
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_GetConfigItem(QIVAPI_CLID clid, QIVAPI_ITEM item, std::uint32_t kind, void* data)
{
    auto* opened = static_cast<StandInItem*>(item);
    if (!instanceOf(clid) || opened == nullptr)
        return ZET_E_NO_MEMORY;
    if (kind == QIVAPI_ITEM_INFO_PATH) {
        auto* record = static_cast<QIVAPI_ITEM_PATH*>(data);
        if (record == nullptr || record->Buffer == nullptr || record->Size == 0)
            return ZET_E_INVALID_STATE;
        std::strncpy(record->Buffer, opened->path.c_str(), record->Size - 1);
        record->Buffer[record->Size - 1] = '\0';
        return ZET_OK;
    }
    if (kind == QIVAPI_ITEM_INFO_BUFFER) {
        auto* record = static_cast<QIVAPI_ITEM_BUFFER_COPY*>(data);
        if (opened->type != QIVAPI_ITEM_BUFFER || record == nullptr || record->Size < opened->size)
            return ZET_E_INVALID_STATE;
        std::memcpy(record->Buffer, opened->buffer, opened->size);
        return ZET_OK;
    }
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_SetConfigAnalysis(QIVAPI_CLID clid, std::uint32_t, std::uint32_t, std::uint32_t)
{
    return instanceOf(clid) ? ZET_OK : ZET_E_NO_MEMORY;
}

STANDIN_API ZETRESULT Qivapi_AntiMalwareAnalysis(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_ANALYSIS_CALLBACK callback,
                                                 void* context)
{
    auto* opened = static_cast<StandInItem*>(item);
    if (!instanceOf(clid))
        return ZET_E_NO_MEMORY;
    if (opened == nullptr || callback == nullptr)
        return ZET_E_INVALID_STATE;
    const std::string content = contentOf(*opened);

    QIVAPI_PRE_SCANNING_INFO pre{1, opened->path.c_str(), static_cast<std::uint32_t>(content.size()), 0};
    const std::uint32_t answer = callback(clid, item, QIVAPI_CALLBACK_KIND_PRE_SCANNING, &pre, context);
    if (answer == 1)
        return ZET_E_ABORTED;
    if (answer == 2)
        return ZET_OK;

    if (content.find(kMarker) == std::string::npos)
        return ZET_OK;
    QIVAPI_MALWARE record{};
    record.TypeFlags = 1;
    record.RecommendedAction = 2;
    record.DetectionId = 7;
    record.DetectionClass = 100;
    QIVAPI_INFO_MALWARE info{};
    info.NumMalware = 1;
    info.Malware = &record;
    info.Text = opened->path.c_str();
    info.TextLength = static_cast<std::uint32_t>(opened->path.size() + 1);
    if (callback(clid, item, QIVAPI_ANTIMALWARE_FUNCTIONALITY, &info, context) != 0)
        return ZET_E_ABORTED;
    return ZET_OK;
}

#ifndef HX_STANDIN_WITHOUT_SENDFILE
STANDIN_API ZETRESULT Qivapi_SendFile(QIVAPI_CLID clid, QIVAPI_ITEM, QIVAPI_DETECTION_INFO*)
{
    return instanceOf(clid) ? ZET_OK : ZET_E_NO_MEMORY;
}
#endif

STANDIN_API ZETRESULT Qivapi_HTTPRequest(INFO_NET_CONFIG*, QIVAPI_HTTP_REQUEST*)
{
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_FreeHTTPRequest(QIVAPI_HTTP_REQUEST*)
{
    return ZET_OK;
}
