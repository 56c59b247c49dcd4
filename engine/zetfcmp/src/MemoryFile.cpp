// Memory files: file-like records over a buffer, the only "files" this library uses.
#include "Internal.h"

namespace {

// Makes room for n more bytes at the position; a borrowed buffer becomes an owned one.
bool grow(VFILE* f, int64_t n) {
    // Position 2 with 4 more bytes and a capacity of 4 wants 6, but doubling gives 8 and wins. If
    // doubling passes INT32_MAX the exact need is tried instead, and a need beyond that fails.
    int64_t wanted = static_cast<int64_t>(f->position) + n;
    int64_t twice = static_cast<int64_t>(f->capacity) * 2;
    int64_t cap = wanted > twice ? wanted : twice;
    if (cap > INT32_MAX) cap = wanted;
    if (cap > INT32_MAX) return false;
    if (cap < 1) cap = 1;
    uint8_t* data;
    if (f->flags & VF_OWNED) {
        data = static_cast<uint8_t*>(Prealloc(f->data, static_cast<size_t>(cap)));
        if (!data) return false;
    } else {
        // Memory that the file does not own is copied, not reallocated or freed, and the copy
        // takes only the valid length. The record changes after the allocation has succeeded, so a
        // failure leaves its fields as they were.
        data = static_cast<uint8_t*>(Pmalloc(static_cast<size_t>(cap)));
        if (!data) return false;
        if (f->length > 0) std::memcpy(data, f->data, static_cast<size_t>(f->length));
    }
    f->data = data;
    f->capacity = static_cast<int32_t>(cap);
    f->flags = static_cast<uint8_t>((f->flags | VF_OWNED) & ~VF_BORROWED);
    return true;
}

// The private copy of a borrowed copy-on-write buffer, made before the first change.
bool unborrow(VFILE* f, int64_t extra) {
    // Only the pair of both flags asks for a copy. Since grow clears VF_BORROWED, later calls
    // return here at once.
    if ((f->flags & (VF_BORROWED | VF_GROWABLE)) != (VF_BORROWED | VF_GROWABLE)) return true;
    return grow(f, extra);
}

}  // namespace

