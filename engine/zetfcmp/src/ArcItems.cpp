// The find-style item interface over a ZIP archive in a caller's buffer. The buffer is
// opened copy-on-write, so it is never written: the first change makes a private copy.
#include "Zip.h"

struct ArcFindHandle {
    ZipHandle* zip;
    VFILE* file;
};

extern "C" {

uint32_t FindFirstARC(const void* buffer, int32_t size, ArcFindHandle** handle) {
    if (!handle) return 0xC0000002u;
    *handle = nullptr;
    if (!buffer || size < 0) return 0xC0000002u;
    // An archive need not open with a local header (bytes may stand before it), so only the
    // reader can tell what is none: it is "not an archive" unless it starts as one.
    int kind = ZIP_detect(buffer, size);
    if (kind < 0) return 0x80000001u;
    ArcFindHandle* h = static_cast<ArcFindHandle*>(Pmalloc(sizeof(ArcFindHandle)));
    if (!h) return 0xC0000006u;
    h->file = VOpen(const_cast<void*>(buffer), size, "r+b");
    if (!h->file) {
        Pfree(h);
        return 0xC0000006u;
    }
    h->zip = ZIP_open(h->file);
    if (!h->zip) {
        VClose(h->file);
        Pfree(h);
        return kind == 0 ? 0xC0000001u : 0x80000006u;
    }
    *handle = h;
    return 0;
}

uint32_t FindNextARC(ArcFindHandle* h) {
    if (!h) return 0xC0000002u;
    return ZIP_next(h->zip) == 0 ? 0 : 0xC000000Au;
}

uint32_t FindCloseARC(ArcFindHandle* h) {
    if (!h) return 0xC0000002u;
    ZIP_close(h->zip);
    VClose(h->file);
    Pfree(h);
    return 0;
}

uint32_t GetNameARC(ArcFindHandle* h, const char** name) {
    if (!h || !name) return 0xC0000002u;
    *name = ZIP_name(h->zip);
    return 0;
}

uint32_t GetSizeARC(ArcFindHandle* h, uint32_t* size) {
    if (!h || !size) return 0xC0000002u;
    *size = static_cast<uint32_t>(ZIP_size(h->zip));
    return 0;
}

uint32_t ExtractARC(ArcFindHandle* h, void* buffer, int32_t size) {
    if (!h) return 0xC0000002u;
    // Told apart from the other failures: the caller reports why the item stayed shut, and
    // "encrypted" asks the user for something other than "damaged" does.
    if (h->zip->flags & 1) return 0xC0000010u;
    return ZIP_decompress2(h->zip, buffer, size) < 0 ? 0xC0000001u : 0;
}

uint32_t UpdateARC(ArcFindHandle* h, const void* buffer, int32_t size) {
    if (!h) return 0xC0000002u;
    VFILE* content = VOpen(const_cast<void*>(buffer), size, "rb");
    if (!content) return 0xC0000006u;
    int rc = ZIP_update(h->zip, content);
    VClose(content);
    return rc ? 0xC0000001u : 0;
}

uint32_t RenameARC(ArcFindHandle* h, const char* name) {
    if (!h || !name) return 0xC0000002u;
    return ZIP_rename(h->zip, name) ? 0xC0000001u : 0;
}

uint32_t DeleteARC(ArcFindHandle* h) {
    if (!h) return 0xC0000002u;
    return ZIP_delete(h->zip) ? 0xC0000001u : 0;
}

uint32_t GetBufferSizeARC(ArcFindHandle* h, int32_t* size) {
    if (!h || !size) return 0xC0000002u;
    *size = VFilelength(h->file);
    return 0;
}

uint32_t GetBufferARC(ArcFindHandle* h, void* buffer, int32_t size) {
    if (!h || !buffer || size < 0) return 0xC0000002u;
    if (size != VFilelength(h->file)) return 0xC0000001u;
    int32_t saved = VTell(h->file);
    bool ok = VSeek(h->file, 0, 0) == 0 && VRead(buffer, 1, size, h->file) == size;
    VSeek(h->file, saved, 0);
    return ok ? 0 : 0xC0000001u;
}

}  // extern "C"
