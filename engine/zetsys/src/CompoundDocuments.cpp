// Compound-document streams: walking a document's storages and streams and reading its streams
// through the access plug-in that presents its entries as elements. The format itself (sectors,
// directory, mini stream) is the plug-in's business. Results are 0/1, -1 or null; the access
// layer's codes are not passed on.
#include "zetsys.h"

#include "LayerInternal.h"

#include "ResultCodes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Walks and reads an OLE2 compound document through a cursor kept in OLE2_CONTEXT: the current
// entry, the listing that produced it and a stack of entered storages. A file is accepted when its
// first eight bytes match this signature. FindFirst and FindNext move the cursor; EntraDir and
// OpenStream act on the entry it rests on. Entering a storage saves the cursor in a frame that
// SalDir restores, while opening a stream moves the entry out of the cursor into the stream.
// OLE2_OpenStreamID works without the cursor and returns a virtual file that carries its own
// listing.
extern "C" const uint8_t ole2sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

namespace {

using zetsys::pointer;
using zetsys::word;

constexpr uint32_t kCompoundPlugin = 0x10000010;
constexpr uint32_t kNameKey = 0x02010042;
constexpr uint32_t kSizeKey = 0x02010043;
constexpr uint32_t kKindKey = 0x02030052;
constexpr uint32_t kFindRecordKey = 0xFFFF0005;

// Name, then size, then kind, as the plug-in gives them; false when one is missing.
bool fillInfo(ZETFWDAT_OBJECT* entry, OLE2_ENTRY_INFO* info)
{
    // The name comes back as a 32-bit word that is turned into a pointer, so a zero word counts as
    // a missing name. size holds the width asked for: 4, then 8, then 4 bytes.
    uint32_t nameWord = 0;
    uint32_t size = 4;
    if (ZETFWDAT_GetValue(entry, kNameKey, &nameWord, &size) != ZET_OK || nameWord == 0)
        return false;
    const char* name = pointer<const char>(nameWord);
    // A name too long for the field is cut, with one byte kept for the terminator: a 64-byte field
    // would hold at most 63 characters.
    const size_t length = std::min<size_t>(std::strlen(name), sizeof info->name - 1);
    std::memcpy(info->name, name, length);
    info->name[length] = '\0';
    uint64_t bytes = 0;
    size = 8;
    if (ZETFWDAT_GetValue(entry, kSizeKey, &bytes, &size) != ZET_OK)
        return false;
    // The size is fetched as 64 bits but reported in 32, so the low half is kept: 0x100000005
    // would be reported as 5.
    info->size = static_cast<uint32_t>(bytes);
    size = 4;
    return ZETFWDAT_GetValue(entry, kKindKey, &info->kind, &size) == ZET_OK;
}

// The context owns its current entry. Clearing the pointer after the release keeps a later call
// from releasing it twice.
void releaseCurrent(OLE2_CONTEXT* context)
{
    if (context->current != nullptr)
        ACCESS_ReleaseAccessElement(context->instance, context->current);
    context->current = nullptr;
}

// Takes the pointer by reference so that the owner's copy is null once the listing is closed.
void closeListing(SYS_CLID* instance, ACCESS_FIND_RECORD*& listing)
{
    if (listing != nullptr)
        ACCESS_FindClose(instance, listing);
    listing = nullptr;
}

// Listings run over the innermost entered storage, or over the document file while the stack is
// empty.
ZETFWDAT_OBJECT* listedParent(const OLE2_CONTEXT* context)
{
    return context->stack != nullptr ? context->stack->storage : context->file;
}

} // namespace

