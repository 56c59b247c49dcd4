/*
 * Wraps one stdio stream, m_pFile, which the object owns and closes, and adds helpers that work on
 * paths. The opening methods first close what was open, then call open(2) and wrap the descriptor
 * with fdopen, because stdio modes cannot express flags such as O_NOFOLLOW. Reading and writing
 * need an open stream and throw CException without one. Some methods report failure as false
 * instead, among them OpenNoFollow, Sync and IsModified, so check which way a method answers
 * before calling it.
 */
#include "drx/File.h"

#include "drx/Format.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drx {

namespace {

struct OpenMode {
    int flags = 0;
    bool creates = false;
};

// stdio mode text to open(2) flags. Modes that create or truncate never follow
// a symlink: a link planted at the name fails with ELOOP.
OpenMode openModeOf(const std::string& mode)
{
    OpenMode result;
    bool plus = mode.find('+') != std::string::npos;
    // An empty mode or an unknown first letter counts as reading. The plus sign may stand
    // anywhere, so "w+b" and "wb+" give the same flags.
    switch (mode.empty() ? 'r' : mode[0]) {
    case 'w':
        result.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_NOFOLLOW;
        result.creates = true;
        break;
    case 'a':
        result.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND | O_NOFOLLOW;
        result.creates = true;
        break;
    default:
        result.flags = plus ? O_RDWR : O_RDONLY;
        break;
    }
    // Keeps the descriptor from leaking into programs started with exec.
    result.flags |= O_CLOEXEC;
    return result;
}

} // namespace

// what() returns the bare message, while the description adds the code, as in "open failed (13)".
CFile::CException::CException(int code, const std::string& message)
    : std::runtime_error(message), m_code(code), m_description(DRXSPrintf("%s (%d)", message.c_str(), code))
{
}

CFile::~CFile()
{
    if (m_pFile)
        std::fclose(m_pFile);
}

