/*
 * libZetfss's mail archive: a message, a mailbox or a text carrying encoded files, walked as an
 * archive whose members are its parts. The walk only locates parts (their kind, byte ranges and
 * names); it never decodes them. The classes follow the objects-in-C runtime that libZetfss
 * carries its own copy of (zetfcmp.h's OOc and Array_ functions).
 *
 * Everything read here is outside input: the boundary stack is bounded, header fields are cut at
 * 1023 bytes, names at the 512-byte name buffer, and a container of 2 GiB or more is refused.
 */
#ifndef ZETFSS_ARCHIVE_H
#define ZETFSS_ARCHIVE_H

#include <stdarg.h>
#include <stdint.h>

#include "zetfss_mime.h"
#include "zetfss_streams.h"
#include "zetvfs.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ZETFSS_EXPORT
#define ZETFSS_EXPORT __attribute__((visibility("default")))
#endif

/* Part kinds. */
#define MIME_KIND_NO_BODY (-1)
#define MIME_KIND_NONE 0
#define MIME_KIND_TEXT 1
#define MIME_KIND_QP 2
#define MIME_KIND_BASE64 3
#define MIME_KIND_BINHEX 4
#define MIME_KIND_UU 5
#define MIME_KIND_XX 6
#define MIME_KIND_UU_TABLE 7

/* Answers of the archive calls. */
#define CMP_OK 0u
#define CMP_NO_MEMORY 1u
#define CMP_NOT_ARCHIVE 11u
#define CMP_NO_MORE 90u
#define CMP_UNSUPPORTED 99u
#define CMP_TYPE_MIME 0x801u

/* The most multipart boundaries open at once; a deeper multipart is read as text. */
#define MIME_MAX_BOUNDARIES 64
#define MIME_NAMES_ROOM 512

/* Multipart subtypes. */
#define MIME_SUBTYPE_NONE (-1)
#define MIME_SUBTYPE_MIXED 0
#define MIME_SUBTYPE_ALTERNATIVE 1
#define MIME_SUBTYPE_RELATED 2
#define MIME_SUBTYPE_DIGEST 3
#define MIME_SUBTYPE_PARALLEL 4
#define MIME_SUBTYPE_OTHER 5

typedef struct Boundary {
    char* name;
    int32_t length;
    int32_t seen;
    int32_t subtype;
    struct Boundary* next;
} Boundary;

/* One message header block. Address fields hold every value of the field; the others the last. */
typedef struct MsgHeader {
    struct MsgHeader* older;
    struct MsgHeader* newer;
    Ctext subject;
    Ctext from;
    Ctext to;
    Ctext cc;
    Ctext bcc;
    Ctext sender;
    Ctext replyTo;
    char* contentType;
    char* typeParameter;
    char* startParameter;
    char* charset;
    char* disposition;
    char* date;
    char* newsgroups;
    char* received;
    char* messageId;
    Boundary* owner;
    Ctext mmsResponseText;
    char* mmsTransactionId;
    char* mmsMessageType;
    int32_t start;
    int32_t reported;
} MsgHeader;

ZETFSS_EXPORT MsgHeader* MsgHeaderAppend(MsgHeader** newest, Boundary* owner, int32_t start);
ZETFSS_EXPORT void MsgHeaderRemoveFields(MsgHeader* record);
ZETFSS_EXPORT void MsgHeaderDeleteList(MsgHeader* newest);
ZETFSS_EXPORT void MsgHeaderAppendField(MsgHeader* record, const char* name, const char* value, const char* charset);
ZETFSS_EXPORT void MsgHeaderUpdateFieldText(MsgHeader* record, const char* name, const char* value);
/* The content type, then pairs of parameter name and value ended by a null name. */
ZETFSS_EXPORT void MsgHeaderAppendContentType(MsgHeader* record, const char* value, ...);
ZETFSS_EXPORT char** MsgHeaderFieldText(MsgHeader* record, const char* name);
ZETFSS_EXPORT Ctext* MsgHeaderFieldCtextSingle(MsgHeader* record, const char* name);
ZETFSS_EXPORT Ctext* MsgHeaderFieldCtextList(MsgHeader* record, const char* name);
ZETFSS_EXPORT Ctext* MsgHeaderFieldCtext(MsgHeader* record, const char* name);
ZETFSS_EXPORT void TextUpdate(char** field, const char* value);
ZETFSS_EXPORT const char* Qtext_from_MsgMIME(MsgHeader* record, const char* name);
ZETFSS_EXPORT const char* Dtext_from_MsgMIME(MsgHeader* record, const char* name);
ZETFSS_EXPORT EncodedWord* Ctext_from_MsgMIME(MsgHeader* record, const char* name);

