/*
 * libZetfcmp: compressed streams and the in-memory archive builder. The function
 * interface library loads it by name and binds the six Archive calls to build
 * sample packets.
 */
#ifndef ZETFCMP_H
#define ZETFCMP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZETFCMP_EXPORT __attribute__((visibility("default")))

#define ARCHIVE_TYPE_ZIP 1u

ZETFCMP_EXPORT uint32_t ArchiveCreate(void** archive, uint32_t type);
ZETFCMP_EXPORT uint32_t ArchiveOptions(void* archive, uint32_t option, ...);
ZETFCMP_EXPORT uint32_t ArchiveAddFile(void* archive, const char* name, const void* data, uint32_t size);
ZETFCMP_EXPORT uint32_t ArchiveGetBufferSize(void* archive, uint32_t* size);
ZETFCMP_EXPORT uint32_t ArchiveGetBuffer(void* archive, void* buffer, int32_t size);
ZETFCMP_EXPORT uint32_t ArchiveClose(void* archive);

#ifdef __cplusplus
}
#endif

#endif
