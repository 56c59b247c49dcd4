// The engine's function interface inside the service's process. Every call
// travels to the engine daemon over its socket; the records below are the
// service's own (x86_64, packed) layouts, which never cross the wire as they are.
#pragma once

#include "ResultCodes.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// Opaque, pointer-sized ids into the library's registry, never addresses.
typedef void* QIVAPI_CLID;
typedef void* QIVAPI_ITEM;

// ---- Kinds and options -----------------------------------------------------------

// Kinds of Qivapi_GetConfigSystem.
enum : uint32_t {
    QIVAPI_SYSTEM_INFO_VERSION = 1,
    QIVAPI_SYSTEM_INFO_UPDATE = 2,
    QIVAPI_SYSTEM_INFO_MUID = 4,
    QIVAPI_SYSTEM_INFO_PROCESS_ID = 6,
};

// Kinds of Qivapi_SetConfigSystem.
enum : uint32_t {
    QIVAPI_SYSTEM_NET_CONFIG = 3,
    QIVAPI_SYSTEM_MACHINE_ID = 4,
    QIVAPI_SYSTEM_SIGS_PATH = 5,
    QIVAPI_SYSTEM_STOP = 7,
    QIVAPI_SYSTEM_DATA_PATH = 8,
};

// Kinds of Qivapi_SetConfigDebug.
enum : uint32_t {
    QIVAPI_DEBUG_LEVEL = 1,
    QIVAPI_DEBUG_LOGFILE_PATH = 2,
    QIVAPI_DEBUG_LOGFILE_MAXSIZE = 3,
    QIVAPI_DEBUG_LOGFILE_MAXFILESIZE = 4,
};

// Functionality and options of Qivapi_SetConfigAnalysis.
enum : uint32_t {
    QIVAPI_ANTIMALWARE_FUNCTIONALITY = 1,
    QIVAPI_ANTIMALWARE_OPT_DISINFECT = 1,
    QIVAPI_ANTIMALWARE_OPT_ANALYZE_HEURISTIC = 2,
    QIVAPI_ANTIMALWARE_OPT_ANALYZE_PACKED = 4,
    QIVAPI_ANTIMALWARE_OPT_LEVEL_PACKED = 5,
    QIVAPI_ANTIMALWARE_OPT_ANALYZE_CMPBOOM = 8,
    QIVAPI_ANTIMALWARE_OPT_PRE_SCANNING_CALLBACK = 10,
    QIVAPI_ANTIMALWARE_OPT_SHOW_GOODWARE = 11,
    QIVAPI_ANTIMALWARE_OPT_USE_CLOUD = 12,
    QIVAPI_ANTIMALWARE_OPT_NOTIFY_ALL = 13,
};

// Callback kind of the pre-scanning report (data: QIVAPI_PRE_SCANNING_INFO); the
// result report comes with QIVAPI_ANTIMALWARE_FUNCTIONALITY (data: QIVAPI_INFO_MALWARE).
constexpr uint32_t QIVAPI_CALLBACK_KIND_PRE_SCANNING = 0xF0000001u;

// Item types of INFO_ITEM.
enum : uint32_t {
    QIVAPI_ITEM_FILE = 1,
    QIVAPI_ITEM_BUFFER = 2,
};

// Kinds of Qivapi_SetConfigClid and Qivapi_GetConfigClid.
enum : uint32_t {
    QIVAPI_CLID_UPDATE_QIVSIG = 1,
    QIVAPI_CLID_UPDATE_SWITCH_QIVSIG = 3,
    QIVAPI_CLID_INFO_IEXM_KIND = 2,
};

// Result of a call that failed inside the engine.
constexpr uint32_t QIVAPI_EXCEPTION_OCCURRED = 0xC0000014u;

// Result of a call that could not reach the engine (the socket's "remote closed").
constexpr uint32_t QIVAPI_CLIENT_NOT_CONNECTED = QIVAPI_E_REMOTE_SOCKET_CLOSED;

// ---- Records ----------------------------------------------------------------------

#pragma pack(push, 1)

struct INFO_FILE {
    uint32_t cbSize;  // 4108
    char Path[4096];
    char Mode[8];
};

struct INFO_BUFFER {
    uint32_t cbSize;  // 16
    void* Buffer;
    uint32_t Size;
};

