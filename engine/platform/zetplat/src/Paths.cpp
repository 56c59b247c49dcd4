// Drive/folder/name/extension splitting and joining, and module paths.
#include "zetplat.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace {

// A null out skips a part the caller does not want. A longer part is cut to 4095 bytes plus the
// terminator.
void copyPart(char* out, const char* begin, size_t length)
{
    if (out == nullptr)
        return;
    if (length >= ZETPLAT_MAX_PATH)
        length = ZETPLAT_MAX_PATH - 1;
    std::memcpy(out, begin, length);
    out[length] = '\0';
}

// Appends text to the path being built; the result never exceeds the buffer.
void append(char* path, size_t& used, const char* text, size_t length)
{
    // used never passes ZETPLAT_MAX_PATH - 1, so this cannot wrap and a byte remains for the
    // terminator.
    const size_t room = ZETPLAT_MAX_PATH - 1 - used;
    if (length > room)
        length = room;
    std::memcpy(path + used, text, length);
    used += length;
    path[used] = '\0';
}

uint32_t copyOut(const char* text, char* buffer, uint32_t size)
{
    const size_t length = std::strlen(text);
    // A buffer that is too small gets nothing instead of a cut text: "/usr/lib" has 8 characters,
    // so size 8 answers 0 and size 9 answers 8.
    if (buffer == nullptr || length + 1 > size)
        return 0;
    std::memcpy(buffer, text, length + 1);
    return static_cast<uint32_t>(length);
}

} // namespace

extern "C" {

void _splitpath(const char* path, char* drive, char* folder, char* name, char* extension)
{
    if (path == nullptr)
        path = "";
    const char* rest = path;
    size_t driveLength = 0;
    // Whatever character stands before a colon counts as the drive. The first test keeps path[1]
    // inside an empty string.
    if (path[0] != '\0' && path[1] == ':')
        driveLength = 2;
    copyPart(drive, path, driveLength);
    rest += driveLength;

    const char* lastSlash = nullptr;
    for (const char* p = rest; *p; ++p)
        if (*p == '/' || *p == '\\')
            lastSlash = p;
    // The folder part keeps its last separator, and without one the whole rest is the file name.
    const char* fileName = lastSlash ? lastSlash + 1 : rest;
    copyPart(folder, rest, static_cast<size_t>(fileName - rest));

    // Searching from the file name on keeps dots in folders out: "dir.d/file" has no extension.
    // The last dot wins, so ".profile" is all extension with an empty name.
    const char* dot = std::strrchr(fileName, '.');
    const char* end = fileName + std::strlen(fileName);
    if (dot == nullptr)
        dot = end;
    copyPart(name, fileName, static_cast<size_t>(dot - fileName));
    copyPart(extension, dot, static_cast<size_t>(end - dot));
}

void fnmerge(char* path, const char* drive, const char* folder, const char* name, const char* extension)
{
    if (path == nullptr)
        return;
    size_t used = 0;
    path[0] = '\0';
    if (drive != nullptr && drive[0] != '\0') {
        // Takes only the first character, so "D" and "D:" both give "D:".
        append(path, used, drive, 1);
        append(path, used, ":", 1);
    }
    if (folder != nullptr && folder[0] != '\0') {
        const size_t length = std::strlen(folder);
        append(path, used, folder, length);
        if (folder[length - 1] != '/' && folder[length - 1] != '\\')
            append(path, used, "\\", 1);
    }
    if (name != nullptr)
        append(path, used, name, std::strlen(name));
    if (extension != nullptr && extension[0] != '\0') {
        if (extension[0] != '.')
            append(path, used, ".", 1);
        append(path, used, extension, std::strlen(extension));
    }
}

uint32_t GetModuleFileName(void* module, char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    if (module == nullptr) {
        char target[ZETPLAT_MAX_PATH];
        // readlink writes no terminator, so one byte is held back for it.
        const ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
        if (n <= 0)
            return 0;
        target[n] = '\0';
        return copyOut(target, buffer, size);
    }
    // module has to be a handle from dlopen; its link map holds the path it was loaded from. An
    // empty name, as the main program's entry has, answers 0.
    struct link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr
        || map->l_name[0] == '\0')
        return 0;
    return copyOut(map->l_name, buffer, size);
}

uint32_t GetSystemDirectory(char* buffer, uint32_t size)
{
    return copyOut("/usr/lib", buffer, size);
}

} // extern "C"
