// The engine's own debug trace: "qivapi.log" in a folder the caller names, and
// at level 2 a copy of every item opened. The folder must be the engine user's
// own and closed to others, because root writes the log and copies of users'
// files there. A scan opens items without end (a walk of /proc made tens of
// thousands of empty copies in minutes), so the copies are bounded in number
// and bytes per hour, and the folder keeps only the newest of them.
#include "Internal.h"

#include "zetalloc.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <strings.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr char kLimitMark[] = "-----\nLOG LIMIT REACHED\n-----\n";
// Copies made in one hour, and copies the folder keeps; an empty copy counts as
// one like any other.
constexpr std::size_t kCopiesPerHour = 1000;
constexpr std::size_t kCopiesKept = 1000;
constexpr std::int64_t kHourSeconds = 3600;
// Names tried after the plain one before a copy is given up.
constexpr long kNameTries = 10000;

std::int64_t monotonicSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec;
}

struct Copy {
    std::string name;
    std::uint64_t size;
};

struct DebugState {
    std::string folder;  // ends with "/", empty until set
    std::string logPath;
    int level = 0;
    // Bytes and files copied in the hour that began at hourStart.
    std::uint64_t copiedBytes = 0;
    std::size_t copiedFiles = 0;
    std::int64_t hourStart = 0;
    bool hourStarted = false;
    // The copies in the folder, oldest first, and their bytes.
    std::deque<Copy> kept;
    std::uint64_t keptBytes = 0;
    bool limitReached = false;
    int logLimitKiB = 100;
    int copyLimitMiB = 100;
    std::int64_t (*clock)() = monotonicSeconds;
};

// Built on first use: the library's start, which may log, can run before this
// file's static objects would be constructed. Never destroyed, since its stop
// runs among the static destructors.
std::mutex& logLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

DebugState& debugState()
{
    static auto* state = new DebugState;
    return *state;
}

void writeAll(int fd, const char* text, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

int openLog(int extraFlags)
{
    const std::string path = debugState().logPath.empty() ? std::string("qivapi.log") : debugState().logPath;
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | extraFlags, 0600);
}

void appendLocked(const char* text)
{
    if (debugState().limitReached || debugState().level < 1)
        return;
    const int fd = openLog(O_APPEND);
    if (fd < 0)
        return;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_size / 1024 > debugState().logLimitKiB) {
        writeAll(fd, kLimitMark, sizeof kLimitMark - 1);
        debugState().limitReached = true;
    } else {
        writeAll(fd, text, std::strlen(text));
    }
    ::close(fd);
}

// A message is built in 1024 bytes; a longer one is cut.
void addFormatted(const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    LOG_Add(text);
}

void addf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void addf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    addFormatted(format, args);
    va_end(args);
}

unsigned long threadTag()
{
    return PGetCurrentThreadId();
}

bool isPlfCopy(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr && ::strcasecmp(dot, ".plf") == 0;
}

