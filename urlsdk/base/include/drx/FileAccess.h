/*
 * Lets callers open, read and close a list through one reference-counted interface, here backed by
 * a stdio file. Separately, a file map ties a mapped block to the descriptors held for it and a
 * read position for line-by-line use, and static helpers work on directories.
 */
#pragma once

// Reading a downloadable list through one interface, file maps and directory utilities.

#include "drx/Buffer.h"
#include "drx/Exceptions.h"
#include "drx/File.h"
#include "drx/RefCount.h"

#include <cstdint>
#include <list>
#include <string>

namespace drx {

// Virtual inheritance keeps one shared count if a subclass also reaches CRefCountNumber by another
// path.
class IFileAccess : public virtual CRefCountNumber {
public:
    // Reports m_bWrite, false until a subclass sets it; the HTTP reader overrides this to answer
    // false however it was opened.
    virtual bool IsWriteMode() { return m_bWrite; }
    virtual int64_t GetLastModified() = 0;
    virtual void Close() = 0;
    ~IFileAccess() override = default;
    virtual bool Open(bool write, bool binaryMode) = 0;
    virtual std::string ReadAll() = 0;
    virtual bool ReadAll(DRXBufferEx<1u>& buffer) = 0;
    virtual bool ReadLine(std::string& line) = 0;

protected:
    bool m_bWrite = false;
};

class CLocalFileAccess : public IFileAccess {
public:
    // Only stores the path; the file is not touched until a later call.
    explicit CLocalFileAccess(const std::string& path) : m_path(path) {}
    int64_t GetLastModified() override;
    void Close() override;
    bool Open(bool write, bool binaryMode) override;
    std::string ReadAll() override;
    bool ReadAll(DRXBufferEx<1u>& buffer) override;
    bool ReadLine(std::string& line) override;

private:
    CFile m_file;
    std::string m_path;
};

// A descriptor where both 0 and -1 mean none.
class CHandle {
public:
    CHandle() = default;
    explicit CHandle(int fd) : m_fd(fd) {}
    virtual ~CHandle() { Close(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd != 0 && m_fd != -1; }
    // Takes ownership of fd. It must not be the descriptor already held, because that one is
    // closed before fd is stored.
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }
    // Hands the descriptor to the caller, who must now close it; the -1 left behind means the
    // destructor has nothing to close.
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Close();

private:
    int m_fd = -1;
};

class DRXFileMapExcep : public DRXApiExcep {
public:
    // The base is built with tracing on. The description stays apart from GetMessage, so a handler
    // catching DRXApiExcep sees only the code and its message.
    DRXFileMapExcep(long code, const std::string& description) : DRXApiExcep(code, true), m_description(description) {}
    const std::string& GetDescription() const { return m_description; }

private:
    std::string m_description;
};

class DRXFileMap {
public:
    DRXFileMap() = default;
    DRXFileMap(const char* path, int protection, int unused = 0);
    DRXFileMap(int descriptor, int protection);
    virtual ~DRXFileMap();
    DRXFileMap(const DRXFileMap&) = delete;
    DRXFileMap& operator=(const DRXFileMap&) = delete;

    void _Init();
    // protection: PROT_READ / PROT_WRITE bits.
    void* Open(const char* path, int protection, int unused = 0);
    void* Open(int descriptor, int protection);
    void* MapHandle(int descriptor, int protection, int flags);
    static void* FileMap(int descriptor, unsigned long length, int* out, int protection, int flags);
    void Close();
    // The next line; a CR ends a line (and a LF right after it goes with it).
    std::string ReadLine();

    void* GetAddress() const { return m_pAddress; }
    uint32_t GetSize() const { return m_nSize; }

private:
    CHandle m_mapping;
    CHandle m_file;
    void* m_pAddress = nullptr;
    uint32_t m_nSize = 0;
    uint64_t m_nReadPos = 0;
    bool m_bOwnsFile = true;
};

class CDirectoryUtils {
public:
    // The path is a non-const reference, so pass a string whose contents may change.
    static int CheckAndCreatePath(std::string& path);
    static int MakeDir(std::string& path);
    static int ListDirectory(std::string& dir, std::list<std::string>& out, bool fullPaths,
                             std::string excludeA = std::string(), std::string excludeB = std::string());
};

} // namespace drx
