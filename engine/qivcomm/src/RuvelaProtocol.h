// The cloud file query: the engine's query packet becomes a VQNS.Header and a
// ZAvezozed.FilesQuery body; the FilesResponse becomes one 84-byte verdict record per file.
#pragma once

#include "Objects.h"

#include <cstdint>

namespace qivcomm {

struct _TRuvelaQuery {
    char* header = nullptr; // engine memory
    uint8_t* body = nullptr; // engine memory
    uint32_t bodyLength = 0;
};

struct _TRuvelaResponse {
    int32_t httpCode = 0;
    uint8_t* records = nullptr; // count × RUVELA_VERDICT_SIZE, engine memory
    uint16_t count = 0;
    uint32_t elapsedMs = 0;
    int32_t transferError = 0;
};

// One parsed signature entry and one parsed file record of the packet.
struct SIGNATURE_T {
    uint8_t type;
    uint8_t data[256];
    uint8_t length;
};

struct FILEQUERY_T {
    uint8_t count;
    SIGNATURE_T signatures[256];
};

// Each walks from `position` with `left` bytes left and answers the position after what it
// read, or null for an invalid entry or record; it never reads past `left`.
const uint8_t* parseSignature(const uint8_t* position, uint32_t& left, SIGNATURE_T& slot);
const uint8_t* parseFile(const uint8_t* position, uint32_t& left, FILEQUERY_T& file);

// The FilesQuery of parsed files; as createRuvelaBody for the buffer and its size.
int32_t createRuvelaFilesQuery(const FILEQUERY_T* files, uint32_t count, void* buffer, uint32_t* size);

// The response of an exchange; null when no memory is left.
_TRuvelaResponse* parseRuvelaResponse(long httpCode, const char* body, uint32_t length);
void freeRuvelaResponse(_TRuvelaResponse* response);
void freeRuvelaQuery(_TRuvelaQuery* query);

int32_t startRuvela(ZetcommRequest& request);
int32_t getRuvelaReasonCode(const ZetcommRequest& request);
int32_t getRuvelaData(const ZetcommRequest& request, const char* name, void* buffer, uint32_t* length);

} // namespace qivcomm
