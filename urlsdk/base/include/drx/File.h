#pragma once

// The base library's stdio file object. Every failure throws CFile::CException.

#include "drx/Buffer.h"
#include "drx/DateTime.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace drx {

class CFile {
public:
    class CException : public std::runtime_error {
    public:
        CException(int code, const std::string& message);
        int GetCode() const { return m_code; }
        // "<message> (<code>)"
        const std::string& GetDescription() const { return m_description; }

    private:
        int m_code;
        std::string m_description;
    };

    CFile() = default;
    // clearMask: files this object creates get mode 0644 whatever the process
    // umask (which is never changed).
    explicit CFile(bool clearMask) : m_bClearMask(clearMask) {}
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    FILE* OpenFile(const char* path, const char* mode);
    bool _OpenFile(const std::string& path, const std::string& mode);
    bool Open(const std::string& path, bool write, bool binary);
    void Close();
    bool IsOpen() const { return m_pFile != nullptr; }
    FILE* GetStream() const { return m_pFile; }
    // Flushes the stream; failure throws.
    void Flush();

    // A new file only its owner may read and write (mode 0600), created
    // afresh: an existing file or a symbolic link at the path fails it.
    // Throws CException on failure.
    void CreatePrivate(const std::string& path);
    // Opens for reading in binary mode without following a symbolic link at
    // the path; false when it cannot be opened.
    bool OpenNoFollow(const std::string& path);
    // Flushes the stream and the file's data to the disk; false on failure.
    bool Sync();

    static bool FileExist(const std::string& path);

    void ReadAll(DRXBufferEx<1u>& buffer);
    std::string ReadAll();
    // One line without its "\n" and one final "\r". See the header comment in File.cpp.
    bool ReadLine(std::string& line, bool reportEmptyLines);

    template <class T>
    void Read(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        ReadBytes(&value, sizeof value);
    }
    void Read(CDateTime& value)
    {
        int64_t seconds = 0;
        Read(seconds);
        value.SetTime(seconds);
    }

    template <class T>
    bool Write(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        WriteBytes(&value, sizeof value);
        return true;
    }
    bool Write(const CDateTime& value) { return Write(value.GetTime()); }
    // Raw bytes; fewer written than asked throws.
    void WriteBytes(const void* data, size_t size);

    void CreateRandName(const std::string& directory, const std::string& prefix, const std::string& suffix,
                        std::string& path);
    bool CreateTempFile(const std::string& directory, const std::string& prefix, const std::string& suffix,
                        std::string& path, int attempts);
    void Rename(const std::string& source, const std::string& destination);
    void Copy(const std::string& source, const std::string& destination);

    static void RemoveEndSlash(std::string& path);
    static bool IsModified(const std::string& path, time_t& lastModified);

private:
    void ReadBytes(void* data, size_t size);
    FILE* OpenStream(const std::string& path, const std::string& mode);

    FILE* m_pFile = nullptr;
    bool m_bClearMask = false;
};

} // namespace drx
