// Virtual files: stream-style calls (open with a mode text, read and write items,
// seek, close) over the access layer's elements, for plug-ins. Files of the file
// system come from the file access plug-in, buffers from the memory one. Results
// are stream-style: null or the file, 0 success and 1 failure; the access layer's
// codes are not passed on.
#include "zetsys.h"

#include "LayerInternal.h"

#include "ResultCodes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using zetsys::pointer;
using zetsys::word;

constexpr uint32_t kFilePlugin = 0x10000001;
constexpr uint32_t kMemoryPlugin = 0x1000000A;
constexpr uint32_t kFindRecordKey = 0xFFFF0005;
constexpr uint32_t kPluginKey = 0x01010011;
// Key of the element a file was opened from. openThrough does not write it, yet VClose,
// VGetFileAttributes and VGetPtrNameHVF all depend on finding it on the file.
constexpr uint32_t kOpenedFromKey = 0xFFFF0001;
constexpr uint32_t kNameKey = 0x02010042;
constexpr uint32_t kAttributesKey = 0x02020048;
// Marks an absent key in the object calls: GetObjectTypeKeys hands it out, and the SYS_VF object
// calls test for it before touching the file.
constexpr uint32_t kNoKey = 0xFFFFFFFF;
constexpr uint32_t kNoMoreEntries = 13;
constexpr uint32_t kBufferTooSmall = 7;
constexpr uint32_t kBlockStep = 1024;

SYS_CLID* instanceOf(VFILE* file)
{
    return file != nullptr ? static_cast<SYS_CLID*>(file->accessInstance) : nullptr;
}

// Reads a value of exactly four bytes. A null element counts as a failed read, so callers can pass
// an unchecked pointer.
bool readWord(ZETFWDAT_OBJECT* element, uint32_t key, uint32_t* value)
{
    uint32_t size = 4;
    return element != nullptr && ZETFWDAT_GetValue(element, key, value, &size) == ZET_OK;
}

// Turns the mode text into access bits: "r" gives 1, "w" gives 6, "r+" gives 3 and "w+" gives 7.
// An 'r' anywhere wins over a 'w', so "rw" gives 1. Other letters such as 'b' add nothing, and a
// null text gives 0.
uint32_t accessMode(const char* mode)
{
    if (mode == nullptr)
        return 0;
    uint32_t access = std::strchr(mode, 'r') != nullptr ? 1 : std::strchr(mode, 'w') != nullptr ? 6 : 0;
    if (std::strchr(mode, '+') != nullptr)
        access |= 3;
    return access;
}

// Finds and opens an element through one access plug-in and labels the file with
// the find record and the plug-in; on failure undoes every step.
VFILE* openThrough(uint32_t plugin, void* findParameters, uint32_t mode, const void* record)
{
    SYS_CLID* instance = g_AccessClid;
    if (instance == nullptr)
        return nullptr;
    ACCESS_FIND_RECORD* find = nullptr;
    ZETFWDAT_OBJECT* found = nullptr;
    // A find that reports success without an element is also a failure, and its record still has
    // to be closed.
    if (ACCESS_FindFirst(instance, plugin, nullptr, findParameters, &find, &found) != ZET_OK || found == nullptr) {
        if (find != nullptr)
            ACCESS_FindClose(instance, find);
        return nullptr;
    }
    // The second word is the block's own size in bytes: five words of four bytes make 20. The find
    // blocks (28) and the memory record (16) follow the same pattern.
    uint32_t open[5] = {0, 20, 1, mode, word(record)};
    ZETFWDAT_OBJECT* file = nullptr;
    const uint32_t findWord = word(find);
    // The steps are chained, so the labels are written only on a file that really opened. The find
    // record must be stored on the file because VClose has no other way to reach it. On success
    // the found element and the record stay open and belong to the file until VClose.
    const bool ok = ACCESS_Open(instance, plugin, found, open, &file) == ZET_OK && file != nullptr
        && ZETFWDAT_SetValue(file, kFindRecordKey, &findWord, 4, nullptr, ZETFWDAT_FLAG_PERSISTENT) == ZET_OK
        && ZETFWDAT_SetValue(file, kPluginKey, &plugin, 4, nullptr, ZETFWDAT_FLAG_PERSISTENT) == ZET_OK;
    if (ok)
        return file;
    // Undo in reverse order: the file, then the element it was opened from, then the find record.
    if (file != nullptr)
        ACCESS_Close(instance, file);
    ACCESS_ReleaseAccessElement(instance, found);
    ACCESS_FindClose(instance, find);
    return nullptr;
}