extern "C" {

// Reads eight bytes, so a non-null argument must point to at least that many; null is simply not a
// match.
uint32_t OLE2_file(const uint8_t* bytes)
{
    return bytes != nullptr && std::memcmp(bytes, ole2sig, sizeof ole2sig) == 0 ? 1 : 0;
}

OLE2_CONTEXT* OLE2_OpenOLE(VFILE* file)
{
    if (file == nullptr || file->accessInstance == nullptr)
        return nullptr;
    auto* instance = static_cast<SYS_CLID*>(file->accessInstance);
    uint8_t head[sizeof ole2sig] = {};
    uint64_t done = 0;
    // The signature is read from offset 0 wherever the file stood before, and a file shorter than
    // eight bytes is refused by the count check.
    if (ACCESS_Seek(instance, file, 0, 0) != ZET_OK
        || ACCESS_Read(instance, head, 1, sizeof head, file, &done) != ZET_OK || done != sizeof head
        || OLE2_file(head) == 0)
        return nullptr;
    auto* context = static_cast<OLE2_CONTEXT*>(std::calloc(1, sizeof(OLE2_CONTEXT)));
    if (context == nullptr)
        return nullptr;
    // The context borrows the file and its access instance: OLE2_Close frees neither of them.
    context->instance = instance;
    context->file = file;
    return context;
}

void OLE2_Close(OLE2_CONTEXT* context)
{
    if (context == nullptr)
        return;
    // Each SalDir pops one frame and brings back the enclosing entry and listing, so after the
    // loop the outermost pair is left for the two calls below.
    while (context->stack != nullptr)
        OLE2_SalDir(context);
    releaseCurrent(context);
    closeListing(context->instance, context->listing);
    std::free(context);
}

// Returns 0 with info filled, or 1. If only the entry's details cannot be read, the result is 1
// but the cursor already rests on the entry, so FindNext can carry on past it.
uint32_t OLE2_FindFirstStream(OLE2_CONTEXT* context, OLE2_ENTRY_INFO* info)
{
    if (context == nullptr || info == nullptr)
        return 1;
    // The second word equals the byte size of the array, seven words of four bytes; the third
    // carries the context's selector.
    uint32_t parameters[7] = {0, 28, context->selector, 1, 0, 0, 0};
    std::memset(info, 0, sizeof *info);
    releaseCurrent(context);
    // A new listing of the same storage replaces the one in progress, which would otherwise
    // stay open until the document is closed.
    closeListing(context->instance, context->listing);
    ACCESS_FIND_RECORD* listing = nullptr;
    ZETFWDAT_OBJECT* found = nullptr;
    if (ACCESS_FindFirst(context->instance, kCompoundPlugin, listedParent(context), parameters, &listing, &found)
            != ZET_OK
        || found == nullptr) {
        // A listing can be handed back even though no entry was found. It has not reached the
        // context yet, so it is closed here.
        if (listing != nullptr)
            ACCESS_FindClose(context->instance, listing);
        return 1;
    }
    context->listing = listing;
    context->current = found;
    return fillInfo(found, info) ? 0 : 1;
}

uint32_t OLE2_FindNextStream(OLE2_CONTEXT* context, OLE2_ENTRY_INFO* info)
{
    if (context == nullptr || info == nullptr)
        return 1;
    std::memset(info, 0, sizeof *info);
    if (context->listing == nullptr)
        return 1;
    releaseCurrent(context);
    ZETFWDAT_OBJECT* next = nullptr;
    // A failure and the end of the listing are treated alike: the listing is closed, and further
    // calls return 1 until FindFirst starts a new one.
    if (ACCESS_FindNext(context->instance, context->listing, &next) != ZET_OK || next == nullptr) {
        closeListing(context->instance, context->listing);
        return 1;
    }
    context->current = next;
    return fillInfo(next, info) ? 0 : 1;
}

int32_t OLE2_EntraDir(OLE2_CONTEXT* context)
{
    if (context == nullptr || context->current == nullptr)
        return -1;
    auto* frame = static_cast<OLE2_FRAME*>(std::calloc(1, sizeof(OLE2_FRAME)));
    if (frame == nullptr)
        return -1;
    ZETFWDAT_OBJECT* storage = nullptr;
    // Nothing in the context has changed yet, so a failed open leaves the cursor on the same
    // entry.
    if (ACCESS_Open(context->instance, kCompoundPlugin, context->current, nullptr, &storage) != ZET_OK
        || storage == nullptr) {
        std::free(frame);
        return -1;
    }
    // The frame takes over the entry and the listing, and the context starts empty inside the
    // storage. The caller must call FindFirst before it can open anything there.
    frame->previous = context->stack;
    frame->enclosingListing = context->listing;
    frame->storage = storage;
    frame->entry = context->current;
    context->listing = nullptr;
    context->current = nullptr;
    context->stack = frame;
    return 0;
}

// Leaving at the outermost level does nothing and still returns 0.
int32_t OLE2_SalDir(OLE2_CONTEXT* context)
{
    if (context == nullptr || context->stack == nullptr)
        return 0;
    OLE2_FRAME* frame = context->stack;
    // What was found inside the storage is released before the saved values overwrite the
    // pointers, and the inner listing is closed before the storage it runs over.
    releaseCurrent(context);
    context->current = frame->entry;
    closeListing(context->instance, context->listing);
    context->listing = frame->enclosingListing;
    ACCESS_Close(context->instance, frame->storage);
    context->stack = frame->previous;
    std::free(frame);
    return 0;
}

int32_t OLE2_EntraDirID(OLE2_CONTEXT*, uint32_t)
{
    return -1;
}

OLE2_STREAM* OLE2_OpenStream(OLE2_CONTEXT* context)
{
    if (context == nullptr || context->current == nullptr)
        return nullptr;
    auto* stream = static_cast<OLE2_STREAM*>(std::calloc(1, sizeof(OLE2_STREAM)));
    if (stream == nullptr)
        return nullptr;
    ZETFWDAT_OBJECT* element = nullptr;
    if (ACCESS_Open(context->instance, kCompoundPlugin, context->current, nullptr, &element) != ZET_OK
        || element == nullptr) {
        std::free(stream);
        return nullptr;
    }
    // The entry now belongs to the stream. The cursor is empty but its listing stays open, so
    // FindNext still works, while a second OpenStream or EntraDir fails until another entry is
    // found.
    stream->element = element;
    stream->entry = context->current;
    stream->instance = context->instance;
    context->current = nullptr;
    return stream;
}

VFILE* OLE2_OpenStreamID(const uint32_t* contextWords, uint32_t identifier)
{
    if (contextWords == nullptr)
        return nullptr;
    // The first two words are read as 32-bit pointers, the instance and then the document file,
    // and the search always starts at that file.
    auto* instance = pointer<SYS_CLID>(contextWords[0]);
    auto* file = pointer<ZETFWDAT_OBJECT>(contextWords[1]);
    if (instance == nullptr || file == nullptr)
        return nullptr;
    uint32_t parameters[7] = {0, 28, identifier, 1, 0, 0, 0};
    ACCESS_FIND_RECORD* listing = nullptr;
    ZETFWDAT_OBJECT* found = nullptr;
    if (ACCESS_FindFirst(instance, kCompoundPlugin, file, parameters, &listing, &found) != ZET_OK
        || found == nullptr) {
        if (listing != nullptr)
            ACCESS_FindClose(instance, listing);
        return nullptr;
    }
    ZETFWDAT_OBJECT* element = nullptr;
    // The listing has to outlive this call on success, so its address is stored on the element as
    // a four-byte word.
    const uint32_t listingWord = word(listing);
    // Closed like a virtual file: the element names its found entry and its listing.
    if (ACCESS_Open(instance, kCompoundPlugin, found, nullptr, &element) == ZET_OK && element != nullptr
        && ZETFWDAT_SetValue(element, kFindRecordKey, &listingWord, 4, nullptr, ZETFWDAT_FLAG_PERSISTENT) == ZET_OK)
        return element;
    // Without the stored listing the element could not be closed as a whole, so everything is
    // given back here: element, entry, then listing.
    if (element != nullptr)
        ACCESS_Close(instance, element);
    ACCESS_ReleaseAccessElement(instance, found);
    ACCESS_FindClose(instance, listing);
    return nullptr;
}

// Items are one byte long, so the result is a byte count. A failed read and one that delivers
// nothing both return 0.
uint32_t OLE2_ReadStream(void* buffer, uint32_t count, OLE2_STREAM* stream)
{
    uint64_t done = 0;
    if (stream == nullptr || ACCESS_Read(stream->instance, buffer, 1, count, stream->element, &done) != ZET_OK)
        return 0;
    return static_cast<uint32_t>(done);
}

uint32_t OLE2_WriteStream(const void* buffer, uint32_t count, OLE2_STREAM* stream)
{
    uint64_t done = 0;
    if (stream == nullptr || ACCESS_Write(stream->instance, buffer, 1, count, stream->element, &done) != ZET_OK)
        return 0;
    return static_cast<uint32_t>(done);
}

uint32_t OLE2_SeekStream(OLE2_STREAM* stream, int32_t offset, uint32_t origin)
{
    if (stream == nullptr)
        return 1;
    // The offset is sign-extended to 64 bits: -4 becomes 0xFFFFFFFFFFFFFFFC. Unlike the read and
    // write calls, 0 means success here.
    return ACCESS_Seek(stream->instance, stream->element, static_cast<uint64_t>(static_cast<int64_t>(offset)), origin)
            == ZET_OK
        ? 0
        : 1;
}

void OLE2_CloseStream(OLE2_STREAM* stream)
{
    if (stream == nullptr)
        return;
    // The element was opened from the entry, so it is closed before the entry is released.
    ACCESS_Close(stream->instance, stream->element);
    if (stream->entry != nullptr)
        ACCESS_ReleaseAccessElement(stream->instance, stream->entry);
    std::free(stream);
}

uint32_t OLE2_DeleteStream(void)
{
    return 1;
}

uint32_t OLE2_DeleteStreamID(void)
{
    return 1;
}

} // extern "C"
