/*
 * libZetfss's byte streams over open access elements of the coordinator (the StreamPadre of a
 * virtual file): a buffered input stream reading bytes and lines, a buffered output stream that
 * writes at its own file position, a pair of both, and whole-file reads, writes and block moves
 * at an offset. Reads and writes save and restore the element's offset, so a stream and direct
 * access can share one element. Result values: 0, 1 (out of memory), 6 (read failure),
 * 7 (write failure), 9 (seek or length failure), 0x1000 (end of data), 0x8000 + n (hook answer).
 */
#ifndef ZETFSS_STREAMS_H
#define ZETFSS_STREAMS_H

#include <stdint.h>

#include "zetvfs.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ZETFSS_EXPORT
#define ZETFSS_EXPORT __attribute__((visibility("default")))
#endif

#define CMP_STREAM_EOF 0x1000u
#define CMP_STREAM_READ_ERROR 6u
#define CMP_STREAM_WRITE_ERROR 7u
#define CMP_STREAM_SEEK_ERROR 9u
#define CMP_STREAM_HOOK_ERROR 0x8000u

/* Told of every block read or written. */
typedef void (*CMP_StreamObserver)(const void* data, uint32_t bytes, void* userData);
/* Receives every block before it is written; a non-zero answer n stops the write (0x8000 + n). */
typedef uint32_t (*CMP_StreamHook)(const void* data, uint32_t bytes, void* hookData);

typedef struct CMP_Stream {
    unsigned char* cur;
    uint32_t count;
    uint32_t size;
    unsigned char* buffer;
    unsigned char* begin;
    ZETFWDAT_OBJECT* file;
    int64_t file_pos;
    CMP_StreamObserver observer;
    void* observerData;
    uint32_t error;
} CMP_Stream;

struct CMP_StreamI;

/* How an input stream reaches its file: `read` fills the window with up to n bytes at file_pos
 * (`to` being the stream's buffer or the caller's) and answers the count or -1; `seek` moves the
 * file's own offset. Copy mode reads into `to`; pointer mode lets the access layer point the
 * window at its own data (at `to` when it has none). */
typedef struct CMP_StreamInputOps {
    int64_t (*read)(COORD_CLID* engine, struct CMP_StreamI* stream, void* to, uint32_t n);
    uint32_t (*seek)(COORD_CLID* engine, struct CMP_StreamI* stream, int64_t offset);
} CMP_StreamInputOps;

typedef struct CMP_StreamI {
    CMP_Stream x;
    int32_t lastByte;
    int32_t nuls;
    int32_t text;
    const CMP_StreamInputOps* ops;
} CMP_StreamI;

typedef struct CMP_StreamO {
    CMP_Stream x;
    CMP_StreamHook hook;
    void* hookData;
} CMP_StreamO;

typedef struct CMP_StreamS {
    CMP_StreamI in;
    CMP_StreamO out;
} CMP_StreamS;

ZETFSS_EXPORT uint32_t CMP_Stream_I_Open(CMP_StreamI* stream, uint32_t size);
ZETFSS_EXPORT uint32_t SiOpenPtr(CMP_StreamI* stream, uint32_t size);
ZETFSS_EXPORT uint32_t SiOpenText(CMP_StreamI* stream, uint32_t size);
ZETFSS_EXPORT uint32_t CMP_Stream_O_Open(CMP_StreamO* stream, uint32_t size);
ZETFSS_EXPORT uint32_t CMP_Stream_S_Open(
    COORD_CLID* engine, CMP_StreamS* pair, uint32_t inputSize, uint32_t outputSize);
ZETFSS_EXPORT uint32_t CMP_Stream_S_OpenPtr(
    COORD_CLID* engine, CMP_StreamS* pair, uint32_t inputSize, uint32_t outputSize);
ZETFSS_EXPORT uint32_t CMP_Stream_S_OpenText(
    COORD_CLID* engine, CMP_StreamS* pair, uint32_t inputSize, uint32_t outputSize);
ZETFSS_EXPORT void CMP_Stream_I_Close(COORD_CLID* engine, CMP_StreamI* stream);
ZETFSS_EXPORT void CMP_Stream_O_Close(CMP_StreamO* stream);
ZETFSS_EXPORT void CMP_Stream_S_Close(COORD_CLID* engine, CMP_StreamS* pair);
ZETFSS_EXPORT void CMP_Stream_X_Reset(CMP_Stream* stream);
ZETFSS_EXPORT void CMP_Stream_S_Reset(CMP_StreamS* pair);
ZETFSS_EXPORT void CMP_Stream_X_SetPPF(CMP_Stream* stream, CMP_StreamObserver observer, void* userData);
ZETFSS_EXPORT void CMP_Stream_O_SetCallBack(CMP_StreamO* stream, CMP_StreamHook hook, void* hookData);
ZETFSS_EXPORT uint32_t CMP_Stream_I_Bind(COORD_CLID* engine, CMP_StreamI* stream, ZETFWDAT_OBJECT* file);
ZETFSS_EXPORT uint32_t CMP_Stream_O_Bind(COORD_CLID* engine, CMP_StreamO* stream, ZETFWDAT_OBJECT* file);
ZETFSS_EXPORT uint32_t CMP_Stream_S_Bind(
    COORD_CLID* engine, CMP_StreamS* pair, ZETFWDAT_OBJECT* input, ZETFWDAT_OBJECT* output);
ZETFSS_EXPORT void CMP_Stream_I_Unbind(COORD_CLID* engine, CMP_StreamI* stream);
ZETFSS_EXPORT void CMP_Stream_O_Unbind(CMP_StreamO* stream);
ZETFSS_EXPORT void CMP_Stream_S_Unbind(COORD_CLID* engine, CMP_StreamS* pair);

/* Streams allocated and opened with the open function given (CMP_Stream_I_Open, SiOpenPtr,
 * SiOpenText; CMP_Stream_S_Open and its companions); null when either fails. Closed and freed
 * with their close functions and Pfree, a pair with CMP_Stream_S_Delete. */
typedef uint32_t (*CMP_StreamIOpen)(CMP_StreamI* stream, uint32_t size);
typedef uint32_t (*CMP_StreamSOpen)(COORD_CLID* engine, CMP_StreamS* pair, uint32_t inputSize, uint32_t outputSize);
ZETFSS_EXPORT CMP_StreamI* CMP_Stream_I_New(CMP_StreamIOpen open, uint32_t size);
ZETFSS_EXPORT CMP_StreamO* CMP_Stream_O_New(uint32_t size);
ZETFSS_EXPORT CMP_StreamS* CMP_Stream_S_New(
    COORD_CLID* engine, CMP_StreamSOpen open, uint32_t inputSize, uint32_t outputSize);
ZETFSS_EXPORT void CMP_Stream_S_Delete(COORD_CLID* engine, CMP_StreamS* pair);

/* The input operations. _Seek moves the file's offset (9 when it cannot). _ReadBuf reads up to
 * n bytes at file_pos into `to`, _ReadPtr points the window at them (the access layer's data, or
 * `to` filled); both leave the file's offset as it was, tell the observer, advance file_pos and
 * answer the count, or -1 when the file cannot be read there. */
ZETFSS_EXPORT uint32_t _Seek(COORD_CLID* engine, CMP_StreamI* stream, int64_t offset);
ZETFSS_EXPORT int64_t _ReadBuf(COORD_CLID* engine, CMP_StreamI* stream, void* to, uint32_t n);
ZETFSS_EXPORT int64_t _ReadPtr(COORD_CLID* engine, CMP_StreamI* stream, void* to, uint32_t n);

ZETFSS_EXPORT uint32_t CMP_Stream_I_GetRoom(COORD_CLID* engine, CMP_StreamI* stream);
ZETFSS_EXPORT uint32_t CMP_Stream_I_Fill(COORD_CLID* engine, CMP_StreamI* stream, uint32_t n);
ZETFSS_EXPORT uint32_t CMP_Stream_I_Seek(COORD_CLID* engine, CMP_StreamI* stream, int64_t offset, uint32_t whence);
ZETFSS_EXPORT int64_t CMP_Stream_I_Tell(const CMP_StreamI* stream);
ZETFSS_EXPORT int32_t SiGetc(COORD_CLID* engine, CMP_StreamI* stream);
ZETFSS_EXPORT int32_t SiLookByte(COORD_CLID* engine, CMP_StreamI* stream);
ZETFSS_EXPORT uint32_t SiUnGetByte(CMP_StreamI* stream);
ZETFSS_EXPORT int32_t CMP_Stream_I_EOF(COORD_CLID* engine, CMP_StreamI* stream);
ZETFSS_EXPORT uint32_t CMP_Stream_I_Read(COORD_CLID* engine, CMP_StreamI* stream, void* buffer, uint32_t n);
/* One line into `buffer` (n + 1 bytes): at most n - 1 bytes, or n when it ends with CR LF.
 * Answers the end of the stored text, or null at the end of the data when nothing was read. */
ZETFSS_EXPORT char* CMP_Stream_I_Gets(COORD_CLID* engine, char* buffer, int32_t n, CMP_StreamI* stream);

ZETFSS_EXPORT uint32_t CMP_Stream_O_Flush(COORD_CLID* engine, CMP_StreamO* stream);
ZETFSS_EXPORT uint32_t CMP_Stream_O_Write(COORD_CLID* engine, CMP_StreamO* stream, const void* data, uint32_t n);
ZETFSS_EXPORT uint32_t SoPutByte(COORD_CLID* engine, CMP_StreamO* stream, unsigned char byte);
ZETFSS_EXPORT int32_t CMP_Stream_O_Puts(COORD_CLID* engine, CMP_StreamO* stream, const char* text);
ZETFSS_EXPORT int64_t CMP_Stream_O_Tell(const CMP_StreamO* stream);
ZETFSS_EXPORT uint32_t CMP_Stream_O_Seek(COORD_CLID* engine, CMP_StreamO* stream, int64_t offset, uint32_t whence);
ZETFSS_EXPORT uint32_t CMP_Stream_O_Trunc(COORD_CLID* engine, CMP_StreamO* stream);
/* Copies n input bytes to the output; 9 for n = -1; the output's error, else the input's. */
ZETFSS_EXPORT uint32_t CMP_Stream_S_Transfer_L(COORD_CLID* engine, CMP_StreamS* pair, int64_t n);

/* Whole-file access at an offset; the counts done (0 when the seek fails). */
ZETFSS_EXPORT uint32_t VReadAtOffset(
    COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset, void* buffer, uint32_t n);
ZETFSS_EXPORT uint32_t VWriteAtOffset(
    COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset, const void* buffer, uint32_t n);
/* The file's length, or -1. */
ZETFSS_EXPORT int64_t COORD_VFilelength(COORD_CLID* engine, ZETFWDAT_OBJECT* file);
/* Moves count bytes at `from` by `shift` inside the file. */
ZETFSS_EXPORT uint32_t CMP_CopiarDatosB(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t from, int64_t count,
    int64_t shift, void* buffer, uint32_t bufferSize);
ZETFSS_EXPORT uint32_t CMP_CopiarDatos(
    COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t from, int64_t count, int64_t shift);
/* Opens (shift > 0) or closes (shift < 0) a gap at `from`: every byte from there moves by shift. */
ZETFSS_EXPORT uint32_t CMP_DesplazarDatosB(
    COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t from, int64_t shift, void* buffer, uint32_t bufferSize);
ZETFSS_EXPORT uint32_t CMP_DesplazarDatos(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t from, int64_t shift);

/* The smaller readers. SiGetByte answers 0 at the end of the data, SiGetChar -1; SiLookN and the
 * GetPtr calls hand out bytes of the window in place (null when there are not enough). The
 * searches stop at the occurrence (0x1000 when there is none). */
