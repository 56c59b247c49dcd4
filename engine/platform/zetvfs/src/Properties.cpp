// The properties the engine asks of a file: what the identification technology says of its
// content, the flags the engine keeps on it, its path and the digest of its bytes.
#include "VfsInternal.h"

#include "zetalloc.h"
#include "zetutil.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace zetvfs;

namespace {

constexpr uint32_t kNameValue = 0x02010042;
// The whole content's MD5 as the analysis left it on a file opened to be read, which nothing
// can have written through since.
constexpr uint32_t kContentDigestValue = 0x0203FE02;
// Large pieces: each read goes down the whole file layer, and a signature set of many MiB is
// digested on every update. A small file takes a buffer of its own size only.
constexpr uint32_t kDigestChunk = 1024 * 1024;
// Nesting beyond what any walk allows means a record links back into itself.
constexpr int kDeepestLink = 64;

// Asks the container technology about the file's content; false when no plug-in answers.
bool containerType(VFS_CLID* vfs, ZETFWDAT_OBJECT* element, uint32_t* type)
{
    TECHNOLOGY_HANDLE* handle = nullptr;
    if (!note(vfs, COORD_ID_GetTechnologyHandle(vfs->coordinator, VFS_TECHNOLOGY_CONTAINERS, &handle))
        || handle == nullptr)
        return false;
    uint32_t value = 0;
    uint32_t size = sizeof value;
    const bool known = note(vfs,
        COORD_ID_CalculateInformation(vfs->coordinator, handle, element, VFS_INFO_CONTAINER_TYPE,
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&value)),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&size))));
    COORD_ID_ReleaseTechnologyHandle(vfs->coordinator, handle);
    *type = value;
    return known;
}

// The path of a file this layer opened, or for a walk's member the path of its container
// followed by "[name]", one such part per nesting level.
bool pathOf(VFS_CLID* vfs, const FichComp* file, std::string& path, int depth = 0)
{
    if (const FileState* state = stateOf(file)) {
        path = state->path;
        return true;
    }
    if (file == nullptr || depth > kDeepestLink)
        return false;
    if (file->link != nullptr && !pathOf(vfs, file->link, path, depth + 1))
        return false;
    uint32_t nameWord = 0;
    uint32_t size = sizeof nameWord;
    const char* name = "";
    if (file->MEPack != nullptr
        && COORD_ACCESS_GetValue(vfs->coordinator, file->MEPack, kNameValue, &nameWord, &size) == ZET_OK
        && nameWord != 0)
        name = reinterpret_cast<const char*>(static_cast<uintptr_t>(nameWord));
    path += '[';
    path += name;
    path += ']';
    return true;
}

// The element's whole content as an MD5 digest: the analysis's when it left one, else read from
// offset 0 with the position restored.
bool digestOf(VFS_CLID* vfs, ZETFWDAT_OBJECT* element, uint8_t digest[16])
{
    COORD_CLID* coordinator = vfs->coordinator;
    uint32_t known = 16;
    if (COORD_ACCESS_GetValue(coordinator, element, kContentDigestValue, digest, &known) == ZET_OK && known == 16)
        return true;
    uint64_t position = 0;
    uint64_t left = 0;
    if (!note(vfs, COORD_ACCESS_Tell(coordinator, element, &position))
        || !note(vfs, COORD_ACCESS_Filelength(coordinator, element, &left))
        || !note(vfs, COORD_ACCESS_Seek(coordinator, element, 0, 0)))
        return false;
    const uint64_t chunkSize = left < kDigestChunk ? (left == 0 ? 1 : left) : kDigestChunk;
    auto* chunk = static_cast<uint8_t*>(Pmalloc(static_cast<size_t>(chunkSize)));
    bool ok = chunk != nullptr;
    if (!ok)
        vfs->lastError = ZET_E_NO_MEMORY;
    MD5_CTX context;
    MD5Init(&context);
    // Exactly the length is read: the file plug-in refuses a read that starts at the end.
    while (ok && left != 0) {
        const uint64_t want = left < chunkSize ? left : chunkSize;
        uint64_t got = 0;
        ok = note(vfs, COORD_ACCESS_Read(coordinator, chunk, 1, want, element, &got)) && got == want;
        if (ok)
            MD5Update(&context, chunk, static_cast<size_t>(got));
        left -= want;
    }
    if (!ok && chunk != nullptr && zetSucceeded(vfs->lastError))
        vfs->lastError = ZET_W_SHORT_READ;
    Pfree(chunk);
    if (ok)
        MD5Final(digest, &context);
    const bool restored = note(vfs, COORD_ACCESS_Seek(coordinator, element, position, 0));
    return ok && restored;
}

} // namespace

