/*
 * Gives access to files on the local disk as a stream, as a private memory map, and through
 * directory helpers. The stream class turns CFile exceptions into false, zero or empty results,
 * while the map throws its own exception type and the directory helpers return errno values. Each
 * way of opening a map ends in MapHandle, which sets the size and resets the read position that
 * ReadLine then advances. Close consults m_bOwnsFile to decide whether the descriptor is closed or
 * just let go, so an old map must be closed before that flag changes.
 */
#include "drx/FileAccess.h"

#include "drx/Format.h"
#include "drx/TokenString.h"
#include "drx/Trace.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drx {

// Zero stands both for a file that is not open and for a failed fstat. The time is taken from the
// open descriptor, so it stays that of the opened file even if the path is renamed meanwhile.
int64_t CLocalFileAccess::GetLastModified()
{
    if (!m_file.IsOpen())
        return 0;
    struct stat st{};
    if (::fstat(::fileno(m_file.GetStream()), &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_mtime);
}

void CLocalFileAccess::Close()
{
    m_file.Close();
}

bool CLocalFileAccess::Open(bool write, bool binaryMode)
{
    try {
        m_file.Open(m_path, write, binaryMode);
    } catch (const CFile::CException&) {
        return false;
    }
    // Reached only on success, so a failed Open leaves the earlier mode in place.
    m_bWrite = write;
    return true;
}

std::string CLocalFileAccess::ReadAll()
{
    try {
        return m_file.ReadAll();
    } catch (const CFile::CException&) {
        // The caller cannot tell a failed read from an empty rest of the file here; the buffer
        // overload can.
        return std::string();
    }
}

bool CLocalFileAccess::ReadAll(DRXBufferEx<1u>& buffer)
{
    try {
        m_file.ReadAll(buffer);
        return true;
    } catch (const CFile::CException&) {
        return false;
    }
}

// Lists are read to their end: a blank line is a line, and a last line without
// "\n" still counts (as the HTTP access reads them too).
bool CLocalFileAccess::ReadLine(std::string& line)
{
    try {
        // CFile::ReadLine returns false for a last line without "\n" but still fills in its text.
        // After "two\nlast" it gives "last" with false, which counts as a line; the next call
        // gives an empty line with false and ends the list.
        return m_file.ReadLine(line, true) || !line.empty();
    } catch (const CFile::CException&) {
        return false;
    }
}

void CHandle::Close()
{
    if (IsValid())
        ::close(m_fd);
    // Forgetting the number keeps a second Close from closing a descriptor the system has since
    // given to someone else.
    m_fd = -1;
}

DRXFileMap::DRXFileMap(const char* path, int protection, int unused)
{
    Open(path, protection, unused);
}

// The descriptor stays the caller's: it is never stored in m_file, and Close will not close it.
DRXFileMap::DRXFileMap(int descriptor, int protection) : m_bOwnsFile(false)
{
    MapHandle(descriptor, protection, MAP_PRIVATE);
}

DRXFileMap::~DRXFileMap()
{
    Close();
    m_mapping.Close();
}

void DRXFileMap::_Init()
{
    Close();
    m_mapping.Close();
    m_nSize = 0;
    m_nReadPos = 0;
    m_bOwnsFile = true;
}

void* DRXFileMap::Open(const char* path, int protection, int)
{
    Close();
    m_bOwnsFile = true;
    // A writable map needs a descriptor opened for reading too.
    int flags = (protection & PROT_WRITE) ? O_RDWR : O_RDONLY;
    int fd = ::open(path, flags | O_CLOEXEC);
    if (fd < 0)
        throw DRXFileMapExcep(errno, DRXSPrintf("open file %s failed ", path));
    // Stored before mapping, so that a later Close can still close the descriptor if MapHandle
    // throws.
    m_file.Reset(fd);
    return MapHandle(fd, protection, MAP_PRIVATE);
}

void* DRXFileMap::Open(int descriptor, int protection)
{
    Close();
    m_bOwnsFile = false;
    return MapHandle(descriptor, protection, MAP_PRIVATE);
}

void* DRXFileMap::FileMap(int descriptor, unsigned long length, int* out, int protection, int flags)
{
    if (out)
        *out = 0;
    // Protection bits other than read and write are dropped. With MAP_PRIVATE, which the callers
    // pass, writes to the memory do not reach the file.
    void* address = ::mmap(nullptr, length, protection & (PROT_READ | PROT_WRITE), flags, descriptor, 0);
    return address == MAP_FAILED ? nullptr : address;
}

void* DRXFileMap::MapHandle(int descriptor, int protection, int flags)
{
    m_nSize = 0;
    m_nReadPos = 0;
    struct stat st{};
    if (::fstat(descriptor, &st) != 0) {
        int error = errno;
        throw DRXFileMapExcep(error, DRXSPrintf("(DRXFileMap::MapHandle) fstat failed , error = %d", error));
    }
    // The size is kept in 32 bits; without this check a file of 4 GiB plus 10 bytes would be
    // mapped as 10 bytes.
    if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull)
        throw DRXFileMapExcep(EFBIG, "(DRXFileMap::MapHandle) file too large");
    m_nSize = static_cast<uint32_t>(st.st_size);
    m_mapping.Close();
    // mmap refuses a length of zero, so an empty file skips it and is reported with EINVAL.
    void* address = m_nSize ? FileMap(descriptor, m_nSize, nullptr, protection, flags) : nullptr;
    if (address == nullptr) {
        int error = m_nSize ? errno : EINVAL;
        DrxTrace("(DRXFileMap::MapHandle) maping failed hFile = %d m_dwSize=%d,MapType=%d,iFlags=%d,error = %d",
                 descriptor, static_cast<int>(m_nSize), protection, flags, error);
        throw DRXFileMapExcep(error, "Invalid map base address ");
    }
    m_pAddress = address;
    return address;
}