/* The name list of an archive with a single name: one Ctext whose only segment is the name
 * (not copied). */
ZETFSS_EXPORT Ctext** MIME_NameList_degenerate(const char* charset, const char* name, int32_t length);
ZETFSS_EXPORT void MIME_NameList_degenerate_free(Ctext** list);

/* ---- Archive classes ------------------------------------------------------------------------ */

typedef struct OOcClass OOcClass;
typedef struct CMPArchive CMPArchive;
typedef struct CmpHandle CmpHandle;

typedef int32_t (*CmpSizeCheck)(void* context, int32_t first, int32_t second);
typedef uint32_t (*CmpAnomalyFunction)(void* context, uint32_t code, int32_t first, int32_t second);
typedef void (*CmpStreamClose)(CMPArchive* archive);
typedef int32_t (*CmpCheckSizeFunction)(CmpHandle* handle, int32_t first, int32_t second);
typedef void (*CmpResultFunction)(CmpHandle* handle, uint32_t value);

struct CMPArchive {
    OOcClass* klass;
    void* data;
    uint32_t reserved0;
    uint32_t reserved1;
    CmpHandle* owner;
    CmpCheckSizeFunction checkSize;
    CmpResultFunction setResult;
    FichComp* file;
    uint32_t reserved2;
    uint32_t spare;
    int32_t minusOne;
    uint32_t reserved3;
    uint32_t reserved4;
    CmpStreamClose streamClose;
    void* stream;
    Ctext** nameList;
    CmpHandle* ownerAgain;
    uint32_t result;
};

/* The class record: the runtime's five words, the data size, then the operations. */
typedef struct CMPArchiveClass {
    uint32_t size;
    OOcClass* base;
    void* autoMarker;
    void* (*ctor)(void* self, va_list* args);
    void (*dtor)(void* self);
    uint32_t dataSize;
    const char* (*name)(CMPArchive* self);
    Ctext** (*nameList)(CMPArchive* self);
    int32_t (*size1)(CMPArchive* self);
    int32_t (*size2)(CMPArchive* self);
    int32_t (*sizeEst)(COORD_CLID* engine, CMPArchive* self);
    uint32_t (*flags)(CMPArchive* self);
    uint32_t (*result)(CMPArchive* self);
    uint32_t (*findFirst)(COORD_CLID* engine, CMPArchive* self, FichComp* file, CmpHandle* handle);
    uint32_t (*findNext)(COORD_CLID* engine, CMPArchive* self, FichComp* file, CmpHandle* handle);
    void (*solid)(CMPArchive* self);
    uint32_t (*open)(COORD_CLID* engine, CMPArchive* self);
    uint32_t (*update)(COORD_CLID* engine, CMPArchive* self, FichComp* content);
    uint32_t (*erase)(COORD_CLID* engine, CMPArchive* self);
    uint32_t (*rename)(COORD_CLID* engine, CMPArchive* self, const char* newName);
    /* The mail archives' own. */
    const void* (*getContent)(CMPArchive* self, int32_t type);
    Ctext** (*getNameList)(CMPArchive* self);
    MsgHeader* (*getHeaderMsg)(CMPArchive* self);
    uint32_t (*replaceHeaders)(COORD_CLID* engine, CMPArchive* self, va_list* args);
    uint32_t (*replaceMsg)(COORD_CLID* engine, CMPArchive* self, FichComp* body, va_list* args);
    uint32_t (*insertBodyPart)(COORD_CLID* engine, CMPArchive* self, uint32_t position, const char* text, uint32_t size,
        uint32_t encoding, const char* contentType, void* list);
} CMPArchiveClass;

#define CMP_MEMBER_NAMES_ROOM 376
#define CMP_MEMBER_FOLDER_ROOM 4096

struct CmpHandle {
    CMPArchive* object;
    uint32_t count;
    char memberNames[CMP_MEMBER_NAMES_ROOM];
    char memberFolder[CMP_MEMBER_FOLDER_ROOM];
    int32_t size;
    uint32_t type;
    const char* name;
    uint32_t reserved0;
    CmpSizeCheck sizeCheck;
    void* sizeCheckContext;
    uint32_t reserved1;
    CmpAnomalyFunction anomaly;
    void* anomalyContext;
    int32_t* closingHook;
    uint32_t reserved2;
};

