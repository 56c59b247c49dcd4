// A stand-in engine library for tests of the engine daemon: the 17 entry points
// with small, deterministic behaviour. Content holding "HX-TEST-MALWARE" is
// reported as one detection, and a few more markers as the other kinds of report
// (see kMarkers); every report carries the content's MD5. With option 13 set, a
// clean item gets one report without detection. Content holding "HX-TEST-ABORT"
// aborts the process, as an engine fault would; "HX-TEST-SLOW" waits 300 ms
// before it reports; "HX-TEST-HANG" holds the analysis 5 s before anything else, as a
// read that does not return would; "HX-TEST-MALFORMED" fails the analysis with
// ZET_E_BAD_FORMAT, as a plug-in does with content it cannot parse. With option 13 set,
// content holding "HX-TEST-CLEAN-ARCHIVE" is walked as an archive of two clean members,
// ":a.txt" and ":b.txt", each reported after the item with the MD5 of its name. Sizes that come with a record or an area are trusted
// the way an engine trusts them (the whole declared area is read or filled), so
// a size the daemon failed to check shows under the sanitizer. Built a second
// time without Qivapi_SendFile for the incomplete-library case. Never installed.
//
// For tests of the engine's clients: with HX_STANDIN_TRANSCRIPT naming a file,
// every call appends one line "Name(args)" (numbers in decimal, texts quoted,
// records in hex; instance and item handles are left out, they differ each run);
// HX_STANDIN_MAX_INSTANCES=N fails every instance creation after the N-th.
// Signature updates: HX_STANDIN_SIGDATE is the newest signature date reported (default
// "31/12/2019 23:59:59"); HX_STANDIN_UPDATE_RESULT (hex) is what a download returns after
// its progress callbacks, with no per-file list.
#include "qivapi.h"
#include "zetutil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define STANDIN_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::string_view kMarker = "HX-TEST-MALWARE";
constexpr std::string_view kAbortMarker = "HX-TEST-ABORT";
constexpr std::string_view kSlowMarker = "HX-TEST-SLOW";
constexpr std::string_view kHangMarker = "HX-TEST-HANG";
constexpr std::string_view kMalformedMarker = "HX-TEST-MALFORMED";
constexpr std::string_view kCloudMarker = "HX-TEST-CLOUD";
constexpr std::string_view kArchiveMarker = "HX-TEST-ARCHIVE";
constexpr std::string_view kCleanArchiveMarker = "HX-TEST-CLEAN-ARCHIVE";

// Options of Qivapi_SetConfigAnalysis that the stand-in keeps per instance.
constexpr std::uint32_t kOptDisinfect = 1;
constexpr std::uint32_t kOptUseCloud = 12;
constexpr std::uint32_t kOptNotifyAll = 13;

// One detection record of a marker: action, detection id, class, type.
struct MarkerRecord {
    std::string_view marker;
    std::uint32_t action;
    std::uint32_t detectionId;
    std::uint32_t detectionClass;
    std::uint32_t detectionType;
};

constexpr MarkerRecord kMarkers[] = {
    {kMarker, 2, 7, 100, 0},
    {"HX-TEST-PUP", 2, 7, 100, 112},
    {"HX-TEST-SUSPECT", 2, 7, 20, 0},
    {"HX-TEST-GOODWARE", 0, 7, 30, 0},
    {"HX-TEST-UNCLASSIFIED", 0, 7, 10, 0},
    {kCloudMarker, 2, 7, 100, 0},
};
constexpr std::string_view kMachineId = "00112233-4455-6677-8899-aabbccddeeff";
constexpr std::uint32_t kInstanceMark = 0x51564944;  // "QVID"

