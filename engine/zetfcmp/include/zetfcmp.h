/*
 * libZetfcmp: the engine's compression and archive library. It never touches the
 * file system: archives and compressed data live in memory files over buffers.
 *
 * Everything here is exported with C linkage. The library links with
 * -Bsymbolic-functions, so its own calls to names that other engine libraries
 * also export (V*, OOc*) stay inside it.
 */
#ifndef ZETFCMP_H
#define ZETFCMP_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ZETFCMP_EXPORT
/* A build may define the macro itself before including this header. The default keeps these names
   exported even when the library is compiled with hidden visibility. */
#define ZETFCMP_EXPORT __attribute__((visibility("default")))
#endif

/* ---- Archive builder (bound by name by the engine function library) ------- */

ZETFCMP_EXPORT uint32_t ArchiveCreate(void** handle, int32_t type);
/* The compiler cannot check the type of the argument after option, so the caller must pass exactly
   the type that option reads. */
ZETFCMP_EXPORT uint32_t ArchiveOptions(void* handle, int32_t option, ...);
ZETFCMP_EXPORT uint32_t ArchiveAddFile(void* handle, const char* name, const void* data, int32_t size);
ZETFCMP_EXPORT uint32_t ArchiveGetBufferSize(void* handle, int32_t* size);
/* The size goes in by value here, so the length has to be asked for with ArchiveGetBufferSize
   first; CZIP_GetBuffer does both through one pointer. */
ZETFCMP_EXPORT uint32_t ArchiveGetBuffer(void* handle, void* buffer, int32_t size);
/* Takes the handle itself and not its address, so the caller's variable keeps the old value and
   must not be used again. */
ZETFCMP_EXPORT uint32_t ArchiveClose(void* handle);

/* ---- Memory files --------------------------------------------------------- */

typedef struct VFILE {
    uint8_t* data;
    /* Capacity, length and position are signed 32-bit numbers, which limits a memory file to
       2147483647 bytes. */
    int32_t capacity;
    int32_t length;
    int32_t position;
    uint8_t flags; /* VF_BORROWED | VF_OWNED | VF_GROWABLE */
} VFILE;

/* Separate bits, so they combine in the one flags byte: owned and growable together are 6. */
enum { VF_BORROWED = 1, VF_OWNED = 2, VF_GROWABLE = 4 };

ZETFCMP_EXPORT VFILE* VOpen(void* buffer, int32_t size, const char* mode);
/* The _r, _rw and _w forms work on a VFILE that the caller supplies and report through an int,
   while VOpen returns a pointer to one. */
ZETFCMP_EXPORT int VOpen_r(VFILE* file, void* buffer, int32_t size);
ZETFCMP_EXPORT int VOpen_rw(VFILE* file, void* buffer, int32_t size);
ZETFCMP_EXPORT int VOpen_w(VFILE* file, void* buffer, int32_t size);
ZETFCMP_EXPORT void VClose(VFILE* file);
/* The arguments stand in the order of fread: buffer, element size, element count, file. */
ZETFCMP_EXPORT int32_t VRead(void* buffer, int32_t size, int32_t count, VFILE* file);
/* Takes the address of a pointer where VRead takes a destination, so the caller provides no buffer
   for the data. */
ZETFCMP_EXPORT int32_t VReadPtr(void** pointer, int32_t size, int32_t count, VFILE* file);
ZETFCMP_EXPORT int32_t VWrite(const void* buffer, int32_t size, int32_t count, VFILE* file);
ZETFCMP_EXPORT int VSeek(VFILE* file, int32_t offset, int whence);
ZETFCMP_EXPORT int32_t VTell(VFILE* file);
ZETFCMP_EXPORT int32_t VFilelength(VFILE* file);
ZETFCMP_EXPORT int VChsize(VFILE* file, int32_t size);

/* Range routines: 0, 1 no memory, 6 short read, 7 short write or resize, 9 seek or length. */
ZETFCMP_EXPORT int CMP_MoveDataB(VFILE* file, int32_t offset, int32_t length, int32_t shift, void* buffer, int32_t bufferSize);
/* The forms without the B take no work buffer; the B forms are given one by the caller, together
   with its size. */