ZETFSS_EXPORT extern CMPArchiveClass class_CMPArchive;
ZETFSS_EXPORT extern CMPArchiveClass class_CMPArchiveMime;
ZETFSS_EXPORT extern CMPArchiveClass class_CMPArchiveMIME;
ZETFSS_EXPORT void class_CMPArchive_Ctor(OOcClass* klass);
ZETFSS_EXPORT void class_CMPArchiveMime_Ctor(OOcClass* klass);
ZETFSS_EXPORT void class_CMPArchiveMIME_Ctor(OOcClass* klass);
/* The mail archive's constructor takes the engine handle after the base class's arguments. */
ZETFSS_EXPORT void* CMPArchiveMIME_Ctor(void* self, va_list* args);
ZETFSS_EXPORT void CMPArchiveMIME_Dtor(void* self);
ZETFSS_EXPORT void* CMPArchive_Ctor(void* self, va_list* args);
ZETFSS_EXPORT void CMPArchive_Dtor(void* self);

/* The small archiver class no archive of this system derives from. */
typedef struct ArchiverClass {
    uint32_t size;
    OOcClass* base;
    void* autoMarker;
    void* (*ctor)(void* self, va_list* args);
    void (*dtor)(void* self);
    uint32_t dataSize;
    void (*slot1)(void);
    void (*slot2)(void);
    void (*slot3)(void);
} ArchiverClass;
ZETFSS_EXPORT extern ArchiverClass class_Archiver;
ZETFSS_EXPORT void class_Archiver_Ctor(OOcClass* klass);
ZETFSS_EXPORT void* Archiver_Ctor(void* self, va_list* args);
ZETFSS_EXPORT void Archiver_Dtor(void* self);

/* The base class's operations. */
ZETFSS_EXPORT const char* CMPArchiveNULL_Name(CMPArchive* self);
ZETFSS_EXPORT Ctext** CMPArchiveNULL_NameList(CMPArchive* self);
ZETFSS_EXPORT int32_t CMPArchiveNULL_Size(CMPArchive* self);
ZETFSS_EXPORT int32_t CMPArchiveNULL_SizeEst(COORD_CLID* engine, CMPArchive* self);
ZETFSS_EXPORT uint32_t CMPArchiveNULL_Flags(CMPArchive* self);
ZETFSS_EXPORT uint32_t CMPArchiveNULL_Result(CMPArchive* self);
ZETFSS_EXPORT uint32_t CMPArchiveNULL_Find(COORD_CLID* engine, CMPArchive* self, FichComp* file, CmpHandle* handle);
ZETFSS_EXPORT void CMPArchiveNULL_Solid(CMPArchive* self);
ZETFSS_EXPORT void CMPArchive_Set_ffcb(
    CMPArchive* self, CmpHandle* owner, CmpCheckSizeFunction checkSize, CmpResultFunction setResult);
ZETFSS_EXPORT void CMPArchive_Stream_Close(CMPArchive* self);
ZETFSS_EXPORT uint32_t CMPArchive_ReportAnomaly(CMPArchive* self, uint32_t code, int32_t first, int32_t second);

/* Opening and closing an archive handle. Type 0 detects it. */
ZETFSS_EXPORT uint32_t FindFirstCmpAnomalies(
    COORD_CLID* engine, CmpHandle** handle, FichComp* file, uint32_t type, CmpAnomalyFunction anomaly, void** context);
ZETFSS_EXPORT uint32_t FindFirstCmp(COORD_CLID* engine, CmpHandle** handle, FichComp* file, uint32_t type);
ZETFSS_EXPORT void FindCloseCmp(COORD_CLID* engine, CmpHandle* handle);
ZETFSS_EXPORT uint32_t CmpGetType(const CmpHandle* handle);
ZETFSS_EXPORT int32_t CmpCheckSize(CmpHandle* handle, int32_t first, int32_t second);
ZETFSS_EXPORT void CmpSetResult(CmpHandle* handle, uint32_t value);
ZETFSS_EXPORT uint32_t ReplaceHeadersMIME_va(COORD_CLID* engine, CmpHandle* handle, va_list* args);
ZETFSS_EXPORT uint32_t ReplaceMsgMIME_va(COORD_CLID* engine, CmpHandle* handle, FichComp* body, va_list* args);
/* The new part goes last for a negative position, else first; size -1 is the text's length;
 * `encoding` carries the transfer encoding's text (or none) as the 32-bit word the exports pass. */
ZETFSS_EXPORT uint32_t InsertBodyPartMIME_va(COORD_CLID* engine, CmpHandle* handle, uint32_t position, const char* text,
    uint32_t size, uint32_t encoding, const char* contentType, void* list);