extern "C" {

uint32_t VFSGetInfoInt(VFS_CLID* vfs, FichComp* file, uint32_t property, uint32_t* value)
{
    if (!liveInstance(vfs))
        return 1;
    if (file == nullptr || value == nullptr) {
        vfs->lastError = ZET_E_INVALID_PARAMETER;
        return 1;
    }
    const FileState* state = stateOf(file);
    uint32_t type = 0;
    switch (property) {
    case VFS_INT_TYPE_CODE:
    case VFS_INT_PRESCAN:
        *value = 0;
        return 0;
    case VFS_INT_CHANGED:
        *value = state != nullptr ? state->changed : 0;
        return 0;
    case VFS_INT_FLAG:
        *value = state != nullptr ? state->flag : 0;
        return 0;
    case VFS_INT_CONTAINER_KIND:
        *value = state != nullptr ? state->container : 0;
        return 0;
    case VFS_INT_HAS_MEMBERS:
    case VFS_INT_ARCHIVE:
        // A file no plug-in recognises is simply not a container.
        *value = file->StreamPadre != nullptr && containerType(vfs, file->StreamPadre, &type) && type != 0 ? 1 : 0;
        return 0;
    case VFS_INT_FILE_TYPE:
        if (file->StreamPadre == nullptr || !containerType(vfs, file->StreamPadre, &type))
            return 1;
        *value = type;
        return 0;
    default:
        vfs->lastError = ZET_E_INVALID_PARAMETER;
        return 1;
    }
}

// Settings live with a file this layer opened; a walk's member has nowhere to keep them.
uint32_t VFSSetInfoInt(VFS_CLID* vfs, FichComp* file, uint32_t property, uint32_t value)
{
    if (!liveInstance(vfs))
        return 1;
    FileState* state = stateOf(file);
    if (state != nullptr && property == VFS_INT_FLAG) {
        state->flag = value;
        return 0;
    }
    if (state != nullptr && property == VFS_INT_CONTAINER_KIND) {
        state->container = value;
        return 0;
    }
    vfs->lastError = ZET_E_INVALID_PARAMETER;
    return 1;
}

uint32_t VFSGetInfoString(VFS_CLID* vfs, FichComp* file, uint32_t property, void* buffer, uint32_t size)
{
    if (!liveInstance(vfs))
        return 1;
    if (file == nullptr || buffer == nullptr || size == 0) {
        vfs->lastError = ZET_E_INVALID_PARAMETER;
        return 1;
    }
    if (property == VFS_STR_NAME || property == VFS_STR_PATH) {
        std::string path;
        if (!pathOf(vfs, file, path)) {
            vfs->lastError = ZET_E_INVALID_PARAMETER;
            return 1;
        }
        // Callers read names into fixed buffers; a longer path is cut, never overrun.
        const size_t length = std::min<size_t>(path.size(), size - 1);
        std::memcpy(buffer, path.data(), length);
        static_cast<char*>(buffer)[length] = '\0';
        return 0;
    }
    if (property == VFS_STR_MD5 || property == VFS_STR_MD5_REPORTED) {
        uint8_t digest[16];
        if (size < sizeof digest || file->StreamPadre == nullptr) {
            vfs->lastError = ZET_E_INVALID_PARAMETER;
            return 1;
        }
        if (!digestOf(vfs, file->StreamPadre, digest))
            return 1;
        std::memcpy(buffer, digest, sizeof digest);
        return 0;
    }
    vfs->lastError = ZET_E_INVALID_PARAMETER;
    return 1;
}

uint32_t VFSSetInfoString(VFS_CLID* vfs, FichComp*, uint32_t, const void*, uint32_t)
{
    if (liveInstance(vfs))
        vfs->lastError = ZET_E_INVALID_PARAMETER;
    return 1;
}

} // extern "C"