extern "C" {

int VOpen_r(VFILE* f, void* buffer, int32_t size) {
    if (size < 0 || (!buffer && size > 0)) return 1;
    *f = VFILE{static_cast<uint8_t*>(buffer), size, size, 0, VF_BORROWED};
    return 0;
}

int VOpen_w(VFILE* f, void* buffer, int32_t size) {
    // A negative size is the read-write opening of a buffer with content.
    if (size < 0) {
        // Length and capacity both start at the full size, so the content can be read at once. A
        // caller's buffer is only borrowed until the first change.
        int32_t n = -size;
        if (buffer) {
            *f = VFILE{static_cast<uint8_t*>(buffer), n, n, 0, VF_BORROWED | VF_GROWABLE};
            return 0;
        }
        uint8_t* data = static_cast<uint8_t*>(Pmalloc(n > 0 ? static_cast<size_t>(n) : 1));
        if (!data) return 1;
        std::memset(data, 0, n > 0 ? static_cast<size_t>(n) : 1);
        *f = VFILE{data, n, n, 0, VF_OWNED | VF_GROWABLE};
        return 0;
    }
    // Size 0 asks for a growable file that starts with 1024 bytes, while a positive size fixes the
    // capacity. A caller's buffer passed with size 0 is taken to hold 1024 bytes.
    int32_t cap = size > 0 ? size : 1024;
    uint8_t flags = size > 0 ? 0 : VF_GROWABLE;
    if (buffer) {
        *f = VFILE{static_cast<uint8_t*>(buffer), cap, 0, 0, flags};
        return 0;
    }
    uint8_t* data = static_cast<uint8_t*>(Pmalloc(static_cast<size_t>(cap)));
    if (!data) return 1;
    *f = VFILE{data, cap, 0, 0, static_cast<uint8_t>(flags | VF_OWNED)};
    return 0;
}

// Zero has no negative form, so size 0 lands in the writing branch of VOpen_w and gives an empty
// growable file.
int VOpen_rw(VFILE* f, void* buffer, int32_t size) { return size < 0 ? 1 : VOpen_w(f, buffer, -size); }

VFILE* VOpen(void* buffer, int32_t size, const char* mode) {
    if (!mode) return nullptr;
    VFILE* f = static_cast<VFILE*>(Pmalloc(sizeof(VFILE)));
    if (!f) return nullptr;
    // Starting from failure rejects modes that no branch matches, such as "ab". The plus sign
    // counts only as the second character: "r+b" opens for reading and writing, "rb+" for reading
    // alone.
    int rc = 1;
    if (mode[0] == 'r' && mode[1] == '+') rc = VOpen_rw(f, buffer, size);
    else if (mode[0] == 'r') rc = buffer || size == 0 ? VOpen_r(f, buffer, size) : 1;
    else if (mode[0] == 'w') rc = size < 0 ? 1 : VOpen_w(f, buffer, size);
    if (rc != 0) {
        Pfree(f);
        return nullptr;
    }
    return f;
}

// Frees the record as well as owned data, so it suits files that came from VOpen, not records a
// caller filled through VOpen_r or VOpen_w in its own memory.
void VClose(VFILE* f) {
    if (!f) return;
    if (f->flags & VF_OWNED) Pfree(f->data);
    Pfree(f);
}

// Hands out a pointer into the file's buffer, which holds until the buffer is replaced by growth.
// The position moves over a partial last item too: with size 4, count 3 and 10 bytes left it
// advances by 10 and returns 2.
int32_t VReadPtr(void** pointer, int32_t size, int32_t count, VFILE* f) {
    if (size <= 0 || count <= 0) return 0;
    int64_t want = static_cast<int64_t>(size) * count;
    int64_t have = f->length - f->position;
    int64_t n = want < have ? want : have;
    if (n < 0) n = 0;
    *pointer = f->data + f->position;
    f->position += static_cast<int32_t>(n);
    return static_cast<int32_t>(n / size);
}

int32_t VRead(void* buffer, int32_t size, int32_t count, VFILE* f) {
    if (size <= 0 || count <= 0) return 0;
    int32_t start = f->position;
    void* p = nullptr;
    int32_t items = VReadPtr(&p, size, count, f);
    // Taken from the position, because items times size would lose the bytes of a partial last
    // item.
    int32_t n = f->position - start;
    if (n > 0) std::memmove(buffer, p, static_cast<size_t>(n));
    return items;
}

int32_t VWrite(const void* buffer, int32_t size, int32_t count, VFILE* f) {
    if (size <= 0 || count <= 0) return 0;
    int64_t n = static_cast<int64_t>(size) * count;
    if (!unborrow(f, 0)) return 0;
    // The result of grow can be ignored: the room computed next limits the write to what fits, and
    // the returned count shows the shortfall.
    if ((f->flags & VF_GROWABLE) && f->position + n > f->capacity) grow(f, n);
    int64_t room = f->capacity - f->position;
    int64_t k = n < room ? n : room;
    if (k <= 0) return 0;
    std::memmove(f->data + f->position, buffer, static_cast<size_t>(k));
    f->position += static_cast<int32_t>(k);
    if (f->position > f->length) f->length = f->position;
    return static_cast<int32_t>(k / size);
}

int VSeek(VFILE* f, int32_t offset, int whence) {
    int64_t base;
    if (whence == 0) base = 0;
    else if (whence == 1) base = f->position;
    else if (whence == 2) base = f->length;
    else return -1;
    int64_t to = base + offset;
    // Together with the check in VChsize this keeps the position within the length, so a write
    // can't leave a gap of undefined bytes.
    if (to < 0 || to > f->length) return -1;
    f->position = static_cast<int32_t>(to);
    return 0;
}

int32_t VTell(VFILE* f) { return f->position; }
int32_t VFilelength(VFILE* f) { return f->length; }

// Growing extends with zero bytes: the in-place archive editing grows a file this way
// before it moves the bytes behind a changed item.
int VChsize(VFILE* f, int32_t size) {
    // The position is not pulled back by a shrink, so callers seek to the start first.
    if (size < 0 || f->position > size) return -1;
    if (size <= f->length) {
        if (size < f->length && !unborrow(f, 0)) return -1;
        f->length = size;
        return 0;
    }
    if (!unborrow(f, 0)) return -1;
    if (size > f->capacity) {
        if (!(f->flags & VF_GROWABLE)) return -1;
        int32_t saved = f->position;
        // Because grow measures from the position, the position is put at the end for the call.
        // Going from length 3 to 5000 then asks for 3 + 4997 bytes.
        f->position = f->length;
        bool ok = grow(f, static_cast<int64_t>(size) - f->length);
        f->position = saved;
        if (!ok) return -1;
    }
    // Needed even without new memory, since the space behind the length may hold bytes from before
    // an earlier truncation.
    std::memset(f->data + f->length, 0, static_cast<size_t>(size - f->length));
    f->length = size;
    return 0;
}

}  // extern "C"
