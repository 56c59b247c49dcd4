// What the parts of libqivapi share: the process-wide configuration record, the
// bound module tables, the instance and item records, the locks and the debug
// log. Functions declared QIVAPI_EXPORT keep their C names so that the tests,
// which open the library by path, reach them the way the server reaches the
// entry points.
#pragma once

#include "qivapi.h"
#include "zetas.h"
#include "zetfcmp.h"
#include "zetsrf.h"
#include "zetxml.h"

#include <cstdint>

#define QIVAPI_EXPORT extern "C" __attribute__((visibility("default")))

// ---- Configuration record ("qivapi.ini") ------------------------------------

inline constexpr char kMachineIdPlaceholder[] = "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
inline constexpr char kMachineIdNoInterface[] = "66666666-6666-6666-6666-666666666666";
inline constexpr std::uint32_t kMachineIdLength = 36;
inline constexpr std::uint32_t kNetConfigSize = 614;

struct QIVAPI_CONFIG {
    std::uint32_t cloudQueryEnabled;
    char cloudQueryUrl[4100];
    std::uint32_t sampleUploadEnabled;
    char sampleUploadUrl[4097];
    char sampleInfoUrl[4099];
    std::uint32_t iexmEnabled;
    char iexmUrl[4097];
    char catalogUrl[4099];
    std::int32_t muidCalculate;
    char muid[kMachineIdLength + 1];
    std::int32_t productId;
    std::int32_t versionId;
    std::int32_t clientProductId;
    char productVersion[14];
    std::uint32_t secondVersionNumber;
    char secondVersion[14];
    char clientId[22];
    std::uint32_t productType;
    std::uint32_t systemVersion;
    std::uint32_t servicePack;
    char sigsPath[4097];
    char dataPath[4097];
    std::uint8_t netConfig[kNetConfigSize];
    // 1 once a caller set the signature folder; instance creation sets sigsPath too.
    std::uint32_t sigsPathConfigured;
};

// The record itself; fields are read and written by the calls that own them.
QIVAPI_EXPORT QIVAPI_CONFIG* CONFIG_Get(void);
// Clears the record and sets its built-in defaults.
QIVAPI_EXPORT void CONFIG_SetDefaults(void);
// write 0: reads "qivapi.ini" into the record; otherwise writes the record's
// machine identifier into the file's muid line. 0, or 0xC0000001 when the file is
// in neither the data folder nor the library's folder.
QIVAPI_EXPORT ZETRESULT CONFIG_LoadConfiguration(int write);
// The data folder setting when one was set, else the library's own folder; both
// end with "/". buffer holds 4096 bytes.
QIVAPI_EXPORT void GetAppPath(char* buffer);
// The loaded library file's path; 1 when found.
QIVAPI_EXPORT int FindDllPath(char* buffer, std::uint32_t size);
QIVAPI_EXPORT char* AllocPath(const char* path);
QIVAPI_EXPORT char* AllocSubDirPath(const char* folder, const char* name);
QIVAPI_EXPORT void FreeSubDirPath(char* path);
QIVAPI_EXPORT void GetFileNameWithoutExt(const char* name, char* out);

// ---- Machine identifier -------------------------------------------------------

QIVAPI_EXPORT void MUID_Calculate(const char* folder, char* identifier);
// The same over other roots than /sys and /proc.
QIVAPI_EXPORT void MUID_CalculateIn(const char* sysRoot, const char* procRoot, char* identifier);
QIVAPI_EXPORT void calculateSerial(char* serial, const char* hardwareAddress);
QIVAPI_EXPORT void MUID_IdentifierFromSerial(const char* serial, char* identifier);

// ---- Cloud texts -----------------------------------------------------------------

// The managers' proxy text, allocated with Pmalloc; null when no proxy is used.
QIVAPI_EXPORT char* createEscapedProxyString(const char* user, const char* password, const char* address,
                                             std::uint16_t port, std::uint32_t isProtected, std::uint32_t used);
// The detection report's identifier (37 bytes with the NUL), now or at a given time.
QIVAPI_EXPORT void CreateGUID(char* out);
QIVAPI_EXPORT void CreateGUIDAt(std::uint32_t seconds, char* out);

// ---- Cloud communication binding ---------------------------------------------------