void clearFilesLocked()
{
    debugState().kept.clear();
    debugState().keptBytes = 0;
    if (debugState().folder.empty())
        return;
    DIR* dir = ::opendir(debugState().folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 || !isPlfCopy(entry->d_name))
            continue;
        const std::string path = debugState().folder + entry->d_name;
        struct stat st{};
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// Root writes here: the folder must be a real directory of the engine's own
// user that nobody else may write into.
bool safeFolder(const std::string& folder)
{
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

ZETRESULT setFolder(const char* value)
{
    std::string folder;
    if (value == nullptr) {
        char cwd[QIVAPI_PATH_SIZE];
        if (::getcwd(cwd, sizeof cwd) == nullptr)
            return ZET_E_NO_MEMORY;
        folder = cwd;
    } else {
        folder = value;
    }
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    if (folder.size() + std::strlen("qivapi.log") >= QIVAPI_PATH_SIZE)
        return ZET_E_INVALID_STATE;
    if (!safeFolder(folder.substr(0, folder.size() > 1 ? folder.size() - 1 : 1)))
        return ZET_E_NO_MEMORY;
    std::lock_guard lock(logLock());
    debugState().folder = folder;
    debugState().logPath = folder + "qivapi.log";
    return ZET_OK;
}

ZETRESULT setLevel(std::uintptr_t level)
{
    std::lock_guard lock(logLock());
    if (debugState().folder.empty())
        return ZET_E_NO_MEMORY;
    if (level > 2)
        return ZET_E_INVALID_STATE;
    debugState().level = static_cast<int>(level);
    if (level != 0) {
        clearFilesLocked();
        const int fd = openLog(O_TRUNC);
        if (fd >= 0)
            ::close(fd);
        debugState().limitReached = false;
        debugState().copiedBytes = 0;
        debugState().copiedFiles = 0;
        debugState().hourStarted = false;
    }
    return ZET_OK;
}

} // namespace

QIVAPI_EXPORT ZETRESULT Qivapi_SetConfigDebug(std::uint32_t kind, void* value)
{
    const auto number = reinterpret_cast<std::uintptr_t>(value);
    switch (kind) {
    case QIVAPI_DEBUG_LEVEL:
        return setLevel(number);
    case QIVAPI_DEBUG_LOGFILE_PATH:
        return setFolder(static_cast<const char*>(value));
    case QIVAPI_DEBUG_LOGFILE_MAXSIZE: {
        std::lock_guard lock(logLock());
        debugState().logLimitKiB = static_cast<int>(number);
        return ZET_OK;
    }
    case QIVAPI_DEBUG_LOGFILE_MAXFILESIZE: {
        std::lock_guard lock(logLock());
        debugState().copyLimitMiB = static_cast<int>(number);
        return ZET_OK;
    }
    default:
        return ZET_E_ACCESS_DENIED;
    }
}

void LOG_Add(const char* text)
{
    if (text == nullptr)
        return;
    std::lock_guard lock(logLock());
    appendLocked(text);
}

void LOG_AddEx(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    addFormatted(format, args);
    va_end(args);
}

void LOG_StartFunc(int code, int count, ...)
{
    {
        std::lock_guard lock(logLock());
        if (debugState().level < 1)
            return;
    }
    char text[1024];
    int used = std::snprintf(text, sizeof text, "0x%08lX SF=%05d P=", threadTag(), code);
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count && used < static_cast<int>(sizeof text); ++i)
        used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), "%ld ", va_arg(args, long));
    va_end(args);
    if (used < static_cast<int>(sizeof text) - 1)
        std::strcat(text, "\n");
    LOG_Add(text);
}

ZETRESULT LOG_EndFunc(int code, ZETRESULT result)
{
    addf("0x%08X EF=%05d RV=0x%08X\n", static_cast<unsigned>(threadTag()), code, result);
    return result;
}

void LOG_ShowFuncData(int code, const char* name, int value)
{
    addf("0X%08X FC=%05d %s=%d\r\n", static_cast<unsigned>(threadTag()), code, name, value);
}

void LOG_ShowFuncDataStr(int code, const char* name, const char* text)
{
    addf("0X%08X FC=%05d %s=%s\r\n", static_cast<unsigned>(threadTag()), code, name, text != nullptr ? text : "");
}

void LOG_AddExtList(int code, const char* const* list)
{
    std::string joined;
    for (; list != nullptr && *list != nullptr && **list != '\0'; ++list) {
        if (joined.size() + std::strlen(*list) + 1 > 999)
            break;
        joined += *list;
        joined += ' ';
    }
    LOG_ShowFuncDataStr(code, "XT", joined.c_str());
}

std::uint32_t LOG_GetFileSize(void)
{
    std::lock_guard lock(logLock());
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(debugState().copiedBytes, UINT32_MAX));
}

void LOG_ClearFiles(void)
{
    std::lock_guard lock(logLock());
    clearFilesLocked();
}

void LOG_SetCopyClock(std::int64_t (*clock)(void))
{
    std::lock_guard lock(logLock());
    debugState().clock = clock != nullptr ? clock : monotonicSeconds;
}