// Returns null on failure with errno still describing the cause, because the callers build their
// exception from it.
FILE* CFile::OpenStream(const std::string& path, const std::string& mode)
{
    OpenMode how = openModeOf(mode);
    int fd = -1;
    bool created = false;
    if (how.creates && m_bClearMask) {
        // Tell a new file from an existing one: only new files get their mode set.
        fd = ::open(path.c_str(), how.flags | O_EXCL, 0666);
        created = fd >= 0;
        // The name already exists, so it is opened without O_EXCL, and its permissions stay as
        // they are.
        if (fd < 0 && errno == EEXIST)
            fd = ::open(path.c_str(), how.flags, 0666);
    } else {
        fd = ::open(path.c_str(), how.flags, 0666);
    }
    if (fd < 0)
        return nullptr;
    // The umask narrows the mode given to open, for example 0666 to 0600 under umask 077. fchmod
    // is not subject to it, so a new file gets exactly 0644.
    if (created)
        ::fchmod(fd, 0644);
    FILE* stream = ::fdopen(fd, mode.c_str());
    if (!stream) {
        // close may overwrite errno, so the reason for the fdopen failure is kept across it.
        int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

// The returned stream still belongs to this object: callers must not close it, and it ends with
// the next Close or open.
FILE* CFile::OpenFile(const char* path, const char* mode)
{
    Close();
    m_pFile = OpenStream(path, mode);
    if (!m_pFile)
        throw CException(errno, "fopen failed");
    return m_pFile;
}

bool CFile::_OpenFile(const std::string& path, const std::string& mode)
{
    Close(); // callers open closed objects; an open stream must not leak
    m_pFile = OpenStream(path, mode);
    if (!m_pFile)
        throw CException(errno, "fopen failed");
    return true;
}

bool CFile::Open(const std::string& path, bool write, bool binary)
{
    return _OpenFile(path, write ? (binary ? "wb" : "w") : (binary ? "rb" : "r"));
}

// Clearing the pointer makes a second Close harmless and keeps the destructor from closing twice.
// The result of fclose is dropped, so a caller who must know that the data went out has to use
// Flush or Sync first.
void CFile::Close()
{
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

void CFile::Flush()
{
    if (!m_pFile)
        throw CException(errno, "CFile::Write() - fp is NULL");
    if (std::fflush(m_pFile) != 0)
        throw CException(errno, "CFile::Write() - fwrite return less then expected");
}

void CFile::CreatePrivate(const std::string& path)
{
    Close();
    // O_EXCL makes this fail if the name exists in any form, so an existing file is never reused.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw CException(errno, "open failed");
    // Whatever the umask, the owner alone.
    if (::fchmod(fd, 0600) != 0 || !(m_pFile = ::fdopen(fd, "wb"))) {
        int error = errno;
        ::close(fd);
        throw CException(error, "open failed");
    }
}

// Reports a missing file, a symlink or a failed fdopen alike as false. O_NOFOLLOW concerns only
// the last part of the path; links among the directories are still followed.
bool CFile::OpenNoFollow(const std::string& path)
{
    Close();
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    m_pFile = ::fdopen(fd, "rb");
    if (!m_pFile)
        ::close(fd);
    return m_pFile != nullptr;
}

bool CFile::Sync()
{
    // The order matters: fflush moves stdio's buffer to the kernel, and only then can fsync push
    // it to the disk. Without an open file the answer is false.
    return m_pFile && std::fflush(m_pFile) == 0 && ::fsync(::fileno(m_pFile)) == 0;
}

// Existence is tested by opening for reading, so a file the process may not read counts as absent.
bool CFile::FileExist(const std::string& path)
{
    FILE* stream = std::fopen(path.c_str(), "r");
    if (!stream)
        return false;
    std::fclose(stream);
    return true;
}

// Reads from the current position, not from the start of the file.
void CFile::ReadAll(DRXBufferEx<1u>& buffer)
{
    if (!m_pFile)
        throw CException(-1, "drx::CFile::ReadAll() - m_pFile is null");
    unsigned char chunk[1024];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, m_pFile)) > 0)
        buffer.Append(chunk, static_cast<uint32_t>(n));
    // fread returns 0 both at the end and on an error; only ferror tells them apart. The code
    // thrown is ferror's nonzero result, not errno.
    if (int error = std::ferror(m_pFile))
        throw CException(error, "drx::CFile-ReadAll(DRXBuffer) - fread failed");
}

std::string CFile::ReadAll()
{
    if (!m_pFile)
        throw CException(-1, "drx::CFile::ReadAll() - m_pFile is null");
    std::string text;
    char chunk[1024];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, m_pFile)) > 0)
        text.append(chunk, n);
    if (int error = std::ferror(m_pFile))
        throw CException(error, "drx::CFile-ReadAll() - fread failed");
    return text;
}

// With reportEmptyLines false an empty line ends the reading like the end of
// the file does; a last line without "\n" comes with false and its text.
bool CFile::ReadLine(std::string& line, bool reportEmptyLines)
{
    if (!m_pFile)
        throw CException(errno, "drx::CFile::ReadLine() - fp is NULL");
    line.clear();
    bool atEnd = false;
    for (;;) {
        // Kept as int, since a char could not tell the byte 0xFF from EOF.
        int c = std::getc(m_pFile);
        if (c == EOF) {
            atEnd = true;
            break;
        }
        if (c == '\n')
            break;
        line += static_cast<char>(c);
    }
    // Drops a single carriage return, so "\r\n" files read like "\n" files. It comes before the
    // empty test, which makes a line of only "\r" count as empty.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (!reportEmptyLines && line.empty())
        return false;
    // False may still come with text: for "a\nb" the first call gives "a" and true, the second "b"
    // and false. Callers have to look at line before they stop.
    return !atEnd;
}

// All or nothing for the caller: a file that ends early throws too, and data may then be partly
// filled.
void CFile::ReadBytes(void* data, size_t size)
{
    if (!m_pFile)
        throw CException(errno, "CFile::Read() - fp is NULL");
    if (std::fread(data, 1, size, m_pFile) != size)
        throw CException(errno, "CFile::Read() - fread return less then expected");
}