ZETFCMP_EXPORT int CMP_MoveData(VFILE* file, int32_t offset, int32_t length, int32_t shift);
/* Takes no length, unlike CMP_MoveDataB: only the offset and the distance are given. */
ZETFCMP_EXPORT int CMP_ShiftDataB(VFILE* file, int32_t offset, int32_t shift, void* buffer, int32_t bufferSize);
ZETFCMP_EXPORT int CMP_ShiftData(VFILE* file, int32_t offset, int32_t shift);
ZETFCMP_EXPORT int CMP_WriteZeroes(VFILE* file, int32_t offset, int32_t count);
/* There is no length argument for the source, only the file itself; offset applies to the target. */
ZETFCMP_EXPORT int CMP_UpdateFileB(VFILE* target, int32_t offset, VFILE* source, void* buffer, int32_t bufferSize);
ZETFCMP_EXPORT int CMP_UpdateFile(VFILE* target, int32_t offset, VFILE* source);

/* ---- Compressed-stream writer --------------------------------------------- */

typedef struct LZWriter LZWriter;

ZETFCMP_EXPORT LZWriter* lzopen(VFILE* output, int level, const char* name);
ZETFCMP_EXPORT LZWriter* lzopengzip(VFILE* output, int level, const char* name);
/* Has no name argument because the zlib format has no field for a file name, while a GZIP header
   does. */
ZETFCMP_EXPORT LZWriter* lzopenzlib(VFILE* output, int level);
ZETFCMP_EXPORT int32_t lzwrite(LZWriter* writer, const void* data, int32_t length);
ZETFCMP_EXPORT int lzflush(LZWriter* writer);
ZETFCMP_EXPORT int lzclose(LZWriter* writer);
ZETFCMP_EXPORT uint32_t lzgetcrc(LZWriter* writer);
ZETFCMP_EXPORT uint32_t lzgetsize(LZWriter* writer);
ZETFCMP_EXPORT uint32_t lzgetsizecmp(LZWriter* writer);
ZETFCMP_EXPORT int lzdeflate(LZWriter* writer, VFILE* input, int32_t length);
ZETFCMP_EXPORT int lzcompressgzip(VFILE* input, VFILE* output, int level);
/* Differs from lzcompressgzip only in taking a name as well. */
ZETFCMP_EXPORT int lzcompressgzip2(VFILE* input, VFILE* output, int level, const char* name);
ZETFCMP_EXPORT int lzcompresszlib(VFILE* input, VFILE* output, int level);

/* ---- Class runtime -------------------------------------------------------- */

typedef struct OOcClass OOcClass;
/* The argument list is passed by address so that one constructor can take its arguments and
   another can go on with the next one. With a plain va_list the caller's position would be
   undefined after the call. */
typedef void* (*OOcCtorFn)(void* self, va_list* args);
typedef void (*OOcDtorFn)(void* self);
typedef void (*OOcSetupFn)(OOcClass* klass);

/* Every class record starts with these slots; subclasses append their own. */
struct OOcClass {
    /* The five slots must stay first and in this order in every subclass record, because code such
       as OOcNew receives all records as a plain OOcClass pointer. */
    uint32_t size;
    OOcClass* base;
    void* autoMarker;
    OOcCtorFn ctor;
    OOcDtorFn dtor;
};

ZETFCMP_EXPORT extern OOcClass class_OOcObject;
ZETFCMP_EXPORT extern OOcClass class_OOcObjectAuto;
ZETFCMP_EXPORT void class_OOcObject_Ctor(OOcClass* klass);
ZETFCMP_EXPORT void class_OOcObjectAuto_Ctor(OOcClass* klass);
ZETFCMP_EXPORT void OOcClassSetup(OOcClass* klass, OOcSetupFn setup, uint32_t size);
/* The arguments after klass are unchecked and are read by the constructor, so each needs its exact
   type. That is why callers cast a length to uint32_t and write 0u: a size_t passed there would be
   read with the wrong type. The result may be null, which the fuzz code tests. */
