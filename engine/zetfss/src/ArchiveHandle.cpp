// The archive handle: opens the archive object of a file's type, walks its first member and keeps
// that member's names; and the calls that forward to the mail archive's rewriting operations.
#include "zetfss_archive.h"

#include "zetalloc.h"
#include "zetfcmp.h"

#include <cstring>

namespace {

// Opens a mail container and pairs its archive object with a handle describing the first member.
// FindFirstCmpAnomalies settles the type, checks the length, creates the object, connects it to
// the handle and runs findFirst; the caller gets a handle just when that returns zero, and ends it
// with FindCloseCmp. The object keeps the handle as its owner, through which anomalies are
// reported. The rewriting calls go through the object's class table after checking that it is a
// mail archive and that the slot is filled.
constexpr uint32_t kTypeMask = 0xFFF;
constexpr uint32_t kResultBase = 0x100;
constexpr uint32_t kNoAnomalyFunction = 0x8000;
constexpr uint32_t kMailAnomaly = 0x80000000u;
// Parts are found at 32-bit offsets: a larger container would make them wrap.
constexpr int64_t kLargestContainer = INT32_MAX;

const CMPArchiveClass* classOf(const CMPArchive* object)
{
    return reinterpret_cast<const CMPArchiveClass*>(object->klass);
}

bool isMailArchive(const CmpHandle* handle)
{
    return handle != nullptr && handle->object != nullptr
        && Class_IsKindOf(handle->object->klass, reinterpret_cast<OOcClass*>(&class_CMPArchiveMime)) != 0;
}

// The member's names: the folder of the first and the base name of each, as far as they fit.
void keepMemberNames(CmpHandle* handle, const char* names, bool all)
{
    handle->memberNames[0] = '\0';
    handle->memberFolder[0] = '\0';
    size_t used = 0;
    bool first = true;
    // The names must be strings laid end to end and closed by an empty one, because with `all` set
    // the walk steps past each terminator to the next name.
    for (const char* name = names; name != nullptr && *name != '\0'; name += std::strlen(name) + 1) {
        // The split counts the separator: "a/b.txt" gives 2, so the folder is "a/" and the base
        // name "b.txt".
        const auto split = static_cast<size_t>(cmp_splitname(name));
        if (first && split < sizeof handle->memberFolder) {
            std::memcpy(handle->memberFolder, name, split);
            handle->memberFolder[split] = '\0';
        }
        first = false;
        const size_t length = std::strlen(name + split);
        // The two extra bytes are this name's terminator and the empty string that closes the
        // list. A name that does not fit is skipped, yet a shorter one after it may still be kept.
        if (used + length + 2 <= sizeof handle->memberNames) {
            std::memcpy(handle->memberNames + used, name + split, length + 1);
            used += length + 1;
        }
        if (!all)
            break;
    }
    // Closes the list: "a" and "bc" take 5 bytes with their terminators, and the empty string goes
    // at index 5.
    handle->memberNames[used] = '\0';
}

} // namespace

