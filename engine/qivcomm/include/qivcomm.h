/*
 * libqivcomm: the engine's cloud communication library. A manager per protocol (the cloud
 * file query or the sample upload) holds the server URL and the proxy; channels of a manager
 * hold the HTTP handles; a request on a channel is one exchange with the cloud. libcurl is
 * not linked: it is opened by name at run time, and its easy interface is re-exported through
 * the QIVCOMM_ forwarders for the engine's own HTTP requests.
 *
 * Every function returns one of the result codes below. Objects have no lock: a manager with
 * its channels, and each request, are used by one thread at a time; the one cross-thread call
 * is CommCancel on a request another thread is running.
 */
#ifndef QIVCOMM_H
#define QIVCOMM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QIVCOMM_EXPORT __attribute__((visibility("default")))

/* Result codes. */
#define COMM_OK 0
#define COMM_CURL_UNAVAILABLE 1     /* libcurl not loaded; also a failed start-up socket action */
#define COMM_NOT_SUPPORTED (-244)   /* not for this protocol, unknown parameter, bad "Function" */
#define COMM_MISSING_ARGUMENT (-246)
#define COMM_NOT_FOUND (-247)       /* unknown data name, nothing prepared, items missing */
#define COMM_BUFFER_TOO_SMALL (-249) /* the needed size is stored in the length argument */
#define COMM_FAILURE (-256)         /* memory, libcurl, the exchange, HTTP status other than 200 */

/* Protocol of a manager. */
typedef enum TCommESystem {
    COMM_SYSTEM_FILE_QUERY = 0,
    COMM_SYSTEM_SAMPLE_UPLOAD = 2
} TCommESystem;

/* State of a channel: 1 once the manager's URL was set again after the channel took it
 * (the channel keeps posting to its old URL). */
typedef enum TCommEState {
    COMM_STATE_CURRENT_URL = 0,
    COMM_STATE_URL_CHANGED = 1
} TCommEState;

/* Status of a request. */
typedef enum _TRequestStatus {
    COMM_REQUEST_IDLE = 0,
    COMM_REQUEST_RUNNING = 1,
    COMM_REQUEST_SUCCEEDED = 2,
    COMM_REQUEST_FAILED = 3,
    COMM_REQUEST_CANCELLING = 4
} _TRequestStatus;

typedef void (*TCommCallback)(void* request, void* context);

/* ---- Libraries, managers, channels, requests ----------------------------- */

QIVCOMM_EXPORT int32_t CommInitLibrary(void);
QIVCOMM_EXPORT int32_t CommReleaseLibrary(void);
QIVCOMM_EXPORT int32_t CommCreateManager(int32_t system, void** manager);
QIVCOMM_EXPORT int32_t CommSetUrl(void* manager, const char* url);
QIVCOMM_EXPORT int32_t CommSetProxy(void* manager, const char* proxy);
QIVCOMM_EXPORT int32_t CommReleaseManager(void* manager);
QIVCOMM_EXPORT int32_t CommCreateChannel(void* manager, void** channel);
QIVCOMM_EXPORT int32_t CommReleaseChannel(void* channel);
QIVCOMM_EXPORT int32_t CommGetState(void* channel, int32_t* state);
QIVCOMM_EXPORT int32_t CommCreateRequest(void* channel, void** request);
QIVCOMM_EXPORT int32_t CommReleaseRequest(void* request);
QIVCOMM_EXPORT int32_t CommAddParameter(void* request, const char* name, const void* value, uint32_t length);
QIVCOMM_EXPORT int32_t CommAddData(void* request, const char* name, const void* data, uint32_t length);
QIVCOMM_EXPORT int32_t CommStart(void* request, TCommCallback callback, void* context);
QIVCOMM_EXPORT int32_t CommCancel(void* request);
QIVCOMM_EXPORT int32_t CommGetReasonCode(void* request);
QIVCOMM_EXPORT int32_t CommGetParameter(void* request, const char* name, void* buffer, uint32_t* length);
QIVCOMM_EXPORT int32_t CommGetData(void* request, const char* name, void* buffer, uint32_t* length);

/* ---- libcurl binding and the forwarders libqivapi imports ---------------- */

/* 0 when libcurl is bound and initialised (each success counts one load), 1 when not. */
QIVCOMM_EXPORT int32_t loadCurl(void);
/* Undoes one load; the last one closes the library and returns the close result. */
QIVCOMM_EXPORT int32_t freeCurl(void);

QIVCOMM_EXPORT void* QIVCOMM_easy_init(void);
QIVCOMM_EXPORT int32_t QIVCOMM_easy_cleanup(void* handle);
QIVCOMM_EXPORT int32_t QIVCOMM_easy_setopt(void* handle, int32_t option, void* value);
QIVCOMM_EXPORT int32_t QIVCOMM_easy_getinfo(void* handle, int32_t info, void* value);
QIVCOMM_EXPORT int32_t QIVCOMM_easy_perform(void* handle);
QIVCOMM_EXPORT char* QIVCOMM_easy_escape(void* handle, const char* text, int32_t length);
QIVCOMM_EXPORT void QIVCOMM_curl_free(void* pointer);
QIVCOMM_EXPORT void* QIVCOMM_easy_duphandle(void* handle);
QIVCOMM_EXPORT void QIVCOMM_easy_reset(void* handle);
QIVCOMM_EXPORT void* QIVCOMM_slist_append(void* list, const char* text);
QIVCOMM_EXPORT void QIVCOMM_slist_free_all(void* list);
QIVCOMM_EXPORT int32_t QIVCOMM_global_init(int32_t flags);
QIVCOMM_EXPORT void QIVCOMM_global_cleanup(void);

