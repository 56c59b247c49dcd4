// The sample upload: a request collects named items; "Function" 3 asks the cloud whether it
// already stores the file (a RUZO.FileUploadQuery), 1 sends the file's bytes.
#pragma once

#include "Objects.h"

#include "qivcomm.h"

#include <cstdint>

namespace qivcomm {

int32_t addVaz30Data(ZetcommRequest& request, const char* name, const void* data, uint32_t length);
int32_t addVaz30Parameter(ZetcommRequest& request, const char* name, const void* value, uint32_t length);
int32_t getVaz30Parameter(const ZetcommRequest& request, const char* name, void* buffer, uint32_t* length);
int32_t startVaz30(ZetcommRequest& request);
int32_t getVaz30ReasonCode(const ZetcommRequest& request);
int32_t getVaz30Data(const ZetcommRequest& request, const char* name, void* buffer, uint32_t* length);
void freeVazQuery(_TVazQuery* query);
void freeVazResponse(_TVazResponse* response);

} // namespace qivcomm