// A 64-bit position or length when it fits a signed 32-bit value, else -1.
int32_t narrowAnswer(VFILE* file, ZETRESULT (*ask)(SYS_CLID*, ZETFWDAT_OBJECT*, uint64_t*))
{
    SYS_CLID* instance = instanceOf(file);
    uint64_t value = 0;
    if (instance == nullptr || ask(instance, file, &value) != ZET_OK || value > 0x7FFFFFFFu)
        return -1;
    return static_cast<int32_t>(value);
}

// Destroy callback for the cell that SYS_VFCreateObject allocates; it receives the stored word,
// not a pointer.
void freeCell(uint32_t cell)
{
    std::free(pointer<uint32_t>(cell));
}

// Copies the current entry's name and attributes into the listing record.
uint32_t fillEntry(VFILE_FIND* listing)
{
    uint32_t nameWord = 0;
    uint32_t attributes = 0;
    if (!readWord(listing->current, kNameKey, &nameWord) || nameWord == 0
        || !readWord(listing->current, kAttributesKey, &attributes))
        return 1;
    const char* name = pointer<const char>(nameWord);
    const size_t length = std::min<size_t>(std::strlen(name), sizeof listing->name - 1);
    std::memcpy(listing->name, name, length);
    listing->name[length] = '\0';
    listing->attributes = attributes;
    return 0;
}

// Setting current to null keeps a later VFileFindNext or VFileFindClose from releasing the same
// element twice.
void releaseCurrent(VFILE_FIND* listing)
{
    if (listing->current != nullptr)
        ACCESS_ReleaseAccessElement(listing->instance, listing->current);
    listing->current = nullptr;
}

} // namespace

