// Memory files: an element of the access layer's memory technology with a buffer of its own, for
// the streams to read and write like any file.
#include "CoordLayers.h"
#include "zetfss_streams.h"

#include "ResultCodes.h"
#include "zetalloc.h"

namespace {

// Opens a memory element in three steps, find, element and access, and keeps the three handles in
// one MemFile. VCloseMEM_COORD undoes whichever steps were done, so VOpenMEM_COORD also uses it to
// clean up after a failure.
constexpr uint32_t kMemoryTechnology = 0x1000000A;
constexpr uint32_t kReadWriteCreate = 7;
constexpr uint32_t kNoRecord = 6;
constexpr uint32_t kRefused = 8;

uint32_t word(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

} // namespace

extern "C" {

uint32_t VOpenMEM_COORD(COORD_CLID* engine, MemFile** out, uint32_t size)
{
    *out = nullptr;
    auto* file = static_cast<MemFile*>(Pmalloc(sizeof(MemFile)));
    if (file == nullptr)
        return kNoRecord;
    *file = MemFile {nullptr, nullptr, nullptr};
    // The second word of each block is its own size in bytes, 16 here and 20 for open, which
    // carries the address of this one.
    uint32_t block[4] = {0, sizeof block, 0, size};
    uint32_t open[5] = {0, sizeof open, 0, kReadWriteCreate, word(block)};
    if (zetFailed(COORD_ACCESS_FindFirst(engine, kMemoryTechnology, nullptr, nullptr, &file->find, &file->element))
        || file->element == nullptr
        || zetFailed(COORD_ACCESS_Open(engine, kMemoryTechnology, file->element, open, &file->access))
        || file->access == nullptr) {
        // The handles were set to null before the first call, so those not reached are skipped.
        // The caller's pointer stays null.
        VCloseMEM_COORD(engine, file);
        return kRefused;
    }
    *out = file;
    return 0;
}

void VCloseMEM_COORD(COORD_CLID* engine, MemFile* file)
{
    if (file == nullptr)
        return;
    // Handles are released in the reverse order of opening, and the record that holds them goes
    // last.
    if (file->access != nullptr)
        COORD_ACCESS_Close(engine, file->access);
    if (file->element != nullptr)
        COORD_ACCESS_ReleaseAccessElement(engine, file->element);
    if (file->find != nullptr)
        COORD_ACCESS_FindClose(engine, file->find);
    Pfree(file);
}

} // extern "C"