struct CommBinding;
// 0, 87 for an empty name, -256 when the library or one of its six names is missing.
QIVAPI_EXPORT std::int32_t Load(CommBinding* binding, const char* name);
QIVAPI_EXPORT std::int32_t InitLibrary(CommBinding* binding, const char* name);
QIVAPI_EXPORT bool LoadRuvelaCommunications(CommBinding** binding, const char* name);
QIVAPI_EXPORT bool LoadVazCommunications(CommBinding** binding, const char* name);
QIVAPI_EXPORT void UnLoadRuvelaCommunications(CommBinding* binding);
QIVAPI_EXPORT bool CreateManager(CommBinding* binding, std::int32_t kind, void** handle);
QIVAPI_EXPORT bool ConfigureManager(CommBinding* binding, void* manager, const char* address, const char* proxy);
QIVAPI_EXPORT void ReleaseManager(CommBinding* binding, void* manager);
QIVAPI_EXPORT ZETRESULT applyProxyConfiguration(const char* proxy);
// ---- Detection report and sample packet ---------------------------------------------

struct QivapiInstance;
struct QivapiItem;
QIVAPI_EXPORT ZETRESULT CreateXML(QivapiInstance* instance, QivapiItem* item, const QIVAPI_DETECTION_INFO* info,
                                  xmlChar** text, int* length);
QIVAPI_EXPORT void DestroyXML(xmlChar** text);
// The item's MD5 as 32 upper-case hexadecimal digits; out holds at least 33 bytes.
QIVAPI_EXPORT ZETRESULT Packet_GetMD5(QivapiInstance* instance, QivapiItem* item, char* out, std::uint32_t size);
// The packet, allocated with Pmalloc; null on failure.
QIVAPI_EXPORT ZETRESULT QIVAPI_INT_CreateSendPacket(QivapiInstance* instance, QivapiItem* item,
                                                    const QIVAPI_DETECTION_INFO* info, void** packet,
                                                    std::uint32_t* length);

// ---- Sample submission ---------------------------------------------------------------

// The MD5 of a buffer as 32 upper-case hexadecimal digits and a NUL.
QIVAPI_EXPORT ZETRESULT CalculateMD5FromBuffer(const void* buffer, std::uint32_t length, char* out);
QIVAPI_EXPORT ZETRESULT QIVAPI_INT_SendFile(QivapiInstance* instance, QivapiItem* item,
                                            const QIVAPI_DETECTION_INFO* info);

// Stores the 614-byte network record and reconfigures the shared managers with it.
QIVAPI_EXPORT ZETRESULT iQIVAPIUTIL_SetNetworkParams(const void* record);

// ---- Debug log -----------------------------------------------------------------

enum QivapiFunctionCode : int {
    kLogInitialize = 1,
    kLogFree = 2,
    kLogSetConfigClid = 3,
    kLogGetConfigClid = 4,
    kLogSetConfigAnalysis = 5,
    kLogOpenItem = 6,
    kLogCloseItem = 7,
    kLogGetConfigItem = 8,
    kLogAnalysis = 9,
    kLogHttpRequest = 10,
    kLogFreeHttpRequest = 11,
};

QIVAPI_EXPORT void LOG_StartFunc(int code, int count, ...);
QIVAPI_EXPORT ZETRESULT LOG_EndFunc(int code, ZETRESULT result);
QIVAPI_EXPORT void LOG_ShowFuncData(int code, const char* name, int value);
QIVAPI_EXPORT void LOG_ShowFuncDataStr(int code, const char* name, const char* text);
QIVAPI_EXPORT void LOG_AddEx(const char* format, ...) __attribute__((format(printf, 1, 2)));
QIVAPI_EXPORT void LOG_Add(const char* text);
QIVAPI_EXPORT void LOG_DumpFile(void* analysisSystem, const void* item, void* file, char* pathOut);
QIVAPI_EXPORT void LOG_ClearFiles(void);
QIVAPI_EXPORT std::uint32_t LOG_GetFileSize(void);
// The clock, in seconds, that the hourly copy limits count on (none: the
// monotonic clock); tests hand in their own.
QIVAPI_EXPORT void LOG_SetCopyClock(std::int64_t (*clock)(void));
QIVAPI_EXPORT void LOG_AddExtList(int code, const char* const* list);

// ---- Modules loaded by name ------------------------------------------------------