extern "C" {

VFILE* VOpen(const char* path, const char* mode)
{
    uint32_t find[7] = {0, 28, word(path), 1, path != nullptr ? 1u : 0u, path != nullptr ? 2000u : 0u, 0};
    return openThrough(kFilePlugin, find, accessMode(mode), nullptr);
}

// With a buffer the memory is opened with mode 1, like "r"; without one, with mode 6, like "w",
// and the plug-in gets only the wanted size. A size of 0 is refused before any find starts.
VFILE* VOpenMEM(void* buffer, uint32_t size)
{
    if (size == 0)
        return nullptr;
    const uint32_t record[4] = {0, 16, word(buffer), size};
    return openThrough(kMemoryPlugin, nullptr, buffer != nullptr ? 1 : 6, record);
}

// Opens a memory file of the given size with no buffer of the caller's. The second parameter is
// ignored, and on failure *file is set to null.
uint32_t VReservaHandle(VFILE** file, uint32_t, uint32_t size)
{
    if (file == nullptr)
        return 1;
    *file = VOpenMEM(nullptr, size);
    return *file != nullptr ? 0 : 1;
}

VFILE* VDuplicateHandle(VFILE* file)
{
    ZETFWDAT_OBJECT* duplicate = nullptr;
    SYS_CLID* instance = instanceOf(file);
    return instance != nullptr && ACCESS_Dup(instance, file, &duplicate) == ZET_OK ? duplicate : nullptr;
}

// Gives back everything openThrough left open. If a label cannot be read or the opened-from word
// is 0, it returns 1 and closes nothing.
uint32_t VClose(VFILE* file)
{
    SYS_CLID* instance = instanceOf(file);
    uint32_t findWord = 0;
    uint32_t fromWord = 0;
    // Both words are read before ACCESS_Close, because they are stored on the file element that
    // the close gives up.
    if (instance == nullptr || !readWord(file, kFindRecordKey, &findWord) || !readWord(file, kOpenedFromKey, &fromWord)
        || fromWord == 0)
        return 1;
    // The element and the find record are released even when the close fails; only the close
    // decides the result.
    const bool closed = ACCESS_Close(instance, file) == ZET_OK;
    ACCESS_ReleaseAccessElement(instance, pointer<ZETFWDAT_OBJECT>(fromWord));
    if (findWord != 0)
        ACCESS_FindClose(instance, pointer<ACCESS_FIND_RECORD>(findWord));
    return closed ? 0 : 1;
}

// Returns the count the access layer reported, or 0 without an instance. The result code is
// dropped, so a caller notices a failure only through a short count. VReadPtr and VWrite work the
// same way.
uint32_t VRead(void* buffer, uint32_t itemSize, uint32_t itemCount, VFILE* file)
{
    uint64_t done = 0;
    SYS_CLID* instance = instanceOf(file);
    if (instance != nullptr)
        ACCESS_Read(instance, buffer, itemSize, itemCount, file, &done);
    return static_cast<uint32_t>(done);
}

uint32_t VReadPtr(void** buffer, uint32_t itemSize, uint32_t itemCount, VFILE* file)
{
    uint64_t done = 0;
    SYS_CLID* instance = instanceOf(file);
    if (instance != nullptr)
        ACCESS_ReadPtr(instance, buffer, itemSize, itemCount, file, &done);
    return static_cast<uint32_t>(done);
}

uint32_t VWrite(const void* buffer, uint32_t itemSize, uint32_t itemCount, VFILE* file)
{
    uint64_t done = 0;
    SYS_CLID* instance = instanceOf(file);
    if (instance != nullptr)
        ACCESS_Write(instance, buffer, itemSize, itemCount, file, &done);
    return static_cast<uint32_t>(done);
}

uint32_t VReadRS(void*, uint32_t itemSize, uint32_t itemCount, VFILE*, uint32_t* bytes)
{
    if (bytes != nullptr)
        *bytes = itemSize * itemCount;
    return 0;
}

uint32_t VWriteRS(const void*, uint32_t itemSize, uint32_t itemCount, VFILE*, uint32_t* bytes)
{
    if (bytes != nullptr)
        *bytes = itemSize * itemCount;
    return 0;
}

// The offset is widened with its sign, so -16 reaches the access layer as 0xFFFFFFFFFFFFFFF0. The
// origin is passed on unchanged; the helpers below use 0 for offsets counted from the start.
uint32_t VSeek(VFILE* file, int32_t offset, uint32_t origin)
{
    SYS_CLID* instance = instanceOf(file);
    return instance != nullptr
            && ACCESS_Seek(instance, file, static_cast<uint64_t>(static_cast<int64_t>(offset)), origin) == ZET_OK
        ? 0
        : 1;
}

int32_t VTell(VFILE* file)
{
    return narrowAnswer(file, ACCESS_Tell);
}

int32_t VFilelength(VFILE* file)
{
    return narrowAnswer(file, ACCESS_Filelength);
}

uint32_t VChsize(VFILE* file, int32_t length)
{
    SYS_CLID* instance = instanceOf(file);
    return instance != nullptr
            && ACCESS_Chsize(instance, file, static_cast<uint64_t>(static_cast<int64_t>(length))) == ZET_OK
        ? 0
        : 1;
}

// Cuts or extends the file to its current position. A position VTell cannot express, reported as
// -1, is refused rather than passed on as a length.
uint32_t VChsizeHere(VFILE* file)
{
    const int32_t position = VTell(file);
    return position >= 0 ? VChsize(file, position) : 1;
}

uint32_t VLocking(VFILE* file, uint32_t a, uint32_t b)
{
    SYS_CLID* instance = instanceOf(file);
    return instance != nullptr && ACCESS_Locking(instance, file, a, b) == ZET_OK ? 0 : 1;
}

// Removes a block by moving the tail down over it and then shortening the file. With 5000 bytes,
// offset 1000 and length 500, the bytes from 1500 on move to 1000 in steps of 1024, 1024, 1024 and
// 428, and the new length is 4500. The file's position is not restored.
uint32_t VfileSuprimeBlk(VFILE* file, uint32_t offset, uint32_t length)
{
    if (instanceOf(file) == nullptr)
        return 1;
    const int32_t total = VFilelength(file);
    // A block that does not lie wholly inside the file is refused and nothing changes.
    if (total < 0 || static_cast<uint32_t>(total) <= offset || length > static_cast<uint32_t>(total) - offset)
        return 1;
    uint32_t readAt = offset + length;
    uint32_t writeAt = offset;
    char block[kBlockStep];
    for (;;) {
        // Reading and writing share one file position, so each pass seeks before both. Front to
        // back is the right direction: the write position trails the read position, so a write
        // covers only bytes already read.
        if (VSeek(file, static_cast<int32_t>(readAt), 0) != 0)
            break;
        const uint32_t got = VRead(block, 1, kBlockStep, file);
        if (got == 0)
            break;
        readAt += got;
        if (VSeek(file, static_cast<int32_t>(writeAt), 0) == 0)
            writeAt += VWrite(block, 1, got, file);
    }
    return VChsize(file, static_cast<int32_t>(static_cast<uint32_t>(total) - length));
}

// Reads up to size bytes at offset and accepts a short read at the end of the file. With length
// 100, offset 90 and size 20, ten bytes are available, so reading ten gives 0 with *done at 10;
// any other count gives 1. done is required and is zeroed before the first step that can fail.
uint32_t LeeVBufferRS(VFILE* file, uint32_t offset, void* buffer, uint32_t size, uint32_t* done)
{
    if (done == nullptr)
        return 1;
    *done = 0;
    if (VSeek(file, static_cast<int32_t>(offset), 0) != 0)
        return 1;
    // Length and position are taken before the read, since the read moves the position from which
    // the available bytes are worked out.
    const int32_t length = VFilelength(file);
    const int32_t position = VTell(file);
    if (length < 0 || position < 0)
        return 1;
    *done = VRead(buffer, 1, size, file);
    // A start beyond the end is not an error: the result is 0 with nothing read.
    if (length < position) {
        *done = 0;
        return 0;
    }
    const uint32_t available = std::min<uint32_t>(static_cast<uint32_t>(length - position), size);
    return *done == available ? 0 : 1;
}

uint32_t LeeVBuffer(VFILE* file, uint32_t offset, void* buffer, uint32_t size)
{
    uint32_t done = 0;
    return LeeVBufferRS(file, offset, buffer, size, &done);
}

// The strict form: where LeeVBuffer accepts a read cut short by the end of the file, this one
// succeeds only if all size bytes arrived.
uint32_t LeeVBufferE(VFILE* file, uint32_t offset, void* buffer, uint32_t size)
{
    uint32_t done = 0;
    LeeVBufferRS(file, offset, buffer, size, &done);
    return done == size ? 0 : 1;
}

// Allocates nothing: *buffer must already point to room for size bytes. When buffer itself is
// null, *done is left as it was.
uint32_t LeerVPtrMallocFile(void** buffer, uint32_t* done, uint32_t size, VFILE* file, uint32_t offset)
{
    return buffer != nullptr ? LeeVBufferRS(file, offset, *buffer, size, done) : 1;
}

// Success means that every byte was written. done may be null here, unlike in LeeVBufferRS, and
// EscribeVBuffer relies on that.
uint32_t EscribeVBufferRS(VFILE* file, uint32_t offset, const void* buffer, uint32_t size, uint32_t* done)
{
    uint32_t written = 0;
    if (VSeek(file, static_cast<int32_t>(offset), 0) == 0)
        written = VWrite(buffer, 1, size, file);
    if (done != nullptr)
        *done = written;
    return written == size ? 0 : 1;
}

uint32_t EscribeVBuffer(VFILE* file, uint32_t offset, const void* buffer, uint32_t size)
{
    return EscribeVBufferRS(file, offset, buffer, size, nullptr);
}

// The attributes are kept on the element the file was opened from, not on the file. A result of 0
// can mean no attributes or a failed read.
uint32_t VGetFileAttributes(VFILE* file)
{
    uint32_t fromWord = 0;
    uint32_t attributes = 0;
    if (!readWord(file, kOpenedFromKey, &fromWord) || fromWord == 0
        || !readWord(pointer<ZETFWDAT_OBJECT>(fromWord), kAttributesKey, &attributes))
        return 0;
    return attributes;
}

// The text belongs to the element the file was opened from, which VClose releases, so copy it if
// it is needed after the close.
const char* VGetPtrNameHVF(VFILE* file)
{
    uint32_t fromWord = 0;
    uint32_t nameWord = 0;
    if (!readWord(file, kOpenedFromKey, &fromWord) || fromWord == 0
        || !readWord(pointer<ZETFWDAT_OBJECT>(fromWord), kNameKey, &nameWord))
        return nullptr;
    return pointer<const char>(nameWord);
}

// Only a set of exactly 1 writes; every other number reads into *value.
uint32_t SYS_VChmodExt(VFILE* file, uint32_t key, uint32_t* value, uint32_t set)
{
    if (file == nullptr || value == nullptr)
        return 1;
    if (set == 1)
        return ZETFWDAT_SetValue(file, key, value, 4, nullptr, 0) == ZET_OK ? 0 : 1;
    return readWord(file, key, value) ? 0 : 1;
}

uint32_t SYS_VFSetInfoInt(VFILE* file, uint32_t key, uint32_t value)
{
    return SYS_VChmodExt(file, key, &value, 1);
}

// The answer is the reverse of the neighbouring calls: 1 when the value was read, 0 when it was
// not.
uint32_t SYS_VFGetInfoInt(VFILE* file, uint32_t key, uint32_t* value)
{
    return SYS_VChmodExt(file, key, value, 0) == 0 ? 1 : 0;
}

// Gives the two keys under which an object of this type is kept on a file. 404 has both; 405, 406,
// 410 and 450 have only the second, equal to the type itself. For an unknown type both outputs
// become kNoKey and the result is 0x80000005. Either output pointer may be null.
uint32_t GetObjectTypeKeys(uint32_t type, uint32_t* firstKey, uint32_t* secondKey)
{
    uint32_t first = kNoKey;
    uint32_t second = kNoKey;
    uint32_t result = 0;
    switch (type) {
    case 404:
        first = 0x030300AC;
        second = 404;
        break;
    case 405:
    case 406:
    case 410:
    case 450:
        second = type;
        break;
    default:
        result = 0x80000005;
    }
    if (firstKey != nullptr)
        *firstKey = first;
    if (secondKey != nullptr)
        *secondKey = second;
    return result;
}

// Stores the object in up to two places: a heap cell holding it under secondKey, and the object
// word itself under firstKey, together with destroy. With firstKey at kNoKey, destroy is never
// registered. secondKey is compulsory.
uint32_t SYS_VFCreateObject(VFILE* file, uint32_t firstKey, uint32_t secondKey, uint32_t object,
    VFILE_OBJECT_DESTROY destroy)
{
    if (instanceOf(file) == nullptr || secondKey == kNoKey)
        return 1;
    auto* cell = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t)));
    if (cell == nullptr)
        return 1;
    *cell = object;
    const uint32_t cellWord = word(cell);
    if (ZETFWDAT_SetValue(file, secondKey, &cellWord, 4, freeCell, 0) != ZET_OK) {
        // The file did not accept the cell, so it is freed directly here. Once stored, it is
        // released through freeCell instead, which is why the next failure clears the key and does
        // not call free.
        std::free(cell);
        return 1;
    }
    if (firstKey != kNoKey && ZETFWDAT_SetValue(file, firstKey, &object, 4, destroy, 0) != ZET_OK) {
        ZETFWDAT_ClearValue(file, secondKey);
        return 1;
    }
    return 0;
}