ZETFCMP_EXPORT void* OOcNew(OOcClass* klass, ...);
/* Works on memory supplied by the caller, while OOcNew is given none. */
ZETFCMP_EXPORT void* OOcCtor(OOcClass* klass, void* memory, ...);
ZETFCMP_EXPORT void OOcDtor(void* object);
ZETFCMP_EXPORT void OOcDelete(void* object);
/* The class to be tested comes first and the one it is compared with second; swapping them
   compiles without a warning but asks a different question. */
ZETFCMP_EXPORT int Class_IsKindOf(const OOcClass* klass, const OOcClass* wanted);
ZETFCMP_EXPORT void OOcAbstractFunct(void);
ZETFCMP_EXPORT void* OOcAllocArray(uint32_t elementSize, uint32_t count);
/* The callback gets the class, the element and its index, so it can build each element
   differently, and its int result lets it report back. */
ZETFCMP_EXPORT void* OOcNewArr(OOcClass* klass, uint32_t count, int (*construct)(OOcClass* klass, void* element, uint32_t index));
/* Receives neither class nor count, only the array pointer. */
ZETFCMP_EXPORT void OOcDeleteArr(void* array);

/* ---- Containers and shared routines --------------------------------------- */

typedef void (*ArrayElementFree)(void* element);
/* Elements have no type here. The size given to Array_New applies to every later call, so each
   value pointer must refer to at least that many bytes. */
typedef struct Array {
    uint8_t* data;
    uint32_t N;
    uint32_t capacity;
    uint32_t elementSize;
    ArrayElementFree release;
} Array;
/* Needs no element size and no release function, since its elements are single bytes. */
typedef struct ByteArray {
    uint8_t* data;
    uint32_t len;
    uint32_t capacity;
} ByteArray;

ZETFCMP_EXPORT Array* Array_New(uint32_t capacity, uint32_t elementSize, ArrayElementFree release);
ZETFCMP_EXPORT void Array_Delete(Array* a);
ZETFCMP_EXPORT void Array_Dtor(Array* a);
ZETFCMP_EXPORT void Array_Clear(Array* a);
ZETFCMP_EXPORT void* Array_Ptr(Array* a);
ZETFCMP_EXPORT uint32_t Array_Dim(const Array* a);
/* Takes a count but no values; Array_Append is also handed the values. */
ZETFCMP_EXPORT void* Array_Add(Array* a, uint32_t k);
/* The value is passed by address because its size is known only at run time, from elementSize. */
ZETFCMP_EXPORT void* Array_Push(Array* a, const void* value);
ZETFCMP_EXPORT void* Array_Append(Array* a, const void* values, uint32_t k);
ZETFCMP_EXPORT void* Array_Get(Array* a, uint32_t index);
ZETFCMP_EXPORT void* Array_Pop(Array* a);
ZETFCMP_EXPORT void Array_Erase(Array* a, uint32_t index);
ZETFCMP_EXPORT void* Array_Insert(Array* a, uint32_t index, const void* value);
ZETFCMP_EXPORT void Array_Set(Array* a, uint32_t index, const void* value);
ZETFCMP_EXPORT void Array_Put(Array* a, uint32_t index, const void* value);
ZETFCMP_EXPORT uint32_t Array_Unique(Array* a, int (*compare)(const void*, const void*));
/* The comparison function has the shape qsort uses, so compare_le32 and compare_be32 can be passed
   directly. */
ZETFCMP_EXPORT void Array_Sort(Array* a, int (*compare)(const void*, const void*));
/* In the callback the context comes before the element; both are void pointers, so the compiler
   does not notice a swap. */
ZETFCMP_EXPORT int Array_Map(Array* a, int (*fn)(void* context, void* element), void* context);

ZETFCMP_EXPORT ByteArray* ByteArray_New(uint32_t capacity);
ZETFCMP_EXPORT void ByteArray_Delete(ByteArray* b);
ZETFCMP_EXPORT uint32_t ByteArray_Len(const ByteArray* b);
ZETFCMP_EXPORT uint8_t* ByteArray_Push(ByteArray* b, uint8_t byte);
ZETFCMP_EXPORT uint8_t* ByteArray_Append(ByteArray* b, const void* bytes, uint32_t count);
ZETFCMP_EXPORT char* ByteArray_to_cstr(const ByteArray* b);
ZETFCMP_EXPORT uint8_t* ByteArray_Ptr(ByteArray* b);
/* Returns the byte itself, and all 256 values are valid data, so the result cannot signal a bad
   index. Compare with ByteArray_Len beforehand. */