ZETFSS_EXPORT uint32_t EsFicheroComprimidoHVF(COORD_CLID* engine, FichComp* file);
ZETFSS_EXPORT uint32_t EsFicheroComprimido(COORD_CLID* engine, const void* buffer, uint32_t length, FichComp* file);
ZETFSS_EXPORT uint32_t EsFicheroMime(COORD_CLID* engine, const void* buffer, uint32_t length, FichComp* file);
ZETFSS_EXPORT int32_t COORD_VFilelength4(COORD_CLID* engine, FichComp* file);
/* The container's own name; none in this system. */
ZETFSS_EXPORT const char* archive_name(COORD_CLID* engine, FichComp* file);

/* ---- The mail archive ----------------------------------------------------------------------- */

/* 1 when a file is given: the walk itself decides whether it is mail. */
ZETFSS_EXPORT int DetectMIME(COORD_CLID* engine, const void* buffer, uint32_t length, FichComp* file);

typedef struct MimeScan MimeScan;

ZETFSS_EXPORT uint32_t CMPArchiveMIME_FindFirst(COORD_CLID* engine, CMPArchive* self);
ZETFSS_EXPORT uint32_t CMPArchiveMIME_FindNext(COORD_CLID* engine, CMPArchive* self);
ZETFSS_EXPORT void ResetMIME(MimeScan* scan);
ZETFSS_EXPORT const char* CMPArchiveMIME_GetName(CMPArchive* self);
ZETFSS_EXPORT Ctext** CMPArchiveMIME_GetNameList(CMPArchive* self);
ZETFSS_EXPORT Ctext** CMPArchiveMIME_GetNameListX(CMPArchive* self);
ZETFSS_EXPORT int32_t CMPArchiveMIME_GetSize(CMPArchive* self);
ZETFSS_EXPORT int32_t CMPArchiveMIME_GetSizeEst(COORD_CLID* engine, CMPArchive* self);
ZETFSS_EXPORT uint32_t CMPArchiveMIME_GetResult(CMPArchive* self);
ZETFSS_EXPORT uint32_t CMPArchiveMIME_Open(COORD_CLID* engine, CMPArchive* self);
/* 0 content type, 1 charset, 2 disposition, 3 content id (texts), 4 the location Ctext. */
ZETFSS_EXPORT const void* CMPArchiveMIME_GetContent(CMPArchive* self, int32_t type);
ZETFSS_EXPORT MsgHeader* CMPArchiveMIME_GetHeaderMsg(CMPArchive* self);

/* The scan context behind a mail archive object is its private data. */
ZETFSS_EXPORT int32_t MIME_GetOffsetMsg(MimeScan* scan);
ZETFSS_EXPORT int32_t MIME_GetErrorPos(const MimeScan* scan);
ZETFSS_EXPORT int32_t MIME_GetErrorDat(const MimeScan* scan);
ZETFSS_EXPORT const char* MIME_GetNameBundle(const MimeScan* scan);
ZETFSS_EXPORT const char* MIME_GetEOL(const MimeScan* scan);
ZETFSS_EXPORT Boundary* MIME_GetBoundaryList(const MimeScan* scan);

/* Rewriting. Lists are pairs of field name and value ended by a null name, passed by the
 * address of the array's pointer; a null value removes the field. */
ZETFSS_EXPORT uint32_t CMPArchiveMIME_ReplaceMessage(
    COORD_CLID* engine, CMPArchive* self, FichComp* body, va_list* args);
ZETFSS_EXPORT uint32_t CMPArchiveMIME_ReplaceHeaders(COORD_CLID* engine, CMPArchive* self, va_list* args);
ZETFSS_EXPORT uint32_t CMPArchiveMIME_InsertBodyPart(COORD_CLID* engine, CMPArchive* self, uint32_t position,
    const char* text, uint32_t size, uint32_t encoding, const char* contentType, void* list);
/* Gives the current part a new file name (its folder kept); 12 for parts that cannot get one. */
ZETFSS_EXPORT uint32_t CMPArchiveMIME_Rename(COORD_CLID* engine, CMPArchive* self, const char* newName);
ZETFSS_EXPORT uint32_t RenameHeader(MimeScan* scan, COORD_CLID* engine, FichComp* file, int32_t position,
    const char* parameter, Ctext* ctext, const char* newName);