#define HX_ZETAS_ENTRIES(X)                                                                                            \
    X(AS_InitializeAnalysisSystem) X(AS_FreeAnalysisSystem) X(VFS_Open) X(VFS_Close) X(VFS_Read) X(VFS_Write)          \
    X(VFS_Copy) X(VFS_Filelength) X(VFS_GetInfoInt) X(VFS_GetInfoString) X(VFS_SetInfoInt) X(VFS_Seek)                 \
    X(AS_SetConfigString) X(AS_SetConfigInt) X(AS_UpdateSystem) X(AS_GetInfo) X(VFS_InitializeVirtualFileSystem)       \
    X(VFS_FreeVirtualFileSystem) X(FSS_InitializeFileScanningSubsystem) X(FSS_FreeFileScanningSubsystem)               \
    X(FSS_SetConfigInt) X(FSS_FindFirstMIME) X(FSS_FindNextMIME) X(FSS_FindCloseMIME) X(FSS_FindFirstPacked)           \
    X(FSS_FindNextPacked) X(FSS_FindClosePacked) X(AVS_InitializeAntiviralSubsystem) X(AVS_FreeAntiviralSubsystem)     \
    X(AVS_SetConfigInt) X(AVS_SetConfigString) X(AVS_DetectVirus) X(AVS_DisinfectVirus) X(AVS_DeleteMalware)           \
    X(AVS_AnalysisConfigFree) X(AVS_AnalysisFlush) X(AVS_AnalysisConfigSetItem) X(AVS_AnalysisConfigCreate)            \
    X(AVS_GetLastError) X(AVS_ResetCache)

#define HX_ZETSRF_ENTRIES(X)                                                                                           \
    X(ZETSRF_CreateManager) X(ZETSRF_DuplicateManager) X(ZETSRF_CreateRequest) X(ZETSRF_ReleaseManager)                \
    X(ZETSRF_ReleaseRequest) X(ZETSRF_Send) X(ZETSRF_Action) X(ZETSRF_SetProperty) X(ZETSRF_SetPropertyRequest)        \
    X(ZETSRF_GetPropertyRequest)

#define HX_ZETXML_ENTRIES(X)                                                                                           \
    X(XML_Strcmp) X(XML_NodeGetContent) X(XML_NodeSetContent) X(XML_ParseMemory) X(XML_DocDumpMemory)                 \
    X(XML_DocGetRootElement) X(XML_DocSetRootElement) X(XML_NewDoc) X(XML_NewNode) X(XML_NewChild) X(XML_FreeDoc)      \
    X(XML_Free)

#define HX_ZETFCMP_ENTRIES(X)                                                                                          \
    X(ArchiveClose) X(ArchiveGetBuffer) X(ArchiveGetBufferSize) X(ArchiveAddFile) X(ArchiveOptions) X(ArchiveCreate)

#define HX_ENTRY_SLOT(name) decltype(&::name) name = nullptr;
struct ZetasTable { HX_ZETAS_ENTRIES(HX_ENTRY_SLOT) };
struct ZetsrfTable { HX_ZETSRF_ENTRIES(HX_ENTRY_SLOT) };
struct ZetxmlTable { HX_ZETXML_ENTRIES(HX_ENTRY_SLOT) };
struct ZetfcmpTable { HX_ZETFCMP_ENTRIES(HX_ENTRY_SLOT) };
#undef HX_ENTRY_SLOT

// The bound tables; complete once LoadModules answered 0.
const ZetasTable& zetas();
const ZetsrfTable& zetsrf();
const ZetxmlTable& zetxml();
const ZetfcmpTable& zetfcmp();

QIVAPI_EXPORT ZETRESULT LoadModules(void);
QIVAPI_EXPORT void FreeModules(void);

// Opens an engine library by file name from this library's own folder, the one
// RUNPATH $ORIGIN names: a bare-name dlopen would consult the search path
// instead, and a root daemon that followed one could load a user's code.
void* openBesideSelf(const char* name);
// This library's own folder with its trailing "/"; empty when unknown.
bool ownFolder(char* buffer, std::uint32_t size);

// ---- Instances and items ---------------------------------------------------------

inline constexpr std::uint32_t kInstanceMark = 0x44494C43;  // "CLID"

struct XmlTable;
struct CryptBinding;
struct CommBinding;

