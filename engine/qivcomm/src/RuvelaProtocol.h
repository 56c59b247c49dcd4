// The cloud file query: the engine's query packet becomes a VQNS.Header and a
// ZAvezozed.FilesQuery body; the FilesResponse becomes one 84-byte verdict record per file.
#pragma once

#include "Objects.h"

#include "qivcomm.h"

#include <cstdint>

namespace qivcomm {

void freeRuvelaResponse(_TRuvelaResponse* response);
void freeRuvelaQuery(_TRuvelaQuery* query);

int32_t startRuvela(ZetcommRequest& request);
int32_t getRuvelaReasonCode(const ZetcommRequest& request);
int32_t getRuvelaData(const ZetcommRequest& request, const char* name, void* buffer, uint32_t* length);

} // namespace qivcomm
