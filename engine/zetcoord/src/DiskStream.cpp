// Disk streams: the coordinator's buffered file access, with the engine's result codes.
#include "CoordInternal.h"

#include "ResultCodes.h"
#include "zetplat.h"

#include <cstdint>
#include <cstdio>

extern "C" {

// Wraps a C stdio file in a heap record and turns its outcomes into the engine's result codes.
// Open creates the record, the other calls work on its file, and Close releases both, so a stream
// must not be used after Close. When Open fails, the caller's stream pointer is left as it was.
ZETRESULT COORD_BASDISK_Open(const char* path, const char* mode, COORD_DISK_STREAM** stream)
{
    if (path == nullptr || mode == nullptr || stream == nullptr)
        return ZET_E_INVALID_PARAMETER;
    auto* record = static_cast<COORD_DISK_STREAM*>(Pcalloc(1, sizeof(COORD_DISK_STREAM), 0));
    if (record == nullptr)
        return ZET_E_NO_MEMORY;
    record->file = std::fopen(path, mode);
    if (record->file == nullptr) {
        Pfree(record);
        return ZET_E_INVALID_HANDLE;
    }
    *stream = record;
    return ZET_OK;
}

ZETRESULT COORD_BASDISK_Close(COORD_DISK_STREAM* stream)
{
    if (stream == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (stream->file != nullptr)
        std::fclose(stream->file);
    Pfree(stream);
    return ZET_OK;
}

ZETRESULT COORD_BASDISK_Read(void* buffer, uint64_t size, uint64_t count, COORD_DISK_STREAM* stream, uint64_t* read)
{
    if (stream == nullptr || buffer == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const auto elementSize = static_cast<uint32_t>(size);
    const auto elements = static_cast<uint32_t>(count);
    // Counts are in whole elements: with 10 bytes left, three elements of 4 bytes give 2 and
    // ZET_W_SHORT_READ. A caller that wants all or nothing passes the full length as one element.
    const size_t done = std::fread(buffer, elementSize, elements, stream->file);
    if (read != nullptr)
        *read = done;
    return done == elements ? ZET_OK : ZET_W_SHORT_READ;
}

ZETRESULT COORD_BASDISK_Write(
    const void* data, uint64_t size, uint64_t count, COORD_DISK_STREAM* stream, uint64_t* written)
{
    if (stream == nullptr || data == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // Asking for the count also flushes what earlier writes left in the buffer; the data of this
    // write may stay buffered until a later flush or Close.
    if (written != nullptr)
        std::fflush(stream->file);
    const auto elementSize = static_cast<uint32_t>(size);
    const auto elements = static_cast<uint32_t>(count);
    const size_t done = std::fwrite(data, elementSize, elements, stream->file);
    if (written != nullptr)
        *written = done;
    return done == elements ? ZET_OK : ZET_W_SHORT_WRITE;
}

// Only the low word counts, as a signed offset: engine files stay far below 2 GiB.
ZETRESULT COORD_BASDISK_Seek(COORD_DISK_STREAM* stream, uint64_t offset, uint32_t origin)
{
    if (stream == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // An offset of 0xFFFFFFF0 becomes -16, which with SEEK_END lands 16 bytes before the end.
    const auto signedOffset = static_cast<int32_t>(static_cast<uint32_t>(offset));
    return std::fseek(stream->file, signedOffset, static_cast<int>(origin)) == 0 ? ZET_OK : ZET_E_FAIL;
}

ZETRESULT COORD_BASDISK_Filelength(COORD_DISK_STREAM* stream, uint64_t* length)
{
    if (stream == nullptr || length == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // Measured on the descriptor beneath the stream, so bytes still in the stream's write buffer
    // are not counted.
    const long value = filelength(fileno(stream->file));
    if (value == -1)
        return ZET_E_FAIL;
    *length = static_cast<uint64_t>(static_cast<int64_t>(value));
    return ZET_OK;
}

} // extern "C"
