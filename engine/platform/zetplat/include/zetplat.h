/*
 * libZetplat: the small Windows-style platform layer that the engine libraries
 * link (last error, text helpers, module paths, path splitting, directory search,
 * running a command, whole writes). Exported with C linkage.
 */
#ifndef ZETPLAT_H
#define ZETPLAT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZETPLAT_EXPORT __attribute__((visibility("default")))

/* Every path part buffer handed to _splitpath, and the path buffer of fnmerge, holds this many bytes. */
#define ZETPLAT_MAX_PATH 4096

typedef struct ZET_FILETIME {
    uint32_t low;
    uint32_t high;
} ZET_FILETIME;

/* Laid out like the Windows find-data record; callers read cFileName (offset 44). */
typedef struct ZET_FIND_DATA {
    uint32_t dwFileAttributes;
    ZET_FILETIME ftCreationTime;
    ZET_FILETIME ftLastAccessTime;
    ZET_FILETIME ftLastWriteTime;
    uint32_t nFileSizeHigh;
    uint32_t nFileSizeLow;
    uint32_t dwReserved0;
    uint32_t dwReserved1;
    char cFileName[260];
    char cAlternateFileName[14];
} ZET_FIND_DATA;

ZETPLAT_EXPORT uint32_t GetLastError(void);
ZETPLAT_EXPORT void SetLastError(uint32_t value);
ZETPLAT_EXPORT int SetAttrib(const char* path, uint32_t attributes);
ZETPLAT_EXPORT char* itoa(int value, char* buffer, int radix);
ZETPLAT_EXPORT char* strupr(char* text);
ZETPLAT_EXPORT char* strlwr(char* text);
ZETPLAT_EXPORT int strnicmp(const char* a, const char* b, size_t n);
ZETPLAT_EXPORT long filelength(int fd);
ZETPLAT_EXPORT uint32_t GetModuleFileName(void* module, char* buffer, uint32_t size);
ZETPLAT_EXPORT uint32_t GetSystemDirectory(char* buffer, uint32_t size);
ZETPLAT_EXPORT void _splitpath(const char* path, char* drive, char* folder, char* name, char* extension);
ZETPLAT_EXPORT void fnmerge(char* path, const char* drive, const char* folder, const char* name, const char* extension);
ZETPLAT_EXPORT void* FindFirstFile(const char* pattern, ZET_FIND_DATA* data);
ZETPLAT_EXPORT int FindNextFile(void* search, ZET_FIND_DATA* data);
ZETPLAT_EXPORT int FindClose(void* search);
ZETPLAT_EXPORT int ExecuteAndGet(const char* commandLine, char* output, size_t size);
/* Runs the program at an absolute path with an argument vector (argv[0] first, null last),
 * without a shell and with no search path, and waits for it: its exit status, 128 + the signal
 * that ended it, or -1 when it could not be started. */
ZETPLAT_EXPORT int ExecuteProgram(const char* path, char* const argv[]);
/* Writes all `size` bytes to fd, again after an interrupted or short write, in pieces of at
 * most 1 MiB: 1 when all were written, 0 otherwise (errno says why, unless the file took no
 * more bytes). */
ZETPLAT_EXPORT int WriteWhole(int fd, const void* data, size_t size);

#ifdef __cplusplus
}
#endif

#endif