ZETFSS_EXPORT uint32_t CMPArchiveMIME_Update(COORD_CLID* engine, CMPArchive* self, FichComp* content);
ZETFSS_EXPORT uint32_t CMPArchiveMIME_Delete(COORD_CLID* engine, CMPArchive* self);
/* Moves the container's bytes from `position` on by `delta`, and the walk's positions with them. */
ZETFSS_EXPORT uint32_t Shift(MimeScan* scan, COORD_CLID* engine, FichComp* file, int32_t position, int32_t delta);
ZETFSS_EXPORT CmpHandle* OpenMessage(COORD_CLID* engine, FichComp* file);
ZETFSS_EXPORT uint32_t ReplaceHeaders_va(FichComp* file, COORD_CLID* engine, va_list* args);
ZETFSS_EXPORT uint32_t ReplaceHeaders(COORD_CLID* engine, FichComp* file, ...);

/* The header filter over a stream pair: the block at `blockStart` of the input's file copied to
 * the output with the list's fields replaced or removed and missing ones added (mode 1; mode 0
 * refuses to write content fields, 99), or only the listed fields kept (mode -1). */
typedef void (*MMHeaderCallback)(void* data, const char* name, const char* value);
ZETFSS_EXPORT uint32_t FilterHeaders_va(CMP_StreamS* pair, COORD_CLID* engine, int32_t blockStart, const char* eol,
    MMHeaderCallback callback, void* data, int32_t mode, va_list* args);
ZETFSS_EXPORT uint32_t FilterHeaders(CMP_StreamS* pair, COORD_CLID* engine, int32_t blockStart, const char* eol,
    MMHeaderCallback callback, void* data, int32_t mode, ...);
/* One field, folded after each ";" and padded to `target` bytes when given; its length, or -1
 * when it would pass 1023 bytes. */
ZETFSS_EXPORT int32_t FoldHeader(
    COORD_CLID* engine, CMP_StreamO* out, const char* name, const char* value, const char* eol, int32_t target);
ZETFSS_EXPORT int32_t WriteHeader(
    COORD_CLID* engine, CMP_StreamO* out, const char* name, const char* value, const char* eol);
/* The end of line, or a NUL byte when it is empty. */
ZETFSS_EXPORT uint32_t SPutEOL(COORD_CLID* engine, CMP_StreamO* out, const char* eol);
/* One new body part: 2 for a transfer encoding other than text, quoted-printable or Base64. */
ZETFSS_EXPORT uint32_t build_part(CMP_StreamO* out, COORD_CLID* engine, const char* boundary, const char* eol,
    const char* text, uint32_t size, const char* encoding, const char* contentType, const char* const* const* list);
/* The part builder's pieces. A Content-Type value: the type and the list's parameters ("name"
 * alone or "=value", "name=" with its value quoted); the envelope's "multipart/mixed" value with
 * a boundary (both Pmalloc'd texts, null without memory). */
ZETFSS_EXPORT char* mime_assemble_header_value(const char* type, const char* const* const* list);
ZETFSS_EXPORT char* NewHeader(const char* boundary);
/* The list's extra fields ("name:"), each as name, a space, the value and the end of line. */
ZETFSS_EXPORT uint32_t mime_build_header(
    COORD_CLID* engine, CMP_StreamO* out, const char* eol, const char* const* const* list);
ZETFSS_EXPORT uint32_t build_field(
    COORD_CLID* engine, CMP_StreamO* out, const char* name, const char* value, const char* eol);
ZETFSS_EXPORT uint32_t build_value(COORD_CLID* engine, CMP_StreamO* out, const char* value);
/* A memory file holding `size` bytes of the text (UINT32_MAX: up to its NUL). */
ZETFSS_EXPORT uint32_t VOpenStrZ(COORD_CLID* engine, MemFile** file, const char* text, uint32_t size);
/* The rest of the input in a transfer encoding: "base64" (76-character lines), "quoted-printable",
 * or text (null, "7bit", "8bit", "binary": pieces of at most 98 bytes ended by `eol`); 2 for any
 * other. encode_content does it for a text, read from a memory file that holds it. */
ZETFSS_EXPORT uint32_t Encode(
    COORD_CLID* engine, CMP_StreamI* in, CMP_StreamO* out, const char* encoding, const char* eol);
ZETFSS_EXPORT uint32_t encode_content(
    COORD_CLID* engine, CMP_StreamO* out, const char* text, uint32_t size, const char* encoding, const char* eol);
/* Opens a gap of the memory file's length at `at` in the container and copies the file into it. */
ZETFSS_EXPORT uint32_t write_part(MimeScan* scan, COORD_CLID* engine, FichComp* file, int32_t at, MemFile* part);
/* The header filter's callback of the part header replacement: a new transfer encoding changes
 * the part's kind (`data` is the scan context). */
ZETFSS_EXPORT void ContentHeaderUpdate(void* data, const char* name, const char* value);


#ifdef __cplusplus
}
#endif

#endif