ZETFCMP_EXPORT uint8_t ByteArray_Get(ByteArray* b, uint32_t index);
ZETFCMP_EXPORT void ByteArray_Put(ByteArray* b, uint32_t index, uint8_t byte);
/* No length is given, so the text must end in a zero byte and cannot contain one. */
ZETFCMP_EXPORT uint8_t* ByteArray_Puts(ByteArray* b, const char* text);
ZETFCMP_EXPORT uint8_t* ByteArray_Cat(ByteArray* b, const ByteArray* other);
ZETFCMP_EXPORT uint8_t* ByteArray_Insert(ByteArray* b, uint32_t index, uint8_t byte);
ZETFCMP_EXPORT uint8_t* ByteArray_Pop(ByteArray* b);
ZETFCMP_EXPORT void ByteArray_Erase(ByteArray* b, uint32_t index);

ZETFCMP_EXPORT uint32_t get_be16(const uint8_t* p);
ZETFCMP_EXPORT uint32_t get_be24(const uint8_t* p);
ZETFCMP_EXPORT uint32_t get_be32(const uint8_t* p);
/* The byte order is the reverse of get_be24: the bytes 01 02 03 read as 0x030201 here and as
   0x010203 there. */
ZETFCMP_EXPORT uint32_t get_le24(const uint8_t* p);
ZETFCMP_EXPORT void set_be16(uint8_t* p, uint32_t v);
/* The value arrives in 32 bits but the field has room for 24, so keep it below 0x1000000. */
ZETFCMP_EXPORT void set_be24(uint8_t* p, uint32_t v);
ZETFCMP_EXPORT void set_be32(uint8_t* p, uint32_t v);
ZETFCMP_EXPORT void set_le24(uint8_t* p, uint32_t v);
/* Takes the address of the read pointer so that it can be moved past the bytes, which get_be16
   cannot do. */
ZETFCMP_EXPORT uint32_t pp_read_be16(const uint8_t** p);
ZETFCMP_EXPORT uint32_t pp_read_be32(const uint8_t** p);
ZETFCMP_EXPORT int compare_le32(const void* a, const void* b);
ZETFCMP_EXPORT int compare_be32(const void* a, const void* b);
ZETFCMP_EXPORT uint16_t cmp_crc16(uint16_t crc, const void* bytes, uint32_t count);
/* The previous result goes back in as crc, so one checksum can run over data that comes in pieces. */
ZETFCMP_EXPORT uint32_t cmp_crc32(uint32_t crc, const void* bytes, uint32_t count);
ZETFCMP_EXPORT char* Pstrcat3(const char* a, const char* b, const char* c);

/* ---- Streams -------------------------------------------------------------- */

typedef struct BaseStream {
    /* Stands first so that OOcDelete, which receives only an untyped pointer, can reach the class
       of the object. */
    OOcClass* klass;
    uint32_t heap;
    uint8_t* ptr;
    uint8_t* end;
    uint32_t total;
    int32_t status; /* 0 more may come, -1 end reached, 1 error or read past the end */
    uint32_t persistent;
} BaseStream;

/* Returns 0 when the position was set. The fuzz harness's version returns 1 for a whence other
   than 0 or an offset outside its data. */
typedef int (*StreamSeekFn)(void* handle, int32_t offset, int whence);
/* Stores the address of its own data in *buffer instead of copying, and may return less than
   count. With 10 bytes, position 9 and a count of 3, the fuzz harness's version returns 1, and
   then 0. */
typedef int32_t (*StreamReadFn)(void* handle, uint8_t** buffer, int32_t count);

/* Class records of the stream classes. A record is filled on first use; the
 * *_Class() accessors fill it when needed and return it, ready for OOcNew. */
typedef struct StreamClass StreamClass;
/* The record types are only declared here, so a user can take the address of a record but not its
   size or slots. Use the accessors, since a record may not be filled yet. */