/* Response body of one exchange, from the engine allocator, always one NUL after the body.
 * Bodies stop at QIVCOMM_MAX_BODY bytes: a server cannot make the engine grow without end. */
#define QIVCOMM_MAX_BODY (16u * 1024u * 1024u)
typedef struct _TResponseData {
    char* data;
    uint32_t length;
} _TResponseData;

QIVCOMM_EXPORT int32_t curlResponseCallback(void* easy, _TResponseData* response);
QIVCOMM_EXPORT uint32_t curlWriteCallback(const void* data, uint32_t size, uint32_t count, _TResponseData* response);

/* ---- Cloud file query ----------------------------------------------------- */

/* One verdict per answered file: hash (16, zero-padded), then 12 u32 fields, then 20 zeros. */
#define RUVELA_VERDICT_SIZE 84u

/* One signature entry and one file record of the engine's query packet, as parsed. */
typedef struct SIGNATURE_T {
    uint8_t type;
    uint8_t data[256];
    uint8_t length;
} SIGNATURE_T;

typedef struct FILEQUERY_T {
    uint8_t count;
    SIGNATURE_T signatures[256];
} FILEQUERY_T;

/* The prepared query of a request, engine memory. */
typedef struct _TRuvelaQuery {
    char* header;
    uint8_t* body;
    uint32_t bodyLength;
} _TRuvelaQuery;

/* The last response of a request: count verdict records of RUVELA_VERDICT_SIZE bytes. */
typedef struct _TRuvelaResponse {
    int32_t httpCode;
    uint8_t* records;
    uint16_t count;
    uint32_t elapsedMs;
    int32_t transferError;
} _TRuvelaResponse;

QIVCOMM_EXPORT int32_t addRuvelaRequest(void* request, const void* packet, uint32_t length);
/* The Base64 header text from engine memory (Pfree), or null. */
QIVCOMM_EXPORT char* createRuvelaHeader(const void* packet, uint32_t length);
/* The body into buffer; with a missing or too small buffer nothing is written, the needed
 * size is stored and COMM_BUFFER_TOO_SMALL answered; COMM_FAILURE for a packet refused. */
QIVCOMM_EXPORT int32_t createRuvelaBody(const void* packet, uint32_t length, void* buffer, uint32_t* size);
/* The body of parsed files, as createRuvelaBody for the buffer and its size. */
QIVCOMM_EXPORT int32_t createRuvelaFilesQuery(const FILEQUERY_T* files, uint32_t count, void* buffer, uint32_t* size);
/* Each walks from `position` with *left bytes left and answers the position after what it
 * read, or null for an invalid entry or record; nothing is read past *left bytes. */
QIVCOMM_EXPORT const uint8_t* parseSignature(const uint8_t* position, uint32_t* left, SIGNATURE_T* slot);
QIVCOMM_EXPORT const uint8_t* parseFile(const uint8_t* position, uint32_t* left, FILEQUERY_T* file);
/* Runs the exchange of a prepared query on the request's channel; on 0 *response is new. */
QIVCOMM_EXPORT int32_t doHttpPost(void* request, const _TRuvelaQuery* query, _TRuvelaResponse** response);
/* The response of an HTTP code and body, engine memory; null when no memory is left. */
QIVCOMM_EXPORT _TRuvelaResponse* parseRuvelaResponse(int32_t httpCode, const void* body, uint32_t length);

/* ---- Sample upload ---------------------------------------------------------- */

/* Items of a request, in this order. */
enum {
    VAZ_ITEM_MUID,
    VAZ_ITEM_MD5,
    VAZ_ITEM_MD5CHECKSUM,
    VAZ_ITEM_IDPRODUCT,
    VAZ_ITEM_VERSION,
    VAZ_ITEM_IDMODULE,
    VAZ_ITEM_FUNCTION,
    VAZ_ITEM_TIMEOUT,
    VAZ_ITEM_VAZORIGIN,
    VAZ_ITEM_FICHERO,
    VAZ_ITEM_COUNT
};

typedef struct _TVazItem {
    uint8_t* copy; /* engine memory, exactly the given length; null when not given */
    uint32_t length;
} _TVazItem;

typedef struct _TVazQuery {
    char* header;
    uint8_t* body;
    int32_t bodyLength;
    _TVazItem items[VAZ_ITEM_COUNT];
} _TVazQuery;

typedef struct _TVazResponse {
    int32_t httpCode;
    int32_t count;
    uint8_t* notStored; /* one byte per file: 1 when the cloud lacks it */
    uint32_t elapsedMs;
    int32_t transferError;
} _TVazResponse;

/* 1 when the items suffice for their "Function", else 0. */
QIVCOMM_EXPORT int32_t CheckAllConfigured(const _TVazQuery* query);
/* The header text of the items, engine memory (Pfree), or null. */
QIVCOMM_EXPORT char* createVazHeader(const _TVazQuery* query);
/* The question and the send of the request's items; on 0 the request holds the response. */
QIVCOMM_EXPORT int32_t doInfo(void* request);
QIVCOMM_EXPORT int32_t doSend(void* request);

/* The 5-byte form of a header version, and hexadecimal texts as bytes. */
QIVCOMM_EXPORT void toHex(const char* text, uint32_t textLength, uint8_t* bytes, uint32_t count);
QIVCOMM_EXPORT void toHexMUID(const char* text, uint32_t length, uint8_t* bytes, uint32_t count);
QIVCOMM_EXPORT void toHexVersion(const char* text, uint32_t length, uint8_t* bytes, uint32_t count);

/* Base64 text of serialized message bytes, from engine memory (Pfree); an empty text when the
 * encoding cannot be made, null only when no memory is left at all. */
QIVCOMM_EXPORT char* protobufferToBase64(const void* bytes, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif
