/*
 * libZetras: the RAS engine, the analysis system's cloud-analysis client. The facade
 * creates one engine per analysis-system instance, hands it its settings as numbered
 * properties and starts it; the coordinator hands it the signature records. Objects are
 * property bags the engine and its callers exchange. Results are engine result codes.
 */
#ifndef ZETRAS_H
#define ZETRAS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZETRAS_EXPORT __attribute__((visibility("default")))

/* Engine properties are numbered 0 to ZETRAS_ENGINE_PROPERTY_LAST. */
#define ZETRAS_PROP_CALLBACK 0u
#define ZETRAS_PROP_CALLBACK_CONTEXT 1u
#define ZETRAS_PROP_COMM_LIBRARY 3u  /* text with its NUL: the cloud communication library */
#define ZETRAS_PROP_COMM_MANAGER 4u  /* the cloud-query manager handle */
#define ZETRAS_PROP_CACHE_PRESENT 11u
#define ZETRAS_PROP_CACHE_ORDERS 12u
#define ZETRAS_ENGINE_PROPERTY_LAST 15u

/*
 * A cloud query object: set ZETRAS_OBJ_FILES to the files as 48-byte records (the MD5, then
 * the SHA-256, all zero when not known), then set ZETRAS_OBJ_ASK to an engine handle. That set
 * asks the cloud on the calling thread and answers the outcome, which ZETRAS_OBJ_STATUS keeps;
 * ZETRAS_OBJ_VERDICTS then holds one 84-byte cloud verdict per file, in file order (all zero
 * for a file the cloud did not answer, and for every file when the query failed). A verdict
 * starts with the file's MD5, then u32 classification, is-wanted, prevalence, stored, first
 * seen, category, type, flags, detection identifier, action identifier, malware identifier,
 * winning technology, little-endian.
 */
#define ZETRAS_OBJ_FILES 0x40000001u
#define ZETRAS_OBJ_ASK 0x40000002u
#define ZETRAS_OBJ_VERDICTS 0x40000003u
#define ZETRAS_OBJ_STATUS 0x80000001u

#define ZETRAS_ACTION_START 0u
#define ZETRAS_ACTION_FLUSH 1u
#define ZETRAS_ACTION_CANCEL 2u

ZETRAS_EXPORT uint32_t ZETRAS_CreateEngine(uint32_t flags, void** engine);
ZETRAS_EXPORT uint32_t ZETRAS_GetPropertyEngine(void* engine, uint32_t property, void* buffer, uint32_t size);
ZETRAS_EXPORT uint32_t ZETRAS_SetPropertyEngine(void* engine, uint32_t property, const void* data, uint32_t size);
ZETRAS_EXPORT uint32_t ZETRAS_Action(void* engine, uint32_t action);
ZETRAS_EXPORT uint32_t ZETRAS_ReleaseEngine(void* engine);
ZETRAS_EXPORT uint32_t ZETRAS_CreateObject(void** object);
ZETRAS_EXPORT uint32_t ZETRAS_GetPropertyObject(void* object, uint32_t property, void* buffer, uint32_t size);
ZETRAS_EXPORT uint32_t ZETRAS_SetPropertyObject(void* object, uint32_t property, const void* data, uint32_t size);
ZETRAS_EXPORT uint32_t ZETRAS_ReleaseObject(void* object);

#ifdef __cplusplus
}
#endif

#endif