ZETFCMP_EXPORT extern StreamClass class_InStreamPtr;
ZETFCMP_EXPORT extern StreamClass class_OutStreamPtr;
ZETFCMP_EXPORT extern StreamClass class_InStreamFile;
ZETFCMP_EXPORT extern StreamClass class_InStreamSubstream;
ZETFCMP_EXPORT extern StreamClass class_InStreamSequence;
typedef struct InflateClass InflateClass;
ZETFCMP_EXPORT extern InflateClass class_Inflate;
ZETFCMP_EXPORT extern InflateClass class_Inflate64;
ZETFCMP_EXPORT extern InflateClass class_StreamZLIB;
/* The constructor arguments, as the callers pass them, are the data pointer, its length as
   uint32_t and a further uint32_t, there 0. */
ZETFCMP_EXPORT OOcClass* InStreamPtr_Class(void);
ZETFCMP_EXPORT OOcClass* OutStreamPtr_Class(void);
/* The fuzz code passes OOcNew the refill size, the handle, the seek and read functions and two
   int32_t values, there 0 and the data size. Its functions are cast to the exact pointer types. */
ZETFCMP_EXPORT OOcClass* InStreamFile_Class(void);
ZETFCMP_EXPORT OOcClass* InStreamSubstream_Class(void);
ZETFCMP_EXPORT OOcClass* InStreamSequence_Class(void);
/* The constructor takes the source stream. The input is bare deflate data without a zlib or GZIP
   header. */
ZETFCMP_EXPORT OOcClass* Inflate_Class(void);
ZETFCMP_EXPORT OOcClass* Inflate64_Class(void);
ZETFCMP_EXPORT OOcClass* StreamZLIB_Class(void);

/* Callers do this once after OOcNew, before they first ask for the status or for data. */
ZETFCMP_EXPORT void Stream_Reset(BaseStream* s);
/* Reading loops run while this is 0. After the loop the sign matters: -1 is the ordinary end and 1
   an error, and bytes delivered before an error do not make the output complete. */
ZETFCMP_EXPORT int32_t Stream_Status(const BaseStream* s);
ZETFCMP_EXPORT int32_t Stream_GetBuff(BaseStream* s);
/* Asked of the source and not the decoder, this tells how far the compressed input was consumed;
   the fuzz code compares it between two ways of feeding the same data. */
ZETFCMP_EXPORT uint32_t Stream_Offset(const BaseStream* s);
/* Points *p at the bytes and returns their number, so use the count and not max. The fuzz loop
   also stops when 0 bytes come back while the status is still 0, because it would otherwise make
   no progress. */
ZETFCMP_EXPORT int32_t Stream_GetPtrSome(BaseStream* s, uint8_t** p, int32_t max);
ZETFCMP_EXPORT BaseStream* Stream_MakePersistent(BaseStream* s);
ZETFCMP_EXPORT int InStream_GetByte_safe(BaseStream* s);
ZETFCMP_EXPORT int32_t InStream_Read(BaseStream* s, void* destination, int32_t n);
ZETFCMP_EXPORT int32_t OutStream_Write(BaseStream* s, const void* source, int32_t n);
ZETFCMP_EXPORT int InStream_Getc_safe(BaseStream* s);
ZETFCMP_EXPORT void InStream_UnGetc_safe(BaseStream* s, int c);
ZETFCMP_EXPORT uint32_t InStream_GetLE16_safe(BaseStream* s);
/* Every 32-bit result is a possible value, so a read past the end can be told only from the
   stream's status. */