// Returns the address of the cell, not the object: the caller reads the object through it. The
// cell belongs to the file and must not be used after SYS_VFDestroyObject.
uint32_t* SYS_VFGetObject(VFILE* file, uint32_t, uint32_t secondKey)
{
    uint32_t cellWord = 0;
    if (instanceOf(file) == nullptr || secondKey == kNoKey || !readWord(file, secondKey, &cellWord))
        return nullptr;
    return pointer<uint32_t>(cellWord);
}

// Clears the first key, which carries the object's destroy callback, before the second, which
// carries the cell. When a second key is given it alone decides the result; a failed clear of the
// first is not reported.
uint32_t SYS_VFDestroyObject(VFILE* file, uint32_t firstKey, uint32_t secondKey)
{
    if (instanceOf(file) == nullptr)
        return 1;
    const bool firstCleared = firstKey != kNoKey && ZETFWDAT_ClearValue(file, firstKey) == ZET_OK;
    if (secondKey == kNoKey)
        return firstCleared ? 0 : 1;
    uint32_t cellWord = 0;
    if (!readWord(file, secondKey, &cellWord))
        return 1;
    return ZETFWDAT_ClearValue(file, secondKey) == ZET_OK ? 0 : 1;
}

// Lists what lies under path in two levels: the outer find locates path and opens it, and the
// inner find takes the opened element as parent and yields the first entry. Returns 0, 13 when
// there are no entries, or 1 on other failures. *out is written only on success.
uint32_t VFileFindFirst(const char* path, VFILE_FIND** out)
{
    if (out == nullptr)
        return 1;
    // The zeroed record lets VFileFindClose tell which steps were reached, so one call cleans up
    // after a failure at any stage.
    auto* listing = static_cast<VFILE_FIND*>(std::calloc(1, sizeof(VFILE_FIND)));
    if (listing == nullptr)
        return 1;
    listing->instance = g_AccessClid;
    uint32_t result = 1;
    uint32_t outerFind[7] = {0, 28, word(path), 1, 0, 2000, 0};
    uint32_t open[5] = {0, 20, 1, 1, 0};
    uint32_t innerFind[7] = {0, 28, 0, 1, 0, 2000, 0};
    if (listing->instance != nullptr
        && ACCESS_FindFirst(listing->instance, kFilePlugin, nullptr, outerFind, &listing->outerRecord,
               &listing->outerElement)
            == ZET_OK
        && ACCESS_Open(listing->instance, kFilePlugin, listing->outerElement, open, &listing->opened) == ZET_OK) {
        const ZETRESULT inner = ACCESS_FindFirst(
            listing->instance, kFilePlugin, listing->opened, innerFind, &listing->innerRecord, &listing->current);
        if (inner == ZET_E_NOT_FOUND || (inner == ZET_OK && listing->current == nullptr)
            || inner == ZET_W_NO_MORE_ITEMS)
            result = kNoMoreEntries;
        else if (inner == ZET_OK)
            result = fillEntry(listing);
    }
    if (result != 0) {
        VFileFindClose(listing);
        return result;
    }
    *out = listing;
    return 0;
}

