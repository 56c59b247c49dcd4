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

// One detection as the engine reports it; 42 bytes, packed, as on the engine socket.
#pragma pack(push, 1)
struct QIVAPI_MALWARE {
    uint8_t Reserved[8];          // copied with the record, never read
    uint32_t RecommendedAction;
    uint32_t DetectionId;
    uint32_t ActionPerformed;     // 0 nothing, 1 disinfected, 2 deleted
    uint32_t MalwareType;         // the category
    uint32_t MalwareSubType;      // the detection type
    uint8_t AnalyzedWithRuvela;   // non-zero when the cloud took part
    uint32_t CloudError;          // non-zero when the cloud part failed
    uint8_t IsStored;
    uint32_t MalwareId;
    uint32_t TechnologyId;        // 128 to 255 are cloud technologies
};
#pragma pack(pop)

// Result of a client call that could not reach the engine.
constexpr uint32_t QIVAPI_CLIENT_NOT_CONNECTED = 0xC0000001u;

// Reads one system-information record of the engine into data; *size holds the buffer's size
// on entry and the record's size on return. 0 on success.
uint32_t Qivapi_GetConfigSystem(uint32_t kind, void* data, uint32_t* size);
}

static_assert(sizeof(QIVAPI_MALWARE) == 42);
static_assert(offsetof(QIVAPI_MALWARE, RecommendedAction) == 8);
static_assert(offsetof(QIVAPI_MALWARE, AnalyzedWithRuvela) == 28);
static_assert(offsetof(QIVAPI_MALWARE, CloudError) == 29);
static_assert(offsetof(QIVAPI_MALWARE, IsStored) == 33);
static_assert(offsetof(QIVAPI_MALWARE, TechnologyId) == 38);