ZETFCMP_EXPORT uint32_t InStream_GetLE32_safe(BaseStream* s);
ZETFCMP_EXPORT uint32_t InStream_GetBE16_safe(BaseStream* s);
ZETFCMP_EXPORT uint32_t InStream_GetBE32_safe(BaseStream* s);
ZETFCMP_EXPORT char* InStream_GetsZ(BaseStream* s, char* buffer, int32_t size);
ZETFCMP_EXPORT int32_t InStream_Skip_Some(BaseStream* s, int32_t n);
ZETFCMP_EXPORT int32_t InStream_Skip(BaseStream* s, int32_t n);
ZETFCMP_EXPORT int OutStream_PutByte(BaseStream* s, uint8_t b);
ZETFCMP_EXPORT int32_t OutStream_Flush(BaseStream* s);
ZETFCMP_EXPORT int Stream_Transfer_In_Out(BaseStream* in, BaseStream* out);
ZETFCMP_EXPORT void StreamPtr_Bind(BaseStream* s, uint8_t* start, uint32_t length, uint32_t back);
ZETFCMP_EXPORT int32_t InStreamFile_SetPos(BaseStream* s, int32_t start, int32_t length);
ZETFCMP_EXPORT int32_t InStreamFile_Offset(const BaseStream* s);
ZETFCMP_EXPORT void InStreamFile_Release(BaseStream* s);
/* Both hooks have a void pointer as first parameter, the place for context. */
ZETFCMP_EXPORT void InStreamFile_Hook(BaseStream* s, void* context, void (*dataHook)(void*, uint8_t*, int32_t),
                                      void (*resetHook)(void*));
ZETFCMP_EXPORT BaseStream* InStream_Get_File(BaseStream* s);
ZETFCMP_EXPORT void InStreamFilter_Sync(BaseStream* s);
ZETFCMP_EXPORT void Inflate_Sync(BaseStream* s);

/* ---- ZIP reader, editing and writer --------------------------------------- */

typedef struct ZipHandle ZipHandle;

ZETFCMP_EXPORT int ZIP_detect(const void* buffer, int32_t size);
ZETFCMP_EXPORT ZipHandle* ZIP_open(VFILE* file);
ZETFCMP_EXPORT void ZIP_close(ZipHandle* zip);
ZETFCMP_EXPORT int ZIP_next(ZipHandle* zip);
ZETFCMP_EXPORT int32_t ZIP_size(ZipHandle* zip);
ZETFCMP_EXPORT const char* ZIP_name(ZipHandle* zip);
ZETFCMP_EXPORT int ZIP_decompress(ZipHandle* zip, VFILE* output);
/* Fills a plain buffer of the given size, where ZIP_decompress writes to a memory file. */
ZETFCMP_EXPORT int32_t ZIP_decompress2(ZipHandle* zip, void* buffer, int32_t size);
/* The caller chooses the decoder by its class record, such as the one Inflate_Class returns. */
ZETFCMP_EXPORT BaseStream* ZIP_Stream(ZipHandle* zip, OOcClass* decoder);
ZETFCMP_EXPORT int ZIP_update(ZipHandle* zip, VFILE* content);
ZETFCMP_EXPORT int ZIP_rename(ZipHandle* zip, const char* name);
ZETFCMP_EXPORT int ZIP_delete(ZipHandle* zip);
/* Position and distance are 64-bit although the offsets of a VFILE are 32-bit, so check the range
   when passing a result on. */
ZETFCMP_EXPORT int ZIP_Shift(ZipHandle* zip, int64_t position, int64_t distance);

typedef struct ZipBuilder ZipBuilder;

ZETFCMP_EXPORT int ARCZIP_Init(ZipBuilder* builder, VFILE* output);
ZETFCMP_EXPORT int ARCZIP_Append(ZipBuilder* builder, VFILE* input, const char* name);
ZETFCMP_EXPORT int ARCZIP_directory_write(ZipBuilder* builder);
ZETFCMP_EXPORT int ZIP_compress2(ZipBuilder* builder, VFILE* input, const char* name);
ZETFCMP_EXPORT int ZIP_compress(VFILE* input, VFILE* output, int level, const char* name);
ZETFCMP_EXPORT int32_t ZIP_headers(const char* name);
/* Capacity is no limit on what can be added: the benchmark passes 0 and then appends 10,000 items.
   The builder is given back with CZIP_Finalize. */
ZETFCMP_EXPORT ZipBuilder* CZIP_Initialize(int32_t capacity);
ZETFCMP_EXPORT uint32_t CZIP_Options(ZipBuilder* builder, int option, ...);
/* For a function that is itself variadic and has to pass on the arguments it received. */
ZETFCMP_EXPORT uint32_t CZIP_Options_va(ZipBuilder* builder, int option, va_list args);
ZETFCMP_EXPORT uint32_t CZIP_Append(ZipBuilder* builder, const char* name, const void* buffer, int32_t size);
/* Called twice: with a null buffer it stores the length in *size, then with a buffer of that
   length it copies the archive. */
