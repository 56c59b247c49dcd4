// Result codes of every engine interface (engine libraries, engine service).
//
// A result is an unsigned 32-bit value read as signed: zero or positive is
// success (including ZET_I_ALREADY_PRESENT), negative is not. The two top bits
// give the severity: 00 success, 01 success with information, 10 warning,
// 11 error. Callers that expect a particular warning (end of an enumeration,
// "not handled", partial start) compare its value before testing the sign.
//
// The names are plain global constants because they are the vocabulary of the
// engine's C function interfaces; sources in C++ and in every engine library
// share them.
#pragma once

#include <cstdint>

using ZETRESULT = std::uint32_t;

// Success.
inline constexpr ZETRESULT ZET_OK = 0x00000000u;
inline constexpr ZETRESULT ZET_I_ALREADY_PRESENT = 0x40000001u;

// Warnings: nothing is damaged, the normal result was not delivered.
inline constexpr ZETRESULT ZET_W_BUFFER_TOO_SMALL = 0x80000001u;
inline constexpr ZETRESULT ZET_W_NO_MORE_ITEMS = 0x80000002u;
inline constexpr ZETRESULT ZET_W_SHORT_READ = 0x80000003u;
inline constexpr ZETRESULT ZET_W_SHORT_WRITE = 0x80000004u;
inline constexpr ZETRESULT ZET_W_UNKNOWN_TYPE = 0x80000005u;
inline constexpr ZETRESULT ZET_W_NOT_SUPPORTED = 0x80000006u;
inline constexpr ZETRESULT ZET_W_PARTIAL = 0x80000007u;
inline constexpr ZETRESULT ZET_W_NOT_HANDLED = 0x80000008u;

// Errors.
inline constexpr ZETRESULT ZET_E_FAIL = 0xC0000001u;
inline constexpr ZETRESULT ZET_E_INVALID_PARAMETER = 0xC0000002u;
inline constexpr ZETRESULT ZET_E_INVALID_HANDLE = 0xC0000003u;
inline constexpr ZETRESULT ZET_E_MODULE_NOT_FOUND = 0xC0000004u;
inline constexpr ZETRESULT ZET_E_MODULE_INCOMPLETE = 0xC0000005u;
inline constexpr ZETRESULT ZET_E_NO_MEMORY = 0xC0000006u;
inline constexpr ZETRESULT ZET_E_INVALID_STATE = 0xC0000007u;
inline constexpr ZETRESULT ZET_E_ACCESS_DENIED = 0xC0000008u;
inline constexpr ZETRESULT ZET_E_PLUGIN_UNUSABLE = 0xC0000009u;
inline constexpr ZETRESULT ZET_E_NOT_FOUND = 0xC000000Au;
inline constexpr ZETRESULT ZET_E_INTEGRITY = 0xC000000Bu;
inline constexpr ZETRESULT ZET_E_INIT_FAILED = 0xC000000Cu;
inline constexpr ZETRESULT ZET_E_BAD_FORMAT = 0xC000000Du;
// 0xC000000E..0xC0000012: an archive plug-in's reasons for not opening a packed
// element; the function interface gives them the readings named here.
inline constexpr ZETRESULT ZET_E_UNKNOWN_FUNCTIONALITY = 0xC000000Eu;
inline constexpr ZETRESULT ZET_E_ABORTED = 0xC000000Fu;
inline constexpr ZETRESULT ZET_E_PACKED_UNREADABLE = 0xC0000010u;
inline constexpr ZETRESULT ZET_E_ACTION_FAILED = 0xC0000011u;
inline constexpr ZETRESULT ZET_E_INCOMPLETE_HANDLE = 0xC0000012u;
inline constexpr ZETRESULT ZET_E_XML_BUILD = 0xC0000013u;
inline constexpr ZETRESULT ZET_E_PACKET_BUILD = 0xC0000014u;
inline constexpr ZETRESULT ZET_E_NO_MACHINE_ID = 0xC0000015u;
inline constexpr ZETRESULT ZET_E_UPDATE_ROLLED_BACK = 0xC0000022u;
inline constexpr ZETRESULT ZET_E_CANNOT_CREATE = 0xC0000024u;
// A write found its file system full (or the writer's quota spent).
inline constexpr ZETRESULT ZET_E_DISK_FULL = 0xC0000025u;
inline constexpr ZETRESULT ZET_E_BAD_IMAGE = 0xC000007Bu;
inline constexpr ZETRESULT ZET_E_NOT_PE_IMAGE = 0xC0000130u;

// The engine service's own group (socket protocol, network and record sizes).
inline constexpr ZETRESULT QIVAPI_E_HTTP_FAILED = 0xD0000003u;
inline constexpr ZETRESULT QIVAPI_E_REMOTE_FILE_NOT_FOUND = 0xD0000009u;
inline constexpr ZETRESULT QIVAPI_E_REMOTE_SOCKET_CLOSED = 0xD000000Bu;
inline constexpr ZETRESULT QIVAPI_E_SOCKET = 0xD000000Cu;
inline constexpr ZETRESULT QIVAPI_E_LIBRARY_NOT_FOUND = 0xD000000Du;
inline constexpr ZETRESULT QIVAPI_E_BAD_MAGIC = 0xD000000Eu;
inline constexpr ZETRESULT QIVAPI_E_BAD_LENGTH = 0xD000000Fu;
inline constexpr ZETRESULT QIVAPI_E_UNKNOWN_MESSAGE = 0xD0000010u;
inline constexpr ZETRESULT QIVAPI_E_WRONG_STATE = 0xD0000011u;
inline constexpr ZETRESULT QIVAPI_E_NO_SUCH_OBJECT = 0xD0000012u;
inline constexpr ZETRESULT QIVAPI_E_WRONG_SIZE = 0xD0000013u;

// The sign rule: success is zero or positive as a signed 32-bit value.
constexpr bool zetSucceeded(ZETRESULT code) noexcept
{
    return static_cast<std::int32_t>(code) >= 0;
}

constexpr bool zetFailed(ZETRESULT code) noexcept
{
    return !zetSucceeded(code);
}

// Windows-style system error numbers (the platform layer's last error) as
// result codes; every number without its own reading is a general failure.
constexpr ZETRESULT zetFromSystemError(std::uint32_t error) noexcept
{
    switch (error) {
    case 0: return ZET_OK;
    case 2: return ZET_E_NOT_FOUND;                // file not found
    case 5: return ZET_E_ACCESS_DENIED;            // access denied
    case 6: return ZET_E_INVALID_HANDLE;           // invalid handle
    case 8:                                        // not enough memory
    case 14: return ZET_E_NO_MEMORY;               // out of memory
    case 87: return ZET_E_INVALID_PARAMETER;       // invalid parameter
    case 122: return ZET_W_BUFFER_TOO_SMALL;       // insufficient buffer
    default: return ZET_E_FAIL;
    }
}