void CFile::WriteBytes(const void* data, size_t size)
{
    if (!m_pFile)
        throw CException(errno, "CFile::Write() - fp is NULL");
    if (size && std::fwrite(data, 1, size, m_pFile) != size)
        throw CException(errno, "CFile::Write() - fwrite return less then expected");
}

// Only composes a name and creates nothing. "/tmp", "t" and "dat" give "/tmp/t", then hex digits,
// then ".dat"; missing slash and dot are added.
void CFile::CreateRandName(const std::string& directory, const std::string& prefix, const std::string& suffix,
                           std::string& path)
{
    path = directory;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += prefix;
    auto now = static_cast<uint32_t>(::time(nullptr));
    // The thread id is mixed in to set threads apart within the same second. The sum is cut to 32
    // bits, so names can still collide, and CreateTempFile relies on O_EXCL for that.
    auto unique = static_cast<uint32_t>(static_cast<uint64_t>(::random()) + static_cast<uint64_t>(pthread_self()));
    DRXSPrintfAppend(path, "%X%X", now, unique);
    if (!suffix.empty()) {
        if (suffix[0] != '.')
            path += '.';
        path += suffix;
    }
}

// Tries a fresh name each round and sets path only on success. With attempts 3 two tries are made
// before the exception; with 1 there is one try and then false, without an exception.
bool CFile::CreateTempFile(const std::string& directory, const std::string& prefix, const std::string& suffix,
                           std::string& path, int attempts)
{
    Close();
    path.clear();
    for (;;) {
        if (attempts <= 0)
            return false;
        std::string name;
        CreateRandName(directory, prefix, suffix, name);
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_pFile = ::fdopen(fd, "w+b");
            if (m_pFile) {
                path = name;
                return true;
            }
            // The file exists by now but no stream does, so it is closed and removed, with the
            // cause kept in errno for the exception.
            int error = errno;
            ::close(fd);
            ::unlink(name.c_str());
            errno = error;
        }
        // Decrementing before the test makes n attempts n - 1 tries (n >= 2);
        // the big buffer relies on the exception that ends them.
        --attempts;
        if (attempts == 1)
            throw CException(errno, "open failed");
    }
}

void CFile::Rename(const std::string& source, const std::string& destination)
{
    // rename(2) replaces the destination atomically: no moment without either file.
    if (::rename(source.c_str(), destination.c_str()) != 0)
        throw CException(errno, "move file failed");
}

void CFile::Copy(const std::string& source, const std::string& destination)
{
    CFile from;
    CFile to(m_bClearMask);
    try {
        // The source is opened before the destination is unlinked, so a missing source leaves the
        // old destination in place. Unlinking means a new file is written, not the target of a
        // link or a file shared through hard links.
        from._OpenFile(source, "rb");
        ::unlink(destination.c_str());
        to._OpenFile(destination, "wb");
        char chunk[8192];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, from.m_pFile)) > 0)
            to.WriteBytes(chunk, n);
        if (std::ferror(from.m_pFile))
            throw CException(EIO, "copy file failed");
        // Write errors may surface only when the buffer is emptied, and the destructor would
        // ignore them.
        to.Flush();
    } catch (const CException& e) {
        throw CException(e.GetCode(), "copy file failed");
    }
}

// Removes one slash only: "a//" becomes "a/", and "/" becomes empty.
void CFile::RemoveEndSlash(std::string& path)
{
    if (!path.empty() && path.back() == '/')
        path.pop_back();
}

// lastModified is both the remembered time and the result, updated only when true is returned. Any
// difference counts, even an older time; a path that cannot be examined counts as not modified.
bool CFile::IsModified(const std::string& path, time_t& lastModified)
{
    if (path.empty())
        return false;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if (st.st_mtime == lastModified)
        return false;
    lastModified = st.st_mtime;
    return true;
}

} // namespace drx
