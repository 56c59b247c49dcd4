// The failing-magic list of an instance and the integrity clean-up that fills it: a damaged
// signature set is listed and removed from disk so that the next update fetches it again.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <cstdio>
#include <string>

namespace {

// The list starts with room for this many magics and then grows one entry at a time.
constexpr uint32_t kFirstCapacity = 14;

std::string currentFile(const char* folder, uint32_t magic, uint32_t kind)
{
    char extension[OPTIMIZED_EXTENSION_SIZE] = {};
    OPTIMIZED_TypeToFileExtension(kind, extension);
    char name[16];
    std::snprintf(name, sizeof name, "0x%08X", magic);
    return std::string(folder) + name + extension;
}

ZETRESULT markDamaged(COORD_CLID* instance, uint32_t magic)
{
    const ZETRESULT r = SIGFILESCTRL_Add(instance, magic);
    if (r != ZET_OK)
        return r;
    OPTIMIZED_DeleteFilesByMagic(instance->baseFolder, magic);
    return ZET_OK;
}

} // namespace

extern "C" {

ZETRESULT SIGFILESCTRL_Reset(COORD_CLID* instance)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    instance->failingCount = 0;
    return ZET_OK;
}

uint32_t SIGFILESCTRL_IsAdded(COORD_CLID* instance, uint32_t magic)
{
    if (instance == nullptr)
        return 0;
    for (uint32_t i = 0; i < instance->failingCount; ++i)
        if (instance->failingMagics[i] == magic)
            return 1;
    return 0;
}

ZETRESULT SIGFILESCTRL_Add(COORD_CLID* instance, uint32_t magic)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (SIGFILESCTRL_IsAdded(instance, magic))
        return ZET_OK;
    if (instance->failingCount == instance->failingCapacity) {
        const uint32_t capacity = instance->failingMagics == nullptr ? kFirstCapacity : instance->failingCapacity + 1;
        void* grown = Prealloc(instance->failingMagics, capacity * sizeof(uint32_t));
        if (grown == nullptr)
            return ZET_E_NO_MEMORY;
        instance->failingMagics = static_cast<uint32_t*>(grown);
        instance->failingCapacity = capacity;
    }
    instance->failingMagics[instance->failingCount++] = magic;
    return ZET_OK;
}

void SIGFILESCTRL_Free(COORD_CLID* instance)
{
    Pfree(instance->failingMagics);
    instance->failingMagics = nullptr;
    instance->failingCount = instance->failingCapacity = 0;
}

// Files that cannot be read are passed over: only a checksum that does not match, or a set
// that names a kind no file can have, condemns the magic.
ZETRESULT CheckMagicFilesIntegrity(COORD_CLID* instance, uint32_t magic)
{
    if (instance == nullptr || instance->baseFolder == nullptr)
        return ZET_E_INVALID_PARAMETER;
    uint32_t kinds = 0;
    if (OPTIMIZED_GetExtensionsAssociated(instance->baseFolder, magic, &kinds) != ZET_OK)
        return markDamaged(instance, magic);
    for (uint32_t kind = OPTIMIZED_KIND_SIG; kinds != 0; kind <<= 1) {
        if (kind > OPTIMIZED_KIND_STR)
            return markDamaged(instance, magic);
        if ((kinds & kind) == 0)
            continue;
        kinds &= ~kind;
        if (OPTIMIZED_CheckIntegrity(currentFile(instance->baseFolder, magic, kind).c_str()) == ZET_E_INTEGRITY)
            return markDamaged(instance, magic);
    }
    return ZET_OK;
}

ZETRESULT CheckEngineFilesIntegrity(COORD_CLID* instance)
{
    const ZETRESULT r = CheckMagicFilesIntegrity(instance, OPTIMIZED_MAGIC_PLUGINS);
    if (r != ZET_OK)
        return r;
    return CheckMagicFilesIntegrity(instance, OPTIMIZED_MAGIC_DATA);
}

} // extern "C"
