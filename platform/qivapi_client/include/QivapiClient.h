#pragma once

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
}
