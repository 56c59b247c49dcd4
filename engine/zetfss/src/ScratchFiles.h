// Where the rewriters build new bytes before they touch a container: memory files of the access
// layer written through an output stream, and the copies from them into the container.
#pragma once

#include "CoordLayers.h"
#include "zetfss_streams.h"

#include <cstdint>

namespace zetfss {

// An output stream over a file from `offset` on, flushed by `close` (whose answer is the
// stream's first error) or dropped unwritten by the destructor.
class FileWriter {
public:
    FileWriter(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // 0, or 1 when the stream's buffer could not be had.
    uint32_t state() const { return m_state; }
    CMP_StreamO* out() { return &m_out; }
    uint32_t write(const char* text);
    uint32_t close();

protected:
    FileWriter(COORD_CLID* engine);
    void bind(ZETFWDAT_OBJECT* file, int64_t offset);

    COORD_CLID* m_engine;
    CMP_StreamO m_out {};
    uint32_t m_state = 1;
    bool m_open = false;
};

// A memory file of `size` bytes written from its start; `finish` cuts it where the writing
// ended, so that its length is what was written.
class ScratchFile : public FileWriter {
public:
    ScratchFile(COORD_CLID* engine, uint32_t size);
    ~ScratchFile();

    ZETFWDAT_OBJECT* element() const;
    MemFile* file() const { return m_file; }
    // The stream's first error, 9 when the length cannot be set or read, else 0.
    uint32_t finish();
    int64_t length() const { return m_length; }

private:
    MemFile* m_file = nullptr;
    int64_t m_length = -1;
};

// Copies `length` bytes of `from` at `offset` to `out`; the output's error, 6 for a short read.
uint32_t copyRange(COORD_CLID* engine, CMP_StreamO* out, ZETFWDAT_OBJECT* from, int64_t offset, int64_t length);

inline uint32_t copyFile(COORD_CLID* engine, CMP_StreamO* out, const ScratchFile& file)
{
    return copyRange(engine, out, file.element(), 0, file.length());
}

} // namespace zetfss