struct QivapiInstance {
    std::uint32_t mark;
    std::uint32_t flags;
    std::uint32_t disinfect;
    void* analysisSystem;
    std::uint32_t antiviralStarted;
    std::uint32_t fileScanningStarted;
    void* sampleInfoManager;
    void* sampleSendManager;
    char* folder;
    std::uint32_t useCloud;
    std::uint32_t cloudValue;
    std::uint32_t analysePacked;
    std::uint32_t preScanning;
    std::uint32_t heuristicLevel;
    XmlTable* xml;
    CryptBinding* crypt;
    std::uint32_t showGoodware;
    std::uint32_t notifyAll;
    // The communication library bound for the cloud query and for the sample upload,
    // and which references on the shared managers this instance took.
    CommBinding* cloudBinding;
    CommBinding* sampleBinding;
    bool holdsCloudManager;
    bool holdsSampleInfoManager;
    bool holdsSampleSendManager;
};

struct QivapiItem {
    std::uint32_t type;
    void* file;
    std::uint32_t reserved;
    std::uint32_t format;
    // A memory item's length: the virtual file keeps the address of it.
    std::uint32_t bufferSize;
};

// The instance behind a handle, or null when it is none.
QivapiInstance* instanceOf(QIVAPI_CLID clid);

// Qivapi_SetConfigAnalysis for a caller that already holds the update lock.
ZETRESULT setAnalysisOption(QivapiInstance* instance, std::uint32_t functionality, std::uint32_t option,
                            std::uint32_t value);

// ---- Library-wide state ----------------------------------------------------------

// Held shared by every engine call and exclusively by a signature switch.
class SharedUpdateLock {
public:
    SharedUpdateLock();
    ~SharedUpdateLock();
    SharedUpdateLock(const SharedUpdateLock&) = delete;
    SharedUpdateLock& operator=(const SharedUpdateLock&) = delete;
};

// A signature switch turns the run's shared hold of the update lock into an
// exclusive one, so that it waits for analyses in progress, and back.
void updateLockToExclusive();
void updateLockToShared();

// Serialises module loading, the disinfect option and the network settings.
void enterGeneralLock();
void leaveGeneralLock();

// The calling thread's semaphore that an analysis waits on; created on first use,
// closed when the thread ends.
void* threadSemaphore();

// The detection-name cache: false when the identifier has no name yet.
bool cachedName(std::uint32_t id, char* name, std::uint32_t size);
void cacheName(std::uint32_t id, const char* name);

// ---- XML and crypto bindings -------------------------------------------------------

QIVAPI_EXPORT ZETRESULT XML_Init(XmlTable** table);
QIVAPI_EXPORT void XML_End(XmlTable* table);
QIVAPI_EXPORT ZETRESULT GetIntNodeValue(const XmlTable* table, const xmlNode* node, const char* name, std::int32_t* value);
QIVAPI_EXPORT ZETRESULT GetStrNodeValue(const XmlTable* table, const xmlNode* node, const char* name, char* text,
                                        std::uint32_t size, const xmlNode** found);
QIVAPI_EXPORT ZETRESULT XML_ParseIEXM(QIVAPI_CLID clid, const char* answer, std::uint32_t length);
QIVAPI_EXPORT ZETRESULT XML_ParseIEXM_IdDetection(QIVAPI_CLID clid, const char* answer, std::uint32_t length,
                                                  std::uint32_t id, char* name);
QIVAPI_EXPORT ZETRESULT CRYPT_Init(CryptBinding** binding);
QIVAPI_EXPORT void CRYPT_End(CryptBinding* binding);
// 0 when an update file's trailer verifies with the installation's key (payloadSize
// then gives the bytes before it); non-zero otherwise, and always without a crypto
// module or its verifier.
QIVAPI_EXPORT std::int32_t CRYPT_VerifyUpdateSignature(const CryptBinding* binding, const void* file,
                                                       std::uint32_t size, std::uint32_t* payloadSize);
QIVAPI_EXPORT ZETRESULT CRYPT_Decrypt(const CryptBinding* binding, void* buffer, std::uint32_t length);

// ---- Extended detection-name query ---------------------------------------------------

// Names the entries from the cache, asking the service for the others in batches.
QIVAPI_EXPORT ZETRESULT IEXMQuery(QivapiInstance* instance, QIVAPI_CLID_INFO_IEXM* query);
// One request to the service for distinct identifiers; their names go to the cache.
QIVAPI_EXPORT ZETRESULT IEXMQueryInternal(QivapiInstance* instance, const std::uint32_t* ids, std::uint32_t count);

// ---- Cloud communications (set-up of an instance) -----------------------------------

// 0 when the instance's cloud services are set up (or none is configured), 1 when not.
std::uint32_t InitializeCommunications(QivapiInstance* instance);
void FinalizeCommunications(QivapiInstance* instance);