// The old entry is released before the next is fetched. Unlike VFileFindFirst, the end of the list
// is not told apart from a failure: both return 1.
uint32_t VFileFindNext(VFILE_FIND* listing)
{
    if (listing == nullptr || listing->innerRecord == nullptr)
        return 1;
    releaseCurrent(listing);
    if (ACCESS_FindNext(listing->instance, listing->innerRecord, &listing->current) != ZET_OK
        || listing->current == nullptr)
        return 1;
    return fillEntry(listing);
}

// Kind 1 is the name with its terminator, kind 2 the four-byte attributes. *size carries the room
// in and the needed size out, so a null buffer serves as a size query: for "a.txt" it returns 7
// and sets *size to 6. Nothing is copied in part.
uint32_t VFileFindGetInfo(VFILE_FIND* listing, uint32_t kind, void* buffer, uint32_t* size)
{
    if (listing == nullptr || size == nullptr || (kind != 1 && kind != 2))
        return 1;
    const void* value = kind == 1 ? static_cast<const void*>(listing->name) : &listing->attributes;
    const uint32_t needed = kind == 1 ? static_cast<uint32_t>(std::strlen(listing->name) + 1) : 4;
    const uint32_t room = *size;
    *size = needed;
    if (buffer == nullptr || room < needed)
        return kBufferTooSmall;
    std::memcpy(buffer, value, needed);
    return 0;
}

