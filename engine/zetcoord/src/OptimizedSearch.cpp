// The magic-wide operations on optimized files: the searches in the base folder, the
// backups that keep a superseded generation's files usable, and the start-up clean-up.
#include "CoordInternal.h"

#include "ResultCodes.h"
#include "zetplat.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The magics whose leftover backups the first coordinator start removes.
constexpr uint32_t kKnownMagics[] = {0x10000015, 0x1000000D, 0x10000001, 0x10000003, 0x10000004, 0x10000005,
    0x10000006, 0x10000007, 0x10000008, 0x10000009, 0x1000000A, 0x1000000B, 0x1000000C, 0x10000012, 0x1D00000B,
    0x10000017};

// "<folder>0x<MAGIC><tail>": every name of a magic's files starts so.
std::string magicName(const char* folder, uint32_t magic, const std::string& tail)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", magic);
    return std::string(folder) + text + tail;
}

std::string currentPattern(const char* folder, uint32_t magic)
{
    return magicName(folder, magic, ".*");
}

// Every name the search finds, joined to the folder. The names are collected first so the
// callers may delete or rename while they go through them.
std::vector<std::string> search(const char* folder, const std::string& pattern)
{
    std::vector<std::string> found;
    ZET_FIND_DATA data;
    void* handle = FindFirstFile(pattern.c_str(), &data);
    if (handle == nullptr)
        return found;
    do
        found.push_back(std::string(folder) + data.cFileName);
    while (FindNextFile(handle, &data));
    FindClose(handle);
    return found;
}

std::string versionOf(uint32_t managerDate, uint32_t dataDate)
{
    return std::to_string(PELOAD_GENERATION_VERSION(dataDate, managerDate));
}

} // namespace

extern "C" {

ZETRESULT OPTIMIZED_GetExtensionsAssociated(const char* folder, uint32_t magic, uint32_t* kinds)
{
    if (folder == nullptr || kinds == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const std::vector<std::string> files = search(folder, currentPattern(folder, magic));
    if (files.empty())
        return ZET_E_NOT_FOUND;
    OPTIMIZED_FOOTER footer;
    const ZETRESULT r = OPTIMIZED_GetFooter(files.front().c_str(), &footer);
    if (r == ZET_OK)
        *kinds = footer.kinds;
    return r;
}

// The plug-in manager family stays on disk whatever is found wrong with it.
ZETRESULT OPTIMIZED_DeleteFilesByMagic(const char* folder, uint32_t magic)
{
    if (folder == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (magic == OPTIMIZED_MAGIC_PLUGINS)
        return ZET_OK;
    for (const std::string& file : search(folder, currentPattern(folder, magic)))
        std::remove(file.c_str());
    return ZET_OK;
}

ZETRESULT OPTIMIZED_BackupFile(const char* folder, uint32_t magic, const char* extension, const PELOAD_NODE* generation)
{
    if (folder == nullptr || extension == nullptr || generation == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const std::string current = magicName(folder, magic, extension);
    const std::string version = versionOf(generation->managerDate, generation->dataDate);
    const std::string backup = magicName(folder, magic, "_" + version + extension);
    PMoveFile(current.c_str(), backup.c_str());
    return ZET_OK;
}

ZETRESULT OPTIMIZED_RestoreBackupFiles(const char* folder, uint32_t managerDate, uint32_t dataDate, uint32_t magic)
{
    if (folder == nullptr)
        return ZET_E_INVALID_PARAMETER;
    for (const std::string& file : search(folder, currentPattern(folder, magic)))
        PDeleteFile(file.c_str());
    const std::string version = versionOf(managerDate, dataDate);
    const std::string pattern = magicName(folder, magic, "_" + version + ".*");
    for (const std::string& backup : search(folder, pattern)) {
        // The extension follows the version: "0x%08X_<version><extension>".
        const size_t underscore = backup.rfind('_');
        const std::string extension = backup.substr(underscore + 1 + version.size());
        PMoveFile(backup.c_str(), magicName(folder, magic, extension).c_str());
    }
    return ZET_OK;
}

ZETRESULT OPTIMIZED_DeleteBackupFiles(const char* folder, uint32_t managerDate, uint32_t dataDate, uint32_t magic)
{
    if (folder == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const std::string version = versionOf(managerDate, dataDate);
    for (const std::string& backup : search(folder, magicName(folder, magic, "_" + version + ".*")))
        PDeleteFile(backup.c_str());
    return ZET_OK;
}

ZETRESULT OPTIMIZED_CleanBackupFiles(const char* folder)
{
    if (folder == nullptr)
        return ZET_E_INVALID_PARAMETER;
    for (const uint32_t magic : kKnownMagics)
        for (const std::string& backup : search(folder, magicName(folder, magic, "_*")))
            PDeleteFile(backup.c_str());
    return ZET_OK;
}

} // extern "C"