ZETFSS_EXPORT uint8_t SiGetByte(COORD_CLID* engine, CMP_StreamI* stream);
ZETFSS_EXPORT int32_t SiGetChar(COORD_CLID* engine, CMP_StreamI* stream);
ZETFSS_EXPORT uint32_t SiUnGetc(CMP_StreamI* stream);
ZETFSS_EXPORT const uint8_t* SiLookN(COORD_CLID* engine, CMP_StreamI* stream, uint32_t n);
ZETFSS_EXPORT uint32_t SiDumpByte(CMP_StreamI* stream);
ZETFSS_EXPORT uint32_t SiDumpN(CMP_StreamI* stream, uint32_t n);
ZETFSS_EXPORT uint32_t CMP_Stream_I_GetN(COORD_CLID* engine, CMP_StreamI* stream, void* buffer, uint32_t n);
ZETFSS_EXPORT int64_t CMP_Stream_I_Read_L(COORD_CLID* engine, CMP_StreamI* stream, void* buffer, int64_t n);
ZETFSS_EXPORT uint16_t SiGetLE16(COORD_CLID* engine, CMP_StreamI* stream);
ZETFSS_EXPORT uint32_t SiGetLE32(COORD_CLID* engine, CMP_StreamI* stream);
ZETFSS_EXPORT uint32_t SiGetLE16_safe(COORD_CLID* engine, CMP_StreamI* stream, uint16_t* value);
ZETFSS_EXPORT uint32_t SiGetLE32_safe(COORD_CLID* engine, CMP_StreamI* stream, uint32_t* value);
ZETFSS_EXPORT const uint8_t* CMP_Stream_I_GetPtrSomeN(
    COORD_CLID* engine, CMP_StreamI* stream, uint32_t n, uint32_t* got);
ZETFSS_EXPORT const uint8_t* CMP_Stream_I_GetPtrN(COORD_CLID* engine, CMP_StreamI* stream, uint32_t n);
ZETFSS_EXPORT uint32_t CMP_Stream_I_SeekByte(COORD_CLID* engine, CMP_StreamI* stream, uint8_t byte);
ZETFSS_EXPORT uint32_t CMP_Stream_I_SeekData(COORD_CLID* engine, CMP_StreamI* stream, const void* data, uint32_t n);
ZETFSS_EXPORT uint32_t SiSeekString(COORD_CLID* engine, CMP_StreamI* stream, const char* text);
/* Up to a NUL byte or the end of the data, at most size - 1 bytes; null when it did not fit. */
ZETFSS_EXPORT char* CMP_Stream_I_GetsZ(COORD_CLID* engine, char* buffer, int32_t size, CMP_StreamI* stream);
/* Copies n bytes from the input's position straight from its file to the output. */
ZETFSS_EXPORT uint32_t CMP_Stream_S_Copy_L(COORD_CLID* engine, CMP_StreamS* pair, int64_t n);
ZETFSS_EXPORT int64_t COORD_VFilelength2(COORD_CLID* engine, ZETFWDAT_OBJECT* file);
ZETFSS_EXPORT int32_t SoPutc(COORD_CLID* engine, CMP_StreamO* stream, uint8_t byte);
ZETFSS_EXPORT uint32_t CMP_Stream_O_PutLE16(COORD_CLID* engine, CMP_StreamO* stream, uint16_t value);
ZETFSS_EXPORT uint32_t CMP_Stream_O_PutN(COORD_CLID* engine, CMP_StreamO* stream, const void* data, uint32_t n);
ZETFSS_EXPORT uint32_t CMP_Stream_O_Write_L(COORD_CLID* engine, CMP_StreamO* stream, const void* data, int64_t n);

/* In-place lines of a stream opened with SiOpenText: the next line inside the window (its start
 * in `line`, its end as the result; null when no data is left or at the fourth NUL byte since
 * CMP_Stream_I_ResetNuls). GetPtrFirstLine starts with given bytes, the file's data after them. */
ZETFSS_EXPORT char* CMP_Stream_I_GetPtrNextLine(COORD_CLID* engine, CMP_StreamI* stream, char** line);
ZETFSS_EXPORT char* CMP_Stream_I_GetPtrFirstLine(
    COORD_CLID* engine, CMP_StreamI* stream, const void* bytes, uint32_t n, char** line);
ZETFSS_EXPORT void CMP_Stream_I_ResetNuls(CMP_StreamI* stream);

/* Memory files of the access layer's memory technology, `size` bytes (zeros) that grow and
 * shrink like a file's: 6 when the record cannot be allocated, 8 when the access layer refuses.
 * The streams read and write them through their access handle. */
typedef struct MemFile {
    ACCESS_FIND_RECORD* find;
    ZETFWDAT_OBJECT* element;
    ZETFWDAT_OBJECT* access;
} MemFile;
ZETFSS_EXPORT uint32_t VOpenMEM_COORD(COORD_CLID* engine, MemFile** file, uint32_t size);
ZETFSS_EXPORT void VCloseMEM_COORD(COORD_CLID* engine, MemFile* file);

#ifdef __cplusplus
}
#endif

#endif