namespace {

// The debug folder, reached without following a link at any component, still a
// directory of the engine's own user and closed to everyone else; -1 otherwise.
int openCopyFolder()
{
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, debugState().folder.c_str(), &how, sizeof how));
    if (fd < 0)
        return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether this hour's budget takes one more copy of length bytes; a new hour
// starts a new budget.
bool hourAllows(std::uint64_t length, std::uint64_t cap)
{
    DebugState& state = debugState();
    const std::int64_t now = state.clock();
    if (!state.hourStarted || now - state.hourStart >= kHourSeconds || now < state.hourStart) {
        state.hourStarted = true;
        state.hourStart = now;
        state.copiedBytes = 0;
        state.copiedFiles = 0;
    }
    return state.copiedFiles < kCopiesPerHour && state.copiedBytes + length < cap;
}

// Removes the oldest copies until one more of length bytes fits the folder's
// bounds.
void makeRoom(int folder, std::uint64_t length, std::uint64_t cap)
{
    DebugState& state = debugState();
    while (!state.kept.empty() && (state.kept.size() >= kCopiesKept || state.keptBytes + length >= cap)) {
        ::unlinkat(folder, state.kept.front().name.c_str(), 0);
        state.keptBytes -= state.kept.front().size;
        state.kept.pop_front();
    }
}

// A new copy under the first free name of the sequence; a name that exists in
// any form, a link included, is passed over and never opened.
int createCopy(int folder, unsigned long tag, std::string& name)
{
    char text[64];
    for (long suffix = 0; suffix <= kNameTries; ++suffix) {
        if (suffix == 0)
            std::snprintf(text, sizeof text, "%08lX.plf", tag);
        else
            std::snprintf(text, sizeof text, "%08lX_%ld.plf", tag, suffix);
        const int fd = ::openat(folder, text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = text;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Exactly length bytes of the item from its start: the file layer refuses a read
// that starts at the end.
bool copyItem(void* analysisSystem, void* file, std::uint64_t length, int to)
{
    const ZetasTable& as = zetas();
    as.VFS_Seek(analysisSystem, file, 0, 0);
    char chunk[65536];
    bool ok = true;
    while (ok && length > 0) {
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, sizeof chunk));
        const std::int32_t got = as.VFS_Read(analysisSystem, chunk, 1, want, file);
        ok = got > 0 && static_cast<std::uint32_t>(got) <= want;
        if (ok) {
            writeAll(to, chunk, static_cast<std::size_t>(got));
            length -= static_cast<std::uint64_t>(got);
        }
    }
    as.VFS_Seek(analysisSystem, file, 0, 0);
    return ok;
}

} // namespace

void LOG_DumpFile(void* analysisSystem, const void* item, void* file, char* pathOut)
{
    pathOut[0] = '\0';
    std::lock_guard lock(logLock());
    DebugState& state = debugState();
    if (state.level < 2 || analysisSystem == nullptr || state.folder.empty())
        return;
    const std::int32_t signedLength = zetas().VFS_Filelength(analysisSystem, file);
    if (signedLength < 0)
        return;
    const auto length = static_cast<std::uint64_t>(signedLength);
    const std::uint64_t cap = static_cast<std::uint64_t>(std::max(state.copyLimitMiB, 0)) << 20;
    if (!hourAllows(length, cap))
        return;
    const int folder = openCopyFolder();
    if (folder < 0)
        return;
    makeRoom(folder, length, cap);
    std::string name;
    const int copy = createCopy(folder, static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(item)), name);
    if (copy < 0) {
        ::close(folder);
        return;
    }
    struct stat written{};
    const bool copied = copyItem(analysisSystem, file, length, copy) && ::fstat(copy, &written) == 0
        && static_cast<std::uint64_t>(written.st_size) == length;
    ::close(copy);
    if (!copied) {
        ::unlinkat(folder, name.c_str(), 0);
        ::close(folder);
        return;
    }
    ::close(folder);
    state.kept.push_back({name, length});
    state.keptBytes += length;
    state.copiedBytes += length;
    ++state.copiedFiles;
    std::snprintf(pathOut, QIVAPI_PATH_SIZE, "%s%s", state.folder.c_str(), name.c_str());
}
