#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Kinds of Qivapi_GetConfigSystem.
enum : uint32_t {
    QIVAPI_SYSTEM_INFO_VERSION = 1,
    QIVAPI_SYSTEM_INFO_UPDATE = 2,
    QIVAPI_SYSTEM_INFO_MUID = 4,
};

// Result of a client call that could not reach the engine.
constexpr uint32_t QIVAPI_CLIENT_NOT_CONNECTED = 0xC0000001u;

// Reads one system-information record of the engine into data; *size holds the buffer's size
// on entry and the record's size on return. 0 on success.
uint32_t Qivapi_GetConfigSystem(uint32_t kind, void* data, uint32_t* size);

// Handles of an engine instance and of an opened item: pointer-sized and opaque.
typedef void* QIVAPI_CLID;
typedef void* QIVAPI_ITEM;

// Result of a call that failed inside the engine.
constexpr uint32_t QIVAPI_EXCEPTION_OCCURRED = 0xC0000014u;

// Item kinds of INFO_ITEM.Type.
constexpr uint32_t QIVAPI_ITEM_TYPE_FILE = 1;

// An item to open: here always a file by path. Zero-filled before use.
struct INFO_FILE {
    uint32_t cbSize;
    char Path[4096];
    char Mode[8];
};
struct INFO_ITEM {
    uint32_t Type;
    uint32_t ItemFormat;
    union {
        INFO_FILE InfoFile;
    } ItemData;
};
static_assert(sizeof(INFO_ITEM) == 4116);
static_assert(offsetof(INFO_ITEM, ItemData) == 8);
static_assert(offsetof(INFO_ITEM, ItemData.InfoFile.Path) == 12);
static_assert(offsetof(INFO_ITEM, ItemData.InfoFile.Mode) == 4108);

// Where a file sent for analysis comes from. Zero-filled before use.
struct QIVAPI_DETECTION_INFO {
    uint32_t origin;
    uint32_t engine;
    char engine_version[4096];
    char resident_type[4096];
};
static_assert(sizeof(QIVAPI_DETECTION_INFO) == 8200);
static_assert(offsetof(QIVAPI_DETECTION_INFO, engine_version) == 8);
static_assert(offsetof(QIVAPI_DETECTION_INFO, resident_type) == 4104);

// 0 when *item now holds the opened item.
uint32_t Qivapi_OpenItem(QIVAPI_CLID clid, INFO_ITEM* info, QIVAPI_ITEM* item);
// 0 when the file was handed over for upload.
uint32_t Qivapi_SendFile(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_DETECTION_INFO* detection);
// Closes the item and clears *item.
uint32_t Qivapi_CloseItem(QIVAPI_CLID clid, QIVAPI_ITEM* item);
}