struct StandInInstance {
    std::uint32_t mark = kInstanceMark;
    std::string folder;
    std::atomic<std::uint32_t> disinfect{0};
    std::atomic<std::uint32_t> useCloud{0};
    std::atomic<std::uint32_t> notifyAll{0};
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

// The item's bytes; false when a file item is not a readable regular file (a
// folder opens, but reading it fails).
bool contentOf(const StandInItem& item, std::string& content)
{
    if (item.type == QIVAPI_ITEM_BUFFER) {
        content.assign(item.buffer, item.size);
        return true;
    }
    struct stat st{};
    if (::stat(item.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A file that cannot be opened (a refused open) is no empty file.
    std::ifstream in(item.path, std::ios::binary);
    if (!in.is_open())
        return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// ---- Transcript --------------------------------------------------------------

std::string quoted(const char* text)
{
    return text == nullptr ? std::string("null") : "\"" + std::string(text) + "\"";
}

std::string hex(const void* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; data != nullptr && i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// One line per call, written with one append so threads of the daemon do not mix.
void transcribe(const std::string& call)
{
    const char* path = std::getenv("HX_STANDIN_TRANSCRIPT");
    if (path == nullptr || *path == '\0')
        return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string line = call + "\n";
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::string args(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : ",") + p;
    return "(" + out + ")";
}

std::string num(std::uint32_t v)
{
    return std::to_string(v);
}

// Instance creations of this process's life, against HX_STANDIN_MAX_INSTANCES.
std::atomic<unsigned long> g_created{0};

bool instanceAllowed()
{
    const unsigned long n = ++g_created;
    const char* max = std::getenv("HX_STANDIN_MAX_INSTANCES");
    return max == nullptr || *max == '\0' || n <= std::strtoul(max, nullptr, 10);
}

// The engine's debug folder: a fixed text field.
char g_debugFolder[QIVAPI_PATH_SIZE];

} // namespace

STANDIN_API ZETRESULT Qivapi_SetConfigDebug(std::uint32_t kind, void* value)
{
    transcribe("Qivapi_SetConfigDebug"
               + args({num(kind), kind == QIVAPI_DEBUG_LOGFILE_PATH
                                      ? quoted(static_cast<const char*>(value))
                                      : std::to_string(reinterpret_cast<std::uintptr_t>(value))}));
    if (kind == QIVAPI_DEBUG_LOGFILE_PATH && value != nullptr) {
        const auto* text = static_cast<const char*>(value);
        std::memcpy(g_debugFolder, text, std::strlen(text) + 1);
    }
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_InitializeAntiMalwareSystem(const char* path, std::uint32_t flags, QIVAPI_CLID* clid)
{
    transcribe("Qivapi_InitializeAntiMalwareSystem" + args({quoted(path), num(flags)}));
    if (!instanceAllowed())
        return ZET_E_FAIL;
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
    transcribe("Qivapi_FreeAntiMalwareSystem()");
    StandInInstance* instance = instanceOf(clid);
    if (instance == nullptr)
        return ZET_E_NO_MEMORY;  // the interface's "no such instance"
    instance->mark = 0;
    delete instance;
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_GetConfigSystem(std::uint32_t kind, void* data, std::uint32_t* size)
{
    transcribe("Qivapi_GetConfigSystem" + args({num(kind), size != nullptr ? num(*size) : "null"}));
    if (kind == QIVAPI_SYSTEM_INFO_VERSIONS) {
        auto* versions = static_cast<QIVAPI_VERSIONS*>(data);
        if (versions == nullptr || versions->cbSize != sizeof(QIVAPI_VERSIONS))
            return ZET_E_FAIL;
        std::strcpy(versions->EngineVersion, "04.06.04.0064");
        std::strcpy(versions->InterfaceVersion, "01.06.00.0000");
        return ZET_OK;
    }
    if (kind == QIVAPI_SYSTEM_PROCESS_ID || kind == QIVAPI_SYSTEM_MACHINE_ID) {
        if (data == nullptr || size == nullptr)
            return ZET_E_INVALID_STATE;
        const auto needed = static_cast<std::uint32_t>(kind == QIVAPI_SYSTEM_PROCESS_ID ? 4 : kMachineId.size());
        if (*size < needed) {
            *size = needed;
            return QIVAPI_E_WRONG_SIZE;
        }
        std::memset(data, 0, *size);  // the whole area the caller declared
        if (kind == QIVAPI_SYSTEM_PROCESS_ID) {
            const auto pid = static_cast<std::uint32_t>(::getpid());
            std::memcpy(data, &pid, sizeof pid);
        } else {
            std::memcpy(data, kMachineId.data(), kMachineId.size());
        }
        *size = needed;
        return ZET_OK;
    }
    if (kind == QIVAPI_SYSTEM_INFO_UPDATE) {
        if (data == nullptr || size == nullptr || *size < sizeof(QIVAPI_UPDATE_INFO))
            return ZET_E_INVALID_STATE;
        const char* date = std::getenv("HX_STANDIN_SIGDATE");
        auto* info = static_cast<QIVAPI_UPDATE_INFO*>(data);
        const std::string text = date != nullptr ? date : "31/12/2019 23:59:59";
        std::memset(info->SignatureDate, 0, sizeof info->SignatureDate);
        std::memcpy(info->SignatureDate, text.data(), std::min(text.size(), sizeof info->SignatureDate - 1));
        return ZET_OK;
    }
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_SetConfigSystem(std::uint32_t kind, void* data, std::uint32_t* size)
{
    if (kind == QIVAPI_SYSTEM_NET_CONFIG)
        transcribe("Qivapi_SetConfigSystem" + args({num(kind), hex(data, size != nullptr ? *size : 0)}));
    else
        transcribe("Qivapi_SetConfigSystem" + args({num(kind), quoted(static_cast<const char*>(data))}));
    if (kind == QIVAPI_SYSTEM_NET_CONFIG || kind == QIVAPI_SYSTEM_MACHINE_ID || kind == QIVAPI_SYSTEM_SIGS_PATH
        || kind == QIVAPI_SYSTEM_DATA_PATH) {
        if (data == nullptr || size == nullptr)
            return ZET_E_INVALID_STATE;
        const std::string stored(static_cast<const char*>(data), *size);  // the whole declared record
        (void)stored;
    }
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_GetConfigClid(QIVAPI_CLID clid, std::uint32_t kind, void* data)
{
    auto* query = static_cast<QIVAPI_CLID_INFO_IEXM*>(data);
    transcribe("Qivapi_GetConfigClid" + args({num(kind), query != nullptr ? num(query->NumIEXM) : "null"}));
    if (!instanceOf(clid))
        return ZET_E_NO_MEMORY;
    if (kind == QIVAPI_CLID_INFO_IEXM_KIND && query != nullptr) {
        for (std::uint32_t i = 0; i < query->NumIEXM; ++i)
            if (query->Entries[i].DetectionId == 7)
                std::strcpy(query->Entries[i].MalwareName, "HX.Test.Malware");
    }
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_FreeConfigSys(void* list)
{
    transcribe("Qivapi_FreeConfigSys()");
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
    auto* command = static_cast<INFO_UPDATE_QIVSIG*>(data);
    const bool update = kind == QIVAPI_CLID_UPDATE_QIVSIG || kind == QIVAPI_CLID_UPDATE_SWITCH_QIVSIG;
    if (update && command != nullptr && command->cbSize == sizeof(INFO_UPDATE_QIVSIG))
        transcribe("Qivapi_SetConfigClid" + args({num(kind), quoted(command->DestinationPath)}));
    else
        transcribe("Qivapi_SetConfigClid" + args({num(kind)}));
    if (!instanceOf(clid))
        return ZET_E_NO_MEMORY;
    if (!update)
        return ZET_OK;
    auto* list = static_cast<QIVAPI_UPDATE_RESULT_LIST*>(result);
    if (command == nullptr || list == nullptr || command->cbSize != sizeof(INFO_UPDATE_QIVSIG))
        return ZET_E_INVALID_STATE;
    if (kind == QIVAPI_CLID_UPDATE_SWITCH_QIVSIG) {
        auto* third = new QIVAPI_UPDATE_RESULT{12, 0, 0xC0000001u, nullptr};
        auto* second = new QIVAPI_UPDATE_RESULT{11, 0, 0xD0000002u, third};
        list->First = new QIVAPI_UPDATE_RESULT{10, 0, 0, second};
        list->Count = 3;
        return ZET_OK;
    }
    for (std::uint32_t done : {50u, 100u}) {
        if (command->ProgressCallback != nullptr && command->ProgressCallback(100, done, command->CallbackArgs) != 0)
            return ZET_E_FAIL;
    }
    if (const char* forced = std::getenv("HX_STANDIN_UPDATE_RESULT"); forced != nullptr && *forced != '\0')
        return static_cast<ZETRESULT>(std::strtoul(forced, nullptr, 16));
    auto* second = new QIVAPI_UPDATE_RESULT{2, 0, 0, nullptr};
    list->First = new QIVAPI_UPDATE_RESULT{1, 1, 0, second};
    list->Count = 2;
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_IsValidClid(QIVAPI_CLID clid)
{
    transcribe("Qivapi_IsValidClid()");
    return instanceOf(clid) ? ZET_OK : ZET_E_INCOMPLETE_HANDLE;
}

STANDIN_API ZETRESULT Qivapi_OpenItem(QIVAPI_CLID clid, INFO_ITEM* info, QIVAPI_ITEM* item)
{
    if (info != nullptr && info->Type == QIVAPI_ITEM_FILE)
        transcribe("Qivapi_OpenItem" + args({num(info->Type), quoted(info->ItemData.InfoFile.Path)}));
    else if (info != nullptr)
        transcribe("Qivapi_OpenItem" + args({num(info->Type), num(info->ItemData.InfoBuffer.Size)}));
    if (!instanceOf(clid))
        return ZET_E_NO_MEMORY;
    if (info == nullptr || item == nullptr)
        return ZET_E_INVALID_STATE;
    auto* opened = new StandInItem;
    opened->type = info->Type;
    if (info->Type == QIVAPI_ITEM_FILE) {
        // The record as long as it says it is.
        const auto* record = reinterpret_cast<const char*>(&info->ItemData.InfoFile);
        const std::string copy(record, info->ItemData.InfoFile.cbSize);
        (void)copy;
    }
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
    transcribe("Qivapi_CloseItem()");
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
    if (kind == QIVAPI_ITEM_INFO_CHANGED) {
        auto* record = static_cast<QIVAPI_ITEM_CHANGED*>(data);
        if (opened->type != QIVAPI_ITEM_BUFFER || record == nullptr || record->cbSize < sizeof *record)
            return ZET_E_INVALID_STATE;
        const std::uint32_t cbSize = record->cbSize;
        std::memset(record, 0, cbSize);  // the record as long as it says it is
        record->cbSize = cbSize;
        record->Changed = opened->size == 0 ? 1 : 0;
        record->Length = opened->size;
        return ZET_OK;
    }
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_SetConfigAnalysis(QIVAPI_CLID clid, std::uint32_t functionality, std::uint32_t option,
                                               std::uint32_t value)
{
    transcribe("Qivapi_SetConfigAnalysis" + args({num(functionality), num(option), num(value)}));
    StandInInstance* instance = instanceOf(clid);
    if (instance == nullptr)
        return ZET_E_NO_MEMORY;
    if (functionality == QIVAPI_ANTIMALWARE_FUNCTIONALITY) {
        if (option == kOptDisinfect)
            instance->disinfect = value;
        else if (option == kOptUseCloud)
            instance->useCloud = value;
        else if (option == kOptNotifyAll)
            instance->notifyAll = value;
    }
    return ZET_OK;
}

STANDIN_API ZETRESULT Qivapi_AntiMalwareAnalysis(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_ANALYSIS_CALLBACK callback,
                                                 void* context)
{
    transcribe("Qivapi_AntiMalwareAnalysis()");
    auto* opened = static_cast<StandInItem*>(item);
    if (!instanceOf(clid))
        return ZET_E_NO_MEMORY;
    if (opened == nullptr || callback == nullptr)
        return ZET_E_INVALID_STATE;
    std::string content;
    if (!contentOf(*opened, content))
        return ZET_E_FAIL;
    if (content.find(kAbortMarker) != std::string::npos)
        std::abort();
    if (content.find(kHangMarker) != std::string::npos)
        std::this_thread::sleep_for(std::chrono::seconds(5));
    if (content.find(kMalformedMarker) != std::string::npos)
        return ZET_E_BAD_FORMAT;

    QIVAPI_PRE_SCANNING_INFO pre{1, opened->path.c_str(), static_cast<std::uint32_t>(content.size()), 0};
    const std::uint32_t answer = callback(clid, item, QIVAPI_CALLBACK_KIND_PRE_SCANNING, &pre, context);
    if (answer == 1)
        return ZET_E_ABORTED;
    if (answer == 2)
        return ZET_OK;

    if (content.find(kSlowMarker) != std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

    QIVAPI_INFO_MALWARE info{};
    MD5_CTX md5;
    MD5Init(&md5);
    MD5Update(&md5, content.data(), content.size());
    MD5Final(info.Md5, &md5);
    const auto report = [&](const std::string& text, QIVAPI_MALWARE* record) {
        info.NumMalware = record != nullptr ? 1 : 0;
        info.Malware = record;
        info.Text = text.c_str();
        info.TextLength = static_cast<std::uint32_t>(text.size() + 1);
        return callback(clid, item, QIVAPI_ANTIMALWARE_FUNCTIONALITY, &info, context) == 0;
    };
    StandInInstance* instance = instanceOf(clid);

    if (content.find(kArchiveMarker) != std::string::npos) {
        // Two infected members, each disinfected; the archive itself gets no report.
        for (const char* member : {":a.exe", ":b.exe"}) {
            QIVAPI_MALWARE record{};
            record.TypeFlags = 1;
            record.RecommendedAction = 2;
            record.DetectionId = 7;
            record.DetectionClass = 100;
            record.PerformedAction = 1;
            if (!report(opened->path + member, &record))
                return ZET_E_ABORTED;
        }
        return ZET_OK;
    }
    for (const MarkerRecord& marker : kMarkers) {
        if (content.find(marker.marker) == std::string::npos)
            continue;
        QIVAPI_MALWARE record{};
        record.TypeFlags = 1;
        record.RecommendedAction = marker.action;
        record.DetectionId = marker.detectionId;
        record.DetectionClass = marker.detectionClass;
        record.DetectionType = marker.detectionType;
        if (marker.marker == kCloudMarker) {
            const bool cloud = instance->useCloud == 1;
            record.Extra2 = cloud ? 200 : 1;
            record.CloudFlag = cloud ? 1 : 0;
        }
        return report(opened->path, &record) ? ZET_OK : ZET_E_ABORTED;
    }
    if (instance->notifyAll != 0 && !report(opened->path, nullptr))
        return ZET_E_ABORTED;
    if (instance->notifyAll != 0 && content.find(kCleanArchiveMarker) != std::string::npos) {
        for (const std::string member : {":a.txt", ":b.txt"}) {
            MD5Init(&md5);
            MD5Update(&md5, member.data(), member.size());
            MD5Final(info.Md5, &md5);
            if (!report(opened->path + member, nullptr))
                return ZET_E_ABORTED;
        }
    }
    return ZET_OK;
}

#ifndef HX_STANDIN_WITHOUT_SENDFILE
STANDIN_API ZETRESULT Qivapi_SendFile(QIVAPI_CLID clid, QIVAPI_ITEM, QIVAPI_DETECTION_INFO* info)
{
    transcribe("Qivapi_SendFile" + args({hex(info, info != nullptr ? sizeof *info : 0)}));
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