struct INFO_ITEM {
    uint32_t Type;
    uint32_t ItemFormat;
    union {
        INFO_FILE InfoFile;
        INFO_BUFFER InfoBuffer;
    } ItemData;
};

// One detection. Engine-side names in comments.
struct QIVAPI_MALWARE {
    uint32_t Flags;             // type flags
    uint32_t Subclass;          // subclass
    uint32_t RecommendedAction; // recommended action
    uint32_t DetectionId;       // detection identifier
    uint32_t ActionPerformed;   // performed action
    uint32_t MalwareType;       // detection class
    uint32_t MalwareSubType;    // detection type
    uint8_t AnalyzedWithRuvela; // cloud flag
    uint32_t CloudError;        // cloud value
    uint8_t IsStored;           // second cloud flag
    uint32_t MalwareId;         // first extra value
    uint32_t TechnologyId;      // second extra value
};

// One report of an analysed item; its pointers are valid only during the callback.
struct QIVAPI_INFO_MALWARE {
    uint32_t NumMalware;
    QIVAPI_MALWARE* Malware;
    const char* Path;
    uint32_t PathLength;
    uint8_t MD5[16];
};

struct QIVAPI_PRE_SCANNING_INFO {
    uint32_t First;
    const char* Path;
    uint32_t Length;
    uint32_t Property204;
};

struct INFO_NET_CONFIG {
    uint32_t cbsize;  // 614
    uint32_t ProxyUsed;
    char ProxyAddr[200];
    uint16_t ProxyPort;
    uint32_t ProxyProtected;
    char ProxyUser[200];
    char ProxyPass[200];
};

typedef uint32_t (*QIVAPI_PROGRESS_CALLBACK)(uint32_t total, uint32_t done, void* args);

struct INFO_UPDATE_QIVSIG {
    uint32_t cbSize;  // 4120
    uint32_t ForceFullDownload;
    char DestinationPath[4096];
    QIVAPI_PROGRESS_CALLBACK ProgressCallback;
    void* CallbackArgs;
};

struct QIVAPI_UPDATE_INFO {
    char DestinationPath[4097];
    char SignatureDate[20];
};

struct QIVAPI_UPDATE_RESULT {
    int32_t FileId;
    int32_t TypeUpdate;
    uint32_t Result;
    QIVAPI_UPDATE_RESULT* Next;
};

// The result block of Qivapi_SetConfigClid; Qivapi_FreeConfigSys frees its list.
struct QIVAPI_UPDATE_RESULT_BLOCK {
    uint32_t Count;
    QIVAPI_UPDATE_RESULT* First;
};

struct QIVAPI_DETECTION_INFO {
    uint32_t origin;
    uint32_t engine;
    char engine_version[4096];
    char resident_type[4096];
};

struct QIVAPI_IEXM {
    uint32_t DetectionId;
    char MalwareName[65];
};

struct QIVAPI_CLID_INFO_IEXM {
    uint32_t NumIEXM;
    QIVAPI_IEXM* IEXM;
};

#pragma pack(pop)

typedef uint32_t (*QIVAPI_ANALYSIS_CALLBACK)(QIVAPI_CLID clid, QIVAPI_ITEM item, uint32_t kind, void* data,
                                             void* context);

// ---- Calls ------------------------------------------------------------------------

uint32_t Qivapi_SetConfigDebug(uint32_t kind, void* value);
uint32_t Qivapi_SetConfigSystem(uint32_t kind, void* data, uint32_t* size);
// Reads one system-information record of the engine into data; *size holds the buffer's size
// on entry and the record's size on return. 0 on success.
uint32_t Qivapi_GetConfigSystem(uint32_t kind, void* data, uint32_t* size);
uint32_t Qivapi_InitializeAntiMalwareSystem(const char* path, uint32_t flags, QIVAPI_CLID* clid);
uint32_t Qivapi_IsValidClid(QIVAPI_CLID clid);
uint32_t Qivapi_FreeAntiMalwareSystem(QIVAPI_CLID clid);
uint32_t Qivapi_SetConfigAnalysis(QIVAPI_CLID clid, uint32_t functionality, uint32_t option, uint32_t value);
uint32_t Qivapi_OpenItem(QIVAPI_CLID clid, INFO_ITEM* info, QIVAPI_ITEM* item);
uint32_t Qivapi_AntiMalwareAnalysis(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_ANALYSIS_CALLBACK callback,
                                    void* context);
