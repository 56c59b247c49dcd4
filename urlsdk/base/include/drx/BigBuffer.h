#pragma once

// Append-only byte store: in memory up to a limit, then in a temporary file
// read back through a mapping.

#include "drx/Buffer.h"
#include "drx/File.h"
#include "drx/FileAccess.h"
#include "drx/RefCount.h"

#include <cstdint>
#include <string>

namespace drx {

class DRXBigBuffer : public CRefCountNumber {
public:
    DRXBigBuffer(uint32_t memoryLimit, const std::string& directory, const std::string& prefix,
                 const std::string& suffix);
    ~DRXBigBuffer() override;

    // Appends; throws DRXAppExcep when the temporary file cannot be made or written.
    void Write(const void* bytes, uint32_t count);
    // The whole content as one block, valid until the next Write or GetBuffer.
    void GetBuffer(const unsigned char*& data, uint32_t& length);

    // Empties the content: closes the temporary file and its mapping and deletes the file.
    void Reset();

    bool IsInFile() const { return m_bSpilled; }
    const std::string& GetTempPath() const { return m_tempPath; }

private:
    void WriteToFile(const void* bytes, uint32_t count);

    DRXBufferEx<1u> m_memory;
    uint32_t m_nMemoryLimit;
    CFile m_file;
    std::string m_directory;
    std::string m_prefix;
    std::string m_suffix;
    std::string m_tempPath;
    DRXFileMap m_map;
    bool m_bSpilled = false;
};

} // namespace drx
