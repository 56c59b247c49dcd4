// The engine's function interface: the 17 Qivapi_ entry points that the socket
// server binds by name from libqivapi.so, and their records in the in-process
// i386 layout (4-byte pointers, natural alignment).
#pragma once

#include "ResultCodes.h"

#include <cstdint>

extern "C" {

// Declares the C calling surface of the engine: opaque instance and item handles, the records
// handed over through pointers, and the functions that take them. A caller initializes an
// instance, opens an item on it, runs an analysis that answers through a callback, then closes the
// item and frees the instance. The query and configuration functions take a kind number that
// decides what the void pointer must address, so a kind and its record have to change together.
// The asserts at the end hold the sizes on which both sides depend.
typedef void* QIVAPI_CLID;
typedef void* QIVAPI_ITEM;

// Flags of Qivapi_InitializeAntiMalwareSystem; bit 0 is required.
#define QIVAPI_ANTIMALWARE_FUNCTIONALITY 1u

// Item types.
#define QIVAPI_ITEM_FILE 1u
#define QIVAPI_ITEM_BUFFER 2u

#define QIVAPI_PATH_SIZE 4096

struct INFO_FILE {
    std::uint32_t cbSize;  // 4108
    char Path[QIVAPI_PATH_SIZE];
    char Mode[8];
};

struct INFO_BUFFER {
    std::uint32_t cbSize;  // 12 in the i386 layout
    void* Buffer;
    std::uint32_t Size;
};

// The union takes the size of its larger member, so on i386 a buffer item still occupies 8 + 4108
// = 4116 bytes.
struct INFO_ITEM {
    std::uint32_t Type;
    std::uint32_t ItemFormat;
    union {
        INFO_FILE InfoFile;
        INFO_BUFFER InfoBuffer;
    } ItemData;
};

// Item query records of Qivapi_GetConfigItem.
#define QIVAPI_ITEM_INFO_PATH 1u
#define QIVAPI_ITEM_INFO_BUFFER 2u
#define QIVAPI_ITEM_INFO_CHANGED 3u

struct QIVAPI_ITEM_PATH {
    char* Buffer;
    std::uint32_t Size;
};

struct QIVAPI_ITEM_BUFFER_COPY {
    std::uint32_t cbSize;  // 12
    void* Buffer;
    std::uint32_t Size;
};

struct QIVAPI_ITEM_CHANGED {
    std::uint32_t cbSize;  // 12
    std::uint32_t Changed;
    std::uint32_t Length;
};

// Analysis callbacks.
#define QIVAPI_CALLBACK_KIND_PRE_SCANNING 0xF0000001u

// The analysis builds this record and the path on its own stack, so a callback that needs either
// later has to copy it.
struct QIVAPI_PRE_SCANNING_INFO {
    std::uint32_t First;  // 1
    const char* Path;
    // Also 0 when the length query gave a negative number.
    std::uint32_t Length;
    std::uint32_t Property204;
};

#pragma pack(push, 1)
// Packed to one byte: 28 + 1 + 4 + 1 + 8 = 42 bytes. Natural alignment would pad after each flag
// byte and shift every field behind it, and also the later records of an array.
struct QIVAPI_MALWARE {
    std::uint32_t TypeFlags;
    std::uint32_t Subclass;
    std::uint32_t RecommendedAction;
    std::uint32_t DetectionId;
    // 0 for nothing done, 1 for disinfected, 2 for deleted.
    std::uint32_t PerformedAction;
    std::uint32_t DetectionClass;
    std::uint32_t DetectionType;
    std::uint8_t CloudFlag;
    std::uint32_t CloudValue;
    std::uint8_t SecondCloudFlag;
    std::uint32_t Extra1;
    std::uint32_t Extra2;
};

// 4 + 65 = 69 bytes, so in an array the second entry starts at offset 69 and its DetectionId is
// unaligned.
struct QIVAPI_IEXM {
    std::uint32_t DetectionId;
    char MalwareName[65];
};
#pragma pack(pop)

// Malware addresses NumMalware consecutive records. The count can be 0, when the instance asks to
// be told of every file. The analysis keeps records and text on its stack, so they are valid
// during the callback only.
struct QIVAPI_INFO_MALWARE {
    std::uint32_t NumMalware;
    QIVAPI_MALWARE* Malware;
    const char* Text;
    std::uint32_t TextLength;
    std::uint8_t Md5[16];
};

// The meaning of the answer depends on kind. For results, 0 goes on and anything else aborts. For
// the pre-scanning question, 0 scans the file, 1 aborts, 2 leaves the file out as a success, and
// another value skips the scan and becomes its result.
typedef std::uint32_t (*QIVAPI_ANALYSIS_CALLBACK)(QIVAPI_CLID clid, QIVAPI_ITEM item, std::uint32_t kind,
                                                  void* data, void* context);

// Instance queries (Qivapi_GetConfigClid).
#define QIVAPI_CLID_INFO_IEXM_KIND 2u  // kind of QIVAPI_CLID_INFO_IEXM queries

struct QIVAPI_CLID_INFO_IEXM {
    std::uint32_t NumIEXM;
    QIVAPI_IEXM* Entries;
};

// Instance commands (Qivapi_SetConfigClid): signature update and switch.
#define QIVAPI_CLID_UPDATE_QIVSIG 1u
#define QIVAPI_CLID_UPDATE_SWITCH_QIVSIG 3u

typedef std::uint32_t (*QIVAPI_PROGRESS_CALLBACK)(std::uint32_t total, std::uint32_t done, void* args);

struct INFO_UPDATE_QIVSIG {
    std::uint32_t cbSize;  // 4112 in the i386 layout
    std::uint32_t ForceFullDownload;
    char DestinationPath[QIVAPI_PATH_SIZE];
    QIVAPI_PROGRESS_CALLBACK ProgressCallback;
    void* CallbackArgs;
};

struct QIVAPI_UPDATE_RESULT {
    std::uint32_t FileId;
    std::uint32_t TypeUpdate;
    std::uint32_t Result;
    QIVAPI_UPDATE_RESULT* Next;
};

struct QIVAPI_UPDATE_RESULT_LIST {
    std::uint32_t Count;
    QIVAPI_UPDATE_RESULT* First;
};

// System configuration kinds.
#define QIVAPI_SYSTEM_INFO_VERSIONS 1u
#define QIVAPI_SYSTEM_INFO_UPDATE 2u
#define QIVAPI_SYSTEM_NET_CONFIG 3u
#define QIVAPI_SYSTEM_MACHINE_ID 4u
#define QIVAPI_SYSTEM_SIGS_PATH 5u
#define QIVAPI_SYSTEM_PROCESS_ID 6u
#define QIVAPI_SYSTEM_DATA_PATH 8u

struct QIVAPI_VERSIONS {
    std::uint32_t cbSize;  // 36
    char EngineVersion[16];
    char InterfaceVersion[16];
};

struct QIVAPI_UPDATE_INFO {
    // One byte over QIVAPI_PATH_SIZE leaves room for a terminator after a path of full length.
    char DestinationPath[QIVAPI_PATH_SIZE + 1];
    char SignatureDate[20];
};

// Debug trace kinds (Qivapi_SetConfigDebug).
#define QIVAPI_DEBUG_LEVEL 1u
#define QIVAPI_DEBUG_LOGFILE_PATH 2u
#define QIVAPI_DEBUG_LOGFILE_MAXSIZE 3u
#define QIVAPI_DEBUG_LOGFILE_MAXFILESIZE 4u

struct QIVAPI_DETECTION_INFO {
    std::uint32_t origin;
    std::uint32_t engine;
    char engine_version[QIVAPI_PATH_SIZE];
    char resident_type[QIVAPI_PATH_SIZE];
};

struct INFO_NET_CONFIG;  // 614 bytes; read by the engine only

struct QIVAPI_HTTP_REQUEST {
    const char* Url;
    std::uint32_t (*ProgressCallback)(std::uint32_t total, std::uint32_t received, void* context);
    void* CallbackContext;
    void* ResponseBody;
    std::uint32_t ResponseSize;
};

// The 17 entry points.
ZETRESULT Qivapi_SetConfigDebug(std::uint32_t kind, void* value);
ZETRESULT Qivapi_InitializeAntiMalwareSystem(const char* path, std::uint32_t flags, QIVAPI_CLID* clid);
ZETRESULT Qivapi_FreeAntiMalwareSystem(QIVAPI_CLID clid);
ZETRESULT Qivapi_GetConfigSystem(std::uint32_t kind, void* data, std::uint32_t* size);
ZETRESULT Qivapi_SetConfigSystem(std::uint32_t kind, void* data, std::uint32_t* size);
ZETRESULT Qivapi_GetConfigClid(QIVAPI_CLID clid, std::uint32_t kind, void* data);
ZETRESULT Qivapi_FreeConfigSys(void* list);
ZETRESULT Qivapi_SetConfigClid(QIVAPI_CLID clid, std::uint32_t kind, void* data, void* result);
ZETRESULT Qivapi_IsValidClid(QIVAPI_CLID clid);
ZETRESULT Qivapi_OpenItem(QIVAPI_CLID clid, INFO_ITEM* info, QIVAPI_ITEM* item);
ZETRESULT Qivapi_CloseItem(QIVAPI_CLID clid, QIVAPI_ITEM* item);
ZETRESULT Qivapi_GetConfigItem(QIVAPI_CLID clid, QIVAPI_ITEM item, std::uint32_t kind, void* data);
ZETRESULT Qivapi_SetConfigAnalysis(QIVAPI_CLID clid, std::uint32_t functionality, std::uint32_t option,
                                   std::uint32_t value);
ZETRESULT Qivapi_AntiMalwareAnalysis(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_ANALYSIS_CALLBACK callback,
                                     void* context);
ZETRESULT Qivapi_SendFile(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_DETECTION_INFO* info);
ZETRESULT Qivapi_HTTPRequest(INFO_NET_CONFIG* net, QIVAPI_HTTP_REQUEST* request);
ZETRESULT Qivapi_FreeHTTPRequest(QIVAPI_HTTP_REQUEST* request);

} // extern "C"

#if defined(__i386__)
// Checked on i386 only, because records with pointers grow elsewhere: with 8-byte pointers
// INFO_BUFFER takes 24 bytes, not 12.
static_assert(sizeof(INFO_FILE) == 4108);
static_assert(sizeof(INFO_BUFFER) == 12);
static_assert(sizeof(INFO_UPDATE_QIVSIG) == 4112);
static_assert(sizeof(QIVAPI_VERSIONS) == 36);
static_assert(sizeof(QIVAPI_DETECTION_INFO) == 8200);
#endif
// Packed and free of pointers, so these sizes hold on every target.
static_assert(sizeof(QIVAPI_MALWARE) == 42);
static_assert(sizeof(QIVAPI_IEXM) == 69);