uint32_t Qivapi_CloseItem(QIVAPI_CLID clid, QIVAPI_ITEM* item);
uint32_t Qivapi_SendFile(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_DETECTION_INFO* info);
uint32_t Qivapi_SetConfigClid(QIVAPI_CLID clid, uint32_t kind, void* data, void* result);
uint32_t Qivapi_GetConfigClid(QIVAPI_CLID clid, uint32_t kind, void* data);
uint32_t Qivapi_FreeConfigSys(void* result);

// The daemon's ini, read again for each new connection to find the endpoint.
// Until it is set every call returns QIVAPI_CLIENT_NOT_CONNECTED.
void QivapiClient_SetDaemonConfig(const char* iniPath);
// Limits: a reply, and silence between two messages while an analysis or a
// download streams.
void QivapiClient_SetTimeouts(uint32_t replyMs, uint32_t streamMs);
}

static_assert(sizeof(INFO_FILE) == 4108);
static_assert(sizeof(INFO_BUFFER) == 16);
static_assert(sizeof(INFO_ITEM) == 4116);
static_assert(offsetof(INFO_ITEM, ItemData) == 8);
static_assert(offsetof(INFO_ITEM, ItemData.InfoFile.Path) == 12);
static_assert(offsetof(INFO_ITEM, ItemData.InfoFile.Mode) == 4108);
static_assert(offsetof(INFO_ITEM, ItemData.InfoBuffer.Buffer) == 12);
static_assert(offsetof(INFO_ITEM, ItemData.InfoBuffer.Size) == 20);
static_assert(sizeof(QIVAPI_MALWARE) == 42);
static_assert(offsetof(QIVAPI_MALWARE, RecommendedAction) == 8);
static_assert(offsetof(QIVAPI_MALWARE, DetectionId) == 12);
static_assert(offsetof(QIVAPI_MALWARE, ActionPerformed) == 16);
static_assert(offsetof(QIVAPI_MALWARE, MalwareType) == 20);
static_assert(offsetof(QIVAPI_MALWARE, MalwareSubType) == 24);
static_assert(offsetof(QIVAPI_MALWARE, AnalyzedWithRuvela) == 28);
static_assert(offsetof(QIVAPI_MALWARE, CloudError) == 29);
static_assert(offsetof(QIVAPI_MALWARE, IsStored) == 33);
static_assert(offsetof(QIVAPI_MALWARE, MalwareId) == 34);
static_assert(offsetof(QIVAPI_MALWARE, TechnologyId) == 38);
static_assert(sizeof(QIVAPI_INFO_MALWARE) == 40);
static_assert(offsetof(QIVAPI_INFO_MALWARE, Malware) == 4);
static_assert(offsetof(QIVAPI_INFO_MALWARE, Path) == 12);
static_assert(offsetof(QIVAPI_INFO_MALWARE, PathLength) == 20);
static_assert(offsetof(QIVAPI_INFO_MALWARE, MD5) == 24);
static_assert(sizeof(INFO_NET_CONFIG) == 614);
static_assert(offsetof(INFO_NET_CONFIG, ProxyAddr) == 8);
static_assert(offsetof(INFO_NET_CONFIG, ProxyPort) == 208);
static_assert(offsetof(INFO_NET_CONFIG, ProxyProtected) == 210);
static_assert(offsetof(INFO_NET_CONFIG, ProxyUser) == 214);
static_assert(offsetof(INFO_NET_CONFIG, ProxyPass) == 414);
static_assert(sizeof(INFO_UPDATE_QIVSIG) == 4120);
static_assert(offsetof(INFO_UPDATE_QIVSIG, ProgressCallback) == 4104);
static_assert(offsetof(INFO_UPDATE_QIVSIG, CallbackArgs) == 4112);
static_assert(sizeof(QIVAPI_UPDATE_INFO) == 4117);
static_assert(offsetof(QIVAPI_UPDATE_INFO, SignatureDate) == 4097);
static_assert(sizeof(QIVAPI_UPDATE_RESULT_BLOCK) == 12);
static_assert(sizeof(QIVAPI_UPDATE_RESULT) == 20);
static_assert(sizeof(QIVAPI_DETECTION_INFO) == 8200);
static_assert(offsetof(QIVAPI_DETECTION_INFO, resident_type) == 4104);
static_assert(sizeof(QIVAPI_CLID_INFO_IEXM) == 12);
static_assert(sizeof(QIVAPI_IEXM) == 69);