ZETFCMP_EXPORT uint32_t CZIP_GetBuffer(ZipBuilder* builder, void* buffer, int32_t* size);
ZETFCMP_EXPORT uint32_t CZIP_GetLastError(ZipBuilder* builder);
ZETFCMP_EXPORT void CZIP_Finalize(ZipBuilder* builder);

/* ---- Archive item interface ----------------------------------------------- */

typedef struct ArcFindHandle ArcFindHandle;

/* On 0 the handle already stands on the first item, so handle that item before calling
   FindNextARC. After any other result the fuzz code leaves without FindCloseARC. */
ZETFCMP_EXPORT uint32_t FindFirstARC(const void* buffer, int32_t size, ArcFindHandle** handle);
/* 0 means the handle stands on another item; any other value ends the walk. */
ZETFCMP_EXPORT uint32_t FindNextARC(ArcFindHandle* handle);
ZETFCMP_EXPORT uint32_t FindCloseARC(ArcFindHandle* handle);
ZETFCMP_EXPORT uint32_t GetNameARC(ArcFindHandle* handle, const char** name);
ZETFCMP_EXPORT uint32_t GetSizeARC(ArcFindHandle* handle, uint32_t* size);
/* The size is signed while GetSizeARC reports an unsigned one, so a size above 2147483647 would
   turn negative in a cast. The fuzz code applies its own limit before converting. */
ZETFCMP_EXPORT uint32_t ExtractARC(ArcFindHandle* handle, void* buffer, int32_t size);
/* The three edits act on the item the handle stands on, and the walk can go on with FindNextARC
   afterwards. */
ZETFCMP_EXPORT uint32_t UpdateARC(ArcFindHandle* handle, const void* buffer, int32_t size);
ZETFCMP_EXPORT uint32_t RenameARC(ArcFindHandle* handle, const char* name);
ZETFCMP_EXPORT uint32_t DeleteARC(ArcFindHandle* handle);
/* An edit can change the archive's length, so ask again after the last edit and before
   FindCloseARC, then pass a buffer of that length to GetBufferARC. */
ZETFCMP_EXPORT uint32_t GetBufferSizeARC(ArcFindHandle* handle, int32_t* size);
ZETFCMP_EXPORT uint32_t GetBufferARC(ArcFindHandle* handle, void* buffer, int32_t size);

/* ---- Buffer compression --------------------------------------------------- */

ZETFCMP_EXPORT int32_t CompressGZIP(const void* input, int32_t size, void* output, int32_t capacity);
/* With a null output and capacity 0 it returns the size needed. Callers treat 0 or less as nothing
   to decompress, and should limit a large answer before allocating, since it comes from the input. */
ZETFCMP_EXPORT int32_t DecompressGZIP(const void* input, int32_t size, void* output, int32_t capacity);
ZETFCMP_EXPORT int32_t CompressZIP(const void* input, int32_t size, void* output, int32_t capacity);
/* Asked for its size and then called with a buffer in the same two steps as DecompressGZIP. */
ZETFCMP_EXPORT int32_t DecompressZIP(const void* input, int32_t size, void* output, int32_t capacity);
ZETFCMP_EXPORT int GZIP_compress(VFILE* input, VFILE* output, int level, const char* name);
ZETFCMP_EXPORT int GZIP_decompress(const void* buffer, int32_t size, VFILE* output);
ZETFCMP_EXPORT uint32_t GZIP_size(const void* buffer, int32_t size);
/* Every member of a GZIP file inflated into one new buffer (Pmalloc, the caller frees it) of at
 * most `limit` bytes. 0: the content is whole, and *trailing tells whether bytes other than
 * zeros follow the last member; 1: not GZIP data this code reads, or damaged; 2: more than
 * `limit` bytes; 3: no memory. */
ZETFCMP_EXPORT int GZIP_inflate(const void* input, int32_t size, int32_t limit, void** content, int32_t* length,
                                int32_t* trailing);
ZETFCMP_EXPORT int32_t GZIP_headers(const char* name);

#ifdef __cplusplus
}
#endif

#endif