// Releases in the reverse order of VFileFindFirst, because the entries come from the inner find,
// which runs on the opened element, which in turn came from the outer find. It accepts a partly
// filled listing, and null counts as success.
uint32_t VFileFindClose(VFILE_FIND* listing)
{
    if (listing == nullptr)
        return 0;
    releaseCurrent(listing);
    if (listing->innerRecord != nullptr)
        ACCESS_FindClose(listing->instance, listing->innerRecord);
    if (listing->opened != nullptr)
        ACCESS_Close(listing->instance, listing->opened);
    if (listing->outerElement != nullptr)
        ACCESS_ReleaseAccessElement(listing->instance, listing->outerElement);
    if (listing->outerRecord != nullptr)
        ACCESS_FindClose(listing->instance, listing->outerRecord);
    std::free(listing);
    return 0;
}

uint32_t VRename(void)
{
    return 1;
}
uint32_t VReopen(void)
{
    return 1;
}
uint32_t VSetFileAttributes(void)
{
    return 1;
}
uint32_t VFtime(void)
{
    return 1;
}
uint32_t VFileCpy(void)
{
    return 1;
}
uint32_t VMapHVF(void)
{
    return 0;
}
uint32_t VOpenMPLAT(void)
{
    return 0;
}
uint32_t PonerPathnameaVfile(void)
{
    return 0;
}
uint32_t VGetErrorHVF(void)
{
    return 0;
}
void VFDestroyAllObjects(void) { }
void VUnMapHVF(void) { }

} // extern "C"