void DRXFileMap::Close()
{
    if (m_pAddress) {
        // m_nSize must still belong to this mapping, which is why the Open methods call Close
        // before MapHandle overwrites it.
        int rc = ::munmap(m_pAddress, m_nSize);
        if (rc != 0)
            DrxTrace("(DRXFileMap::Close ()) unmap failed - return %d", rc);
        m_pAddress = nullptr;
    }
    if (m_bOwnsFile)
        m_file.Close();
    else
        m_file.Release();
}

// A line ends at "\r", with a directly following "\n" swallowed; a lone "\n" stays in the text. An
// empty result can mean a blank line or the end of the map.
std::string DRXFileMap::ReadLine()
{
    std::string line;
    line.reserve(500);
    const auto* bytes = static_cast<const char*>(m_pAddress);
    while (bytes && m_nReadPos < m_nSize) {
        char c = bytes[m_nReadPos++];
        if (c == '\r') {
            if (m_nReadPos < m_nSize && bytes[m_nReadPos] == '\n')
                ++m_nReadPos;
            break;
        }
        line += c;
    }
    return line;
}

int CDirectoryUtils::MakeDir(std::string& path)
{
    if (DIR* dir = ::opendir(path.c_str())) {
        ::closedir(dir);
        return 0;
    }
    if (::mkdir(path.c_str(), 0777) == 0)
        return 0;
    // Saved at once, because the trace call may change errno.
    int error = errno;
    DrxTrace("[%s:%d] [CStaticRecurrentDownloader::MakeDir(string&)] Could not create directory %s. Error: %s (%d)",
             "DirectoryUtils.cpp", 62, path.c_str(), std::strerror(error), error);
    return error;
}

int CDirectoryUtils::CheckAndCreatePath(std::string& path)
{
    if (path.empty())
        return 0;
    CTokenString components(path, '/');
    CTokenString token;
    components.TokenAt(0, token);
    std::string text = token.GetText(); // empty for an absolute path; never created itself
    int count = components.GetCount();
    // Grows the path one component at a time: "/a//b" creates "/a", skips the empty token, then
    // creates "/a/b".
    for (int i = 1; i < count; ++i) {
        components.TokenAt(i, token);
        if (token.GetText().empty())
            continue;
        text += "/" + token.GetText();
        if (int error = MakeDir(text))
            return error;
    }
    return 0;
}

// Appends to the list without clearing it, in the order readdir delivers. The two excluded names
// apply only when full paths are asked for, and an empty one excludes nothing.
int CDirectoryUtils::ListDirectory(std::string& dir, std::list<std::string>& out, bool fullPaths,
                                   std::string excludeA, std::string excludeB)
{
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr)
        return errno;
    while (dirent* entry = ::readdir(handle)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!fullPaths) {
            out.push_back(name);
            continue;
        }
        if ((!excludeA.empty() && name == excludeA) || (!excludeB.empty() && name == excludeB))
            continue;
        out.push_back(dir + "/" + name);
    }
    ::closedir(handle);
    return 0;
}

} // namespace drx
