/*
 * Implements the protocol's stream interface twice, over a memory queue and over an open file. The
 * three-argument calls return 0 and tell a shortfall through the count alone, so a caller that
 * needs all its bytes must compare it. Reading from memory removes the bytes, which lets a parser
 * simply go on with the next field.
 */
#include "ProtocolStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace RAVOSDK {

long CProtocolStream::Read(void* buffer, unsigned long length, unsigned long* count)
{
    uint32_t delivered = std::min(static_cast<uint32_t>(length), m_buffer.GetLength());
    if (buffer && delivered)
        std::memcpy(buffer, m_buffer.GetBuffer(), delivered);
    // Runs for a null buffer too, in which case the bytes are skipped.
    m_buffer.Consume(delivered);
    if (count)
        *count = delivered;
    return 0;
}

long CProtocolStream::Write(const void* buffer, unsigned long length, unsigned long* count)
{
    m_buffer.Append(buffer, static_cast<uint32_t>(length));
    if (count)
        *count = length;
    return 0;
}

void CProtocolStream::Read(void* buffer, unsigned long length)
{
    unsigned long count = 0;
    // The qualified name binds to the queue's own version, whatever a derived class overrides.
    CProtocolStream::Read(buffer, length, &count);
    if (count < length)
        RAVO_REQIO_THROW(-1, "Read from stream failed", 0);
}

void CProtocolStream::Write(const void* buffer, unsigned long length)
{
    CProtocolStream::Write(buffer, length, nullptr);
}

CFileProtocolStream::~CFileProtocolStream() = default;

long CFileProtocolStream::Read(void* buffer, unsigned long length, unsigned long* count)
{
    size_t done = 0;
    // Without an open file nothing is transferred and the count is 0, which callers see as a short
    // transfer.
    if (FILE* file = GetStream(); file && length)
        done = std::fread(buffer, 1, length, file);
    if (count)
        *count = done;
    return 0;
}

long CFileProtocolStream::Write(const void* buffer, unsigned long length, unsigned long* count)
{
    size_t done = 0;
    if (FILE* file = GetStream(); file && length)
        done = std::fwrite(buffer, 1, length, file);
    if (count)
        *count = done;
    return 0;
}

void CFileProtocolStream::Read(void* buffer, unsigned long length)
{
    CFileProtocolStream::Read(buffer, length, nullptr);
}

void CFileProtocolStream::Write(const void* buffer, unsigned long length)
{
    CFileProtocolStream::Write(buffer, length, nullptr);
}

} // namespace RAVOSDK