extern "C" {

int32_t COORD_VFilelength4(COORD_CLID* engine, FichComp* file)
{
    if (file == nullptr)
        return -1;
    const int64_t length = COORD_VFilelength(engine, file->StreamPadre);
    // A container too long for 32-bit offsets gives the same -1 as a failed length query.
    return length < 0 || length > kLargestContainer ? -1 : static_cast<int32_t>(length);
}

const char* archive_name(COORD_CLID*, FichComp*)
{
    return nullptr;
}

// Detection gets no buffer here and has just the file to go by, whereas the two calls below answer
// 0 for an empty buffer without asking.
uint32_t EsFicheroComprimidoHVF(COORD_CLID* engine, FichComp* file)
{
    return DetectMIME(engine, nullptr, 0, file) != 0 ? CMP_TYPE_MIME : 0;
}

uint32_t EsFicheroComprimido(COORD_CLID* engine, const void* buffer, uint32_t length, FichComp* file)
{
    if (length == 0)
        return 0;
    return DetectMIME(engine, buffer, length, file) != 0 ? CMP_TYPE_MIME : 0;
}

// Hands back the detector's own value instead of turning it into a type code.
uint32_t EsFicheroMime(COORD_CLID* engine, const void* buffer, uint32_t length, FichComp* file)
{
    if (length == 0)
        return 0;
    return static_cast<uint32_t>(DetectMIME(engine, buffer, length, file));
}

uint32_t CmpGetType(const CmpHandle* handle)
{
    return handle->type & kTypeMask;
}

int32_t CmpCheckSize(CmpHandle* handle, int32_t first, int32_t second)
{
    if (handle == nullptr || handle->sizeCheck == nullptr)
        return 0;
    return handle->sizeCheck(handle->sizeCheckContext, first, second);
}

// The added base makes a stored value of 0 read as 0x100, distinct from the plain 0 set when the
// archive is opened; 5 becomes 0x105.
void CmpSetResult(CmpHandle* handle, uint32_t value)
{
    if (handle != nullptr && handle->object != nullptr)
        handle->object->result = value + kResultBase;
}

void CMPArchive_Set_ffcb(
    CMPArchive* self, CmpHandle* owner, CmpCheckSizeFunction checkSize, CmpResultFunction setResult)
{
    self->owner = owner;
    self->checkSize = checkSize;
    self->setResult = setResult;
}

// The closing function runs while the stream field is still set. Clearing both fields afterwards
// makes a repeated close harmless.
void CMPArchive_Stream_Close(CMPArchive* self)
{
    if (self->streamClose != nullptr)
        self->streamClose(self);
    self->streamClose = nullptr;
    self->stream = nullptr;
}

uint32_t CMPArchive_ReportAnomaly(CMPArchive* self, uint32_t code, int32_t first, int32_t second)
{
    CmpHandle* owner = self->owner;
    if (owner == nullptr || owner->anomaly == nullptr)
        return kNoAnomalyFunction;
    uint32_t coded = 0;
    if (code != 0) {
        const uint32_t type = owner->type & kTypeMask;
        // A mail code has its top bit flipped, so 0x12 becomes 0x80000012. Other types go above
        // the low 12 bits: a non-mail type numbered 5 would give 0x5012. Code 0 is passed on as 0
        // for either kind.
        coded = type == CMP_TYPE_MIME ? (code ^ kMailAnomaly) : ((type << 12) | (code & kTypeMask));
    }
    return owner->anomaly(owner->anomalyContext, coded, first, second);
}

// On success the caller owns the handle. On each failure *out stays null and whatever was
// allocated here is released.
uint32_t FindFirstCmpAnomalies(
    COORD_CLID* engine, CmpHandle** out, FichComp* file, uint32_t type, CmpAnomalyFunction anomaly, void** context)
{
    *out = nullptr;
    if (type == 0)
        type = EsFicheroComprimidoHVF(engine, file);
    if (type == 0)
        return CMP_NOT_ARCHIVE;
    auto* handle = static_cast<CmpHandle*>(Pmalloc(sizeof(CmpHandle)));
    if (handle == nullptr)
        return CMP_NO_MEMORY;
    std::memset(handle, 0, sizeof *handle);
    handle->anomaly = anomaly;
    // The context is read once, so a later change to the caller's variable has no effect on this
    // handle.
    handle->anomalyContext = context != nullptr ? *context : nullptr;
    handle->type = type;
    const int64_t length = file != nullptr ? COORD_VFilelength(engine, file->StreamPadre) : -1;
    // Bits above the low 12 of the type are ignored here but stay in the handle. A null file has
    // length -1 and is refused too.
    if ((type & kTypeMask) != CMP_TYPE_MIME || length < 0 || length > kLargestContainer) {
        Pfree(handle);
        return CMP_NOT_ARCHIVE;
    }
    OOcClassSetup(reinterpret_cast<OOcClass*>(&class_CMPArchiveMIME), class_CMPArchiveMIME_Ctor, sizeof(CMPArchive));
    auto* object
        = static_cast<CMPArchive*>(OOcNew(reinterpret_cast<OOcClass*>(&class_CMPArchiveMIME), file, handle, engine));
    if (object == nullptr) {
        Pfree(handle);
        return CMP_NO_MEMORY;
    }
    handle->object = object;
    // Has to follow construction, which zeroes these fields, and precede findFirst, so that the
    // search can already use the callbacks.
    CMPArchive_Set_ffcb(object, handle, CmpCheckSize, CmpSetResult);
    object->result = 0;
    const uint32_t result = classOf(object)->findFirst(engine, object, file, handle);
    if (result != 0) {
        OOcDelete(object);
        Pfree(handle);
        return result;
    }
    handle->count = 1;
    handle->size = classOf(object)->size1(object);
    // This is the pointer the class returned; memberNames and memberFolder hold copies.
    handle->name = classOf(object)->name(object);
    keepMemberNames(handle, handle->name, true);
    *out = handle;
    return 0;
}

uint32_t FindFirstCmp(COORD_CLID* engine, CmpHandle** handle, FichComp* file, uint32_t type)
{
    return FindFirstCmpAnomalies(engine, handle, file, type, nullptr, nullptr);
}

// The stream is closed while its object still exists; then the hooked variable is zeroed, and the
// handle goes last because the earlier steps read it.
void FindCloseCmp(COORD_CLID*, CmpHandle* handle)
{
    if (handle == nullptr)
        return;
    if (handle->object != nullptr)
        CMPArchive_Stream_Close(handle->object);
    if (handle->closingHook != nullptr)
        *handle->closingHook = 0;
    OOcDelete(handle->object);
    Pfree(handle);
}

uint32_t ReplaceHeadersMIME_va(COORD_CLID* engine, CmpHandle* handle, va_list* args)
{
    if (!isMailArchive(handle) || classOf(handle->object)->replaceHeaders == nullptr)
        return CMP_UNSUPPORTED;
    return classOf(handle->object)->replaceHeaders(engine, handle->object, args);
}

uint32_t ReplaceMsgMIME_va(COORD_CLID* engine, CmpHandle* handle, FichComp* body, va_list* args)
{
    if (!isMailArchive(handle) || classOf(handle->object)->replaceMsg == nullptr)
        return CMP_UNSUPPORTED;
    CMPArchive_Stream_Close(handle->object);
    // A new body makes the remembered names and size stale, so they are dropped before the call,
    // whatever it returns; -1 stands for an unknown size. Without a body they are kept.
    if (body != nullptr) {
        handle->memberNames[0] = '\0';
        handle->memberFolder[0] = '\0';
        handle->size = -1;
    }
    return classOf(handle->object)->replaceMsg(engine, handle->object, body, args);
}

uint32_t InsertBodyPartMIME_va(COORD_CLID* engine, CmpHandle* handle, uint32_t position, const char* text,
    uint32_t size, uint32_t encoding, const char* contentType, void* list)
{
    if (!isMailArchive(handle) || classOf(handle->object)->insertBodyPart == nullptr)
        return CMP_UNSUPPORTED;
    return classOf(handle->object)
        ->insertBodyPart(engine, handle->object, position, text, size, encoding, contentType, list);
}

} // extern "C"
