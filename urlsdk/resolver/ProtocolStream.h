#pragma once

// The resolver protocol's byte streams: an in-memory first-in first-out
// queue in which requests are built and answers parsed, and the same
// interface over a file for the stored session details. Every encoding step
// above them reports failure with reqio_exception.

#include "drx/Buffer.h"
#include "drx/File.h"

#include <cstdint>
#include <string>

namespace RAVOSDK {

// Thrown by value; carries the stream result and the failing place for diagnostics.
class reqio_exception {
public:
    reqio_exception(int64_t code, std::string message, int64_t result, std::string file, int64_t line)
        : m_nCode(code), m_sMessage(std::move(message)), m_nResult(result), m_sFile(std::move(file)), m_nLine(line)
    {
    }

    int64_t m_nCode;
    std::string m_sMessage;
    int64_t m_nResult;
    std::string m_sFile;
    int64_t m_nLine;
};

constexpr int64_t kReqioShortIo = 1026;
inline constexpr const char* kReqioShortIoText = "Internal I/O error occured";

#define RAVO_REQIO_THROW(code, message, result) throw ::RAVOSDK::reqio_exception((code), (message), (result), __FILE__, __LINE__)

class VXStream {
public:
    virtual long Read(void* buffer, unsigned long length, unsigned long* count) = 0;
    virtual long Write(const void* buffer, unsigned long length, unsigned long* count) = 0;
    virtual ~VXStream() = default;
};

class CProtocolStream : public VXStream {
public:
    long Read(void* buffer, unsigned long length, unsigned long* count) override;
    long Write(const void* buffer, unsigned long length, unsigned long* count) override;
    // Exactly length bytes, or reqio_exception -1 "Read from stream failed"
    // after consuming what was there.
    virtual void Read(void* buffer, unsigned long length);
    virtual void Write(const void* buffer, unsigned long length);

    uint32_t GetLength() const { return m_buffer.GetLength(); }
    const unsigned char* GetBuffer() const { return m_buffer.GetBuffer(); }
    uint32_t GetCapacity() const { return m_buffer.GetCapacity(); }

private:
    drx::DRXBufferEx<1024u> m_buffer;
};

// The same interface over a file the owner opens through the drx::CFile side.
class CFileProtocolStream : public drx::CFile, public CProtocolStream {
public:
    ~CFileProtocolStream() override;
    void Write(const void* buffer, unsigned long length) override;
    void Read(void* buffer, unsigned long length) override;
    long Read(void* buffer, unsigned long length, unsigned long* count) override;
    long Write(const void* buffer, unsigned long length, unsigned long* count) override;
};

} // namespace RAVOSDK
