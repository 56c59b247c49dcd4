// The sample upload: a request collects named items; "Function" 3 asks the cloud whether it
// already stores the file (a RUZO.FileUploadQuery), 1 sends the file's bytes.
#pragma once

#include "Objects.h"

#include <cstdint>

namespace qivcomm {

enum VazItem {
    kItemMuid,
    kItemMd5,
    kItemMd5Checksum,
    kItemIdProduct,
    kItemVersion,
    kItemIdModule,
    kItemFunction,
    kItemTimeout,
    kItemVazOrigin,
    kItemFichero,
    kItemCount
};

struct VazValue {
    uint8_t* copy = nullptr; // engine memory, exactly the given length
    uint32_t length = 0;
};

struct _TVazQuery {
    char* header = nullptr;
    uint8_t* body = nullptr;
    int32_t bodyLength = 0;
    VazValue items[kItemCount];
};

struct _TVazResponse {
    int32_t httpCode = 0;
    int32_t count = 0;
    uint8_t* notStored = nullptr; // one byte per file: 1 when the cloud lacks it
    uint32_t elapsedMs = 0;
    int32_t transferError = 0;
};

bool CheckAllConfigured(const _TVazQuery* query);
// The header text of the items, engine memory, or null.
char* createVazHeader(const _TVazQuery& query);

int32_t addVaz30Data(ZetcommRequest& request, const char* name, const void* data, uint32_t length);
int32_t addVaz30Parameter(ZetcommRequest& request, const char* name, const void* value, uint32_t length);
int32_t getVaz30Parameter(const ZetcommRequest& request, const char* name, void* buffer, uint32_t* length);
int32_t startVaz30(ZetcommRequest& request);
int32_t getVaz30ReasonCode(const ZetcommRequest& request);
int32_t getVaz30Data(const ZetcommRequest& request, const char* name, void* buffer, uint32_t* length);
void freeVazQuery(_TVazQuery* query);
void freeVazResponse(_TVazResponse* response);

} // namespace qivcomm
