/*
 * Gathers written bytes in memory and moves them to a temporary file once a write would pass the
 * limit. Whether m_file is open decides the path in both Write and GetBuffer; Reset closes it and
 * so returns the object to memory mode. File errors leave here as DRXAppExcep with the original
 * code. Treat a pointer from GetBuffer as void after the next Write, GetBuffer or Reset.
 */
#include "drx/BigBuffer.h"

#include "drx/Exceptions.h"
#include "drx/Trace.h"

#include <sys/mman.h>
#include <unistd.h>

namespace drx {

DRXBigBuffer::DRXBigBuffer(uint32_t memoryLimit, const std::string& directory, const std::string& prefix,
                           const std::string& suffix)
    : m_nMemoryLimit(memoryLimit), m_directory(directory), m_prefix(prefix), m_suffix(suffix)
{
}

DRXBigBuffer::~DRXBigBuffer()
{
    Reset();
}

void DRXBigBuffer::Reset()
{
    m_file.Close();
    m_map.Close();
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    m_memory.Free();
    m_bSpilled = false;
}

// A failed write (disk full) must not leave the content silently short.
void DRXBigBuffer::WriteToFile(const void* bytes, uint32_t count)
{
    try {
        m_file.WriteBytes(bytes, count);
    } catch (const CFile::CException& e) {
        DrxTrace("DRXBigBuffer: Error writing file (%s)", e.GetDescription().c_str());
        throw DRXAppExcep(e.GetDescription(), e.GetCode());
    }
}

void DRXBigBuffer::Write(const void* bytes, uint32_t count)
{
    if (m_file.IsOpen()) {
        WriteToFile(bytes, count);
        return;
    }
    // Summed in 64 bits: in 32 bits, 2048 + 4,294,967,295 would wrap to 2047 and pass a limit of
    // 2048. Reaching the limit exactly stays in memory.
    if (static_cast<uint64_t>(m_memory.GetLength()) + count <= m_nMemoryLimit) {
        m_memory.Append(bytes, count);
        return;
    }
    std::string path;
    try {
        // Nothing has been changed yet, so a failure here leaves the bytes in memory readable.
        m_file.CreateTempFile(m_directory, m_prefix, m_suffix, path, 5);
    } catch (const CFile::CException& e) {
        DrxTrace("DRXBigBuffer: Error creating file (%s)", e.GetDescription().c_str());
        throw DRXAppExcep(e.GetDescription(), e.GetCode());
    }
    if (!m_file.IsOpen())
        throw DRXAppExcep("DRXBigBuffer: temporary file not created", 0);
    m_tempPath = path;
    m_bSpilled = true;
    // Earlier bytes go first to keep the write order, and memory is freed only once they are
    // written.
    WriteToFile(m_memory.GetBuffer(), m_memory.GetLength());
    m_memory.Free();
    WriteToFile(bytes, count);
}

void DRXBigBuffer::GetBuffer(const unsigned char*& data, uint32_t& length)
{
    if (!m_file.IsOpen()) {
        data = m_memory.GetBuffer();
        length = m_memory.GetLength();
        return;
    }
    try {
        // The mapping reads the file itself and would miss bytes still held in the stream's
        // buffer.
        m_file.Flush();
    } catch (const CFile::CException& e) {
        DrxTrace("DRXBigBuffer: Error writing file (%s)", e.GetDescription().c_str());
        throw DRXAppExcep(e.GetDescription(), e.GetCode());
    }
    // The file may have grown since the last call, so an old mapping would be too short.
    m_map.Close();
    try {
        m_map.Open(::fileno(m_file.GetStream()), PROT_READ);
    } catch (const DRXFileMapExcep& e) {
        DrxTrace("DRXBigBuffer: Error creating mmap (%s)", e.what());
        throw DRXAppExcep(e.what(), e.GetCode());
    }
    data = static_cast<const unsigned char*>(m_map.GetAddress());
    length = m_map.GetSize();
}

} // namespace drx
