// The archive builder: an in-memory ZIP archive of named buffers, bound by name by the
// engine function library to pack a detection report with its sample.
#include <cstdarg>

#include "Internal.h"

namespace {

// Owns both members: ArchiveClose releases the writer, the prefix and the handle itself.
struct ArchiveHandle {
    ZipBuilder* writer;
    char* prefix;  // the builder's own copy; the writer keeps only the pointer
};

// Returns null for null text as well as for a failed allocation; the copied length n + 1 includes
// the terminator.
char* copyText(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(Pmalloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

}  // namespace

extern "C" {

// The handle is cleared before the type is checked, so a failed call leaves null behind. Only type
// 1 is accepted.
uint32_t ArchiveCreate(void** handle, int32_t type) {
    if (!handle) return 0xC0000002u;
    *handle = nullptr;
    if (type != 1) return 0x80000006u;
    ArchiveHandle* a = static_cast<ArchiveHandle*>(Pmalloc(sizeof(ArchiveHandle)));
    if (!a) return 0xC0000006u;
    // Must be set here, since ArchiveOptions and ArchiveClose both hand it to Pfree.
    a->prefix = nullptr;
    a->writer = CZIP_Initialize(0);
    if (!a->writer) {
        Pfree(a);
        return 0xC0000006u;
    }
    *handle = a;
    return 0;
}

uint32_t ArchiveOptions(void* handle, int32_t option, ...) {
    if (!handle) return 0xC0000002u;
    ArchiveHandle* a = static_cast<ArchiveHandle*>(handle);
    va_list args;
    va_start(args, option);
    // Option 2 is taken out of the pass-through because its text must outlive the call. The old
    // copy is freed first, and the writer is given the new pointer before it is used again.
    if (option == 2) {
        Pfree(a->prefix);
        a->prefix = copyText(va_arg(args, const char*));
        CZIP_Options(a->writer, 2, a->prefix);
    } else {
        CZIP_Options_va(a->writer, option, args);
    }
    va_end(args);
    return 0;
}

uint32_t ArchiveAddFile(void* handle, const char* name, const void* data, int32_t size) {
    if (!handle) return 0xC0000002u;
    return CZIP_Append(static_cast<ArchiveHandle*>(handle)->writer, name, data, size);
}

uint32_t ArchiveGetBufferSize(void* handle, int32_t* size) {
    if (!handle || !size) return 0xC0000002u;
    return CZIP_GetBuffer(static_cast<ArchiveHandle*>(handle)->writer, nullptr, size);
}

uint32_t ArchiveGetBuffer(void* handle, void* buffer, int32_t size) {
    if (!handle || !buffer) return 0xC0000002u;
    // The size goes in by address of the local parameter, so a change to it does not reach the
    // caller.
    return CZIP_GetBuffer(static_cast<ArchiveHandle*>(handle)->writer, buffer, &size);
}

uint32_t ArchiveClose(void* handle) {
    if (!handle) return 0xC0000002u;
    ArchiveHandle* a = static_cast<ArchiveHandle*>(handle);
    // The writer goes first because it still holds a pointer to the prefix.
    CZIP_Finalize(a->writer);
    Pfree(a->prefix);
    Pfree(a);
    return 0;
}

}  // extern "C"
