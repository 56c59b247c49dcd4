// The cache folder's files, the names derived from the folder text, and the checks a file's
// header must pass before anything in it is trusted.
#include "SCacheObject.h"

#include "zetutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

using namespace zetlc;

extern "C" {

// The digest buffer must have room for 16 bytes.
void MD5GetFileHash(const void* buffer, DWORD length, unsigned char* digest)
{
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, buffer, length);
    MD5Final(digest, &context);
}

// The text buffer needs 2 * length + 1 bytes. Each call writes two digits and a NUL that the next
// one overwrites, so bytes 0A FF end as "0AFF". With length 0 nothing is written, not even the
// NUL.
void BinToHex(const unsigned char* bytes, DWORD length, char* text)
{
    for (DWORD i = 0; i < length; ++i)
        std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
}

// Derives a fixed-length name from the folder text exactly as spelled: "/a" and "/a/" give
// different names. Processes that are to meet on one name must pass the same text.
BOOL GetMd5Name(const char* text, const char* suffix, DWORD size, char* out)
{
    if (text == nullptr || suffix == nullptr || out == nullptr || size < ZETLC_NAME_SIZE)
        return 0;
    // The NUL that ends the joined text is part of what is digested.
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, text, std::strlen(text));
    MD5Update(&context, suffix, std::strlen(suffix) + 1);
    unsigned char digest[16];
    MD5Final(digest, &context);
    BinToHex(digest, sizeof digest, out);
    return 1;
}

// Returns a path the caller must release with PFreeEx, or nullptr for a missing or empty folder or
// when memory runs out.
char* DupPathFileNameCache(const char* folder, BOOL conversion)
{
    if (folder == nullptr || folder[0] == '\0')
        return nullptr;
    const char* name = conversion ? ZETLC_CONVERSION_FILE_NAME : ZETLC_FILE_NAME;
    const size_t length = std::strlen(folder);
    const bool slash = folder[length - 1] == '/';
    // A slash is added only if the folder lacks one, and the last 1 is the NUL: "/tmp" needs 4 + 1
    // + name + 1 bytes, "/tmp/" needs 5 + 0 + name + 1.
    const size_t total = length + (slash ? 0 : 1) + std::strlen(name) + 1;
    auto* path = static_cast<char*>(PMallocEx(static_cast<DWORD>(total)));
    if (path != nullptr)
        std::snprintf(path, total, "%s%s%s", folder, slash ? "" : "/", name);
    return path;
}

BOOL GetFileLength(const char* path, DWORD* size)
{
    struct stat st;
    // lstat does not follow a symbolic link, so a link in the file's place is refused along with
    // directories and devices. The size limit keeps the cast to DWORD below from cutting the
    // value.
    if (path == nullptr || size == nullptr || lstat(path, &st) != 0 || !S_ISREG(st.st_mode)
        || static_cast<uint64_t>(st.st_size) >= 0xFFFFFFFFull)
        return 0;
    *size = static_cast<DWORD>(st.st_size);
    return 1;
}

ZETRESULT DeletePathFileNameCache(const char* folder)
{
    char* path = DupPathFileNameCache(folder, 0);
    if (path == nullptr)
        return ZETLC_ERROR_NO_MEMORY;
    // A file that is already missing counts as deleted. errno is read here, before PFreeEx can
    // change it.
    const bool gone = unlink(path) == 0 || errno == ENOENT;
    PFreeEx(&path);
    return gone ? ZETLC_OK : ZETLC_ERROR_FILE_OPERATION;
}

ZETRESULT RenamePathFileNameCache(const char* folder)
{
    char* target = DupPathFileNameCache(folder, 0);
    char* source = DupPathFileNameCache(folder, 1);
    ZETRESULT r = ZETLC_ERROR_NO_MEMORY;
    if (target != nullptr && source != nullptr) {
        // rename replaces the target in one step, so no process ever finds the store missing.
        r = std::rename(source, target) == 0 ? ZETLC_OK : ZETLC_ERROR_FILE_OPERATION;
    }
    PFreeEx(&target);
    PFreeEx(&source);
    return r;
}

// Checks the header's fields against the real file size. What the four structures contain is not
// looked at; their own attach calls do that.
BOOL CheckedSerial(const void* header, DWORD size)
{
    if (header == nullptr || size < 8192)
        return 0;
    const auto* h = static_cast<const unsigned char*>(header);
    const DWORD offset = get(h, kHdrHeapOffset);
    if (get(h, kHdrMagic) != SCACHE_MAGIC || get(h, kHdrSize) != size || offset < SCACHE_HEAP_OFFSET
        || offset > size || get(h, kHdrVersion) != 0 || get(h, kHdrDataSize) == 0)
        return 0;
    // These addresses are relative to the heap, so offset + relative must be below size. The test
    // subtracts because the sum could wrap, and the first half keeps the subtraction from
    // wrapping. With size 8192 and offset 4096, 4095 passes and 4096 does not.
    for (DWORD field : {kHdrUnique, kHdrQuick, kHdrLru, kHdrExpiry}) {
        const DWORD relative = get(h, field);
        if (relative >= size || offset >= size - relative)
            return 0;
    }
    for (DWORD k = 0; k < SCACHE_COLOURS; ++k) {
        const unsigned char* c = h + kHdrColours + kColourSize * k;
        if (get(c, kColLifetime) == 0 || c[kColPercent] > 100)
            return 0;
    }
    return 1;
}

// Tells whether the stored settings differ from the wanted ones. Neither pointer is tested, so the
// header must have been checked first.
BOOL MustBeConvert(const ZETLC_CONFIG* config, const void* header)
{
    const auto* h = static_cast<const unsigned char*>(header);
    if (config->size != get(h, kHdrSize) || config->dataSize != get(h, kHdrDataSize))
        return 1;
    for (DWORD k = 0; k < SCACHE_COLOURS; ++k) {
        // A raw byte comparison: the stored fields from kColLifetime on must keep the layout of
        // ZETLC_COLOUR_CONFIG, and any padding in the caller's structure counts too.
        if (std::memcmp(h + kHdrColours + kColourSize * k + kColLifetime, &config->colours[k],
                        sizeof(ZETLC_COLOUR_CONFIG)) != 0)
            return 1;
    }
    return 0;
}

} // extern "C"
