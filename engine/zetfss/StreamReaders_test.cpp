/*
 * Checks buffered input streams, pairs of an input and an output stream, and memory files. A
 * stream is opened with a buffer size, bound to a file, read through a window that is refilled at
 * x.file_pos, and closed. In copy mode a refill puts the bytes into a buffer, in pointer mode it
 * sets x.begin to them; both must give the same data. Buffers are often only 4 or 8 bytes, so that
 * numbers, searches and lines run across the end of a window.
 */
#include "OpenFiles.h"
#include "zetfss_streams.h"

#include "zetalloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace fss_test;

struct StreamReaders : OpenFilesFixture {
    // Zeroed, because TearDown closes it even after a test that never opened it.
    CMP_StreamI in {};

    void TearDown() override
    {
        // Closed first, while the rig's coordinator and the bound file are still there for it.
        CMP_Stream_I_Close(rig.coordinator, &in);
        OpenFilesFixture::TearDown();
    }
    // A failed ASSERT returns from this helper only; the test that called it runs on.
    void openOver(const std::string& bytes, uint32_t buffer = 8)
    {
        ASSERT_EQ(CMP_Stream_I_Open(&in, buffer), 0u);
        ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, &in, fileWith(bytes, "in.bin")), 0u);
    }
};

TEST_F(StreamReaders, BytesNumbersAndSearches)
{
    // Six number bytes, then text from offset 6. The "ab" at 8 starts like the searched "abc" but
    // breaks off at the 'x', so the search has to begin again to reach 11.
    openOver(std::string("\x01\x02\x03\x04\x05\x06xxabxabcz", 15));
    // The low byte comes first: 01 02 reads as 0x0201, and the next four bytes as 0x06050403.
    EXPECT_EQ(SiGetLE16(rig.coordinator, &in), 0x0201);
    uint32_t word = 0;
    EXPECT_EQ(SiGetLE32_safe(rig.coordinator, &in, &word), 0u);
    EXPECT_EQ(word, 0x06050403u);
    // "abc" starts at 11; the search crosses the 8-byte window.
    EXPECT_EQ(SiSeekString(rig.coordinator, &in, "abc"), 0u);
    EXPECT_EQ(CMP_Stream_I_Tell(&in), 11);
    // Hands out the three bytes in place and moves past them, which is why the next byte is 'z'.
    const uint8_t* at = CMP_Stream_I_GetPtrN(rig.coordinator, &in, 3);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(at), 3), "abc");
    EXPECT_EQ(SiGetByte(rig.coordinator, &in), 'z');
    // At the end SiGetByte answers 0, just as for a real zero byte. Callers that must tell the two
    // apart need SiGetChar, which gives -1, or the _safe calls, which give CMP_STREAM_EOF.
    EXPECT_EQ(SiGetByte(rig.coordinator, &in), 0);
    EXPECT_EQ(SiGetChar(rig.coordinator, &in), -1);
    EXPECT_EQ(CMP_Stream_I_Seek(rig.coordinator, &in, 0, 0), 0u);
    EXPECT_EQ(CMP_Stream_I_SeekByte(rig.coordinator, &in, 'q'), CMP_STREAM_EOF);
    uint16_t half = 0;
    // The search for 'q' has used up the stream, so not even two bytes are left.
    EXPECT_EQ(SiGetLE16_safe(rig.coordinator, &in, &half), CMP_STREAM_EOF);
}

TEST_F(StreamReaders, TextsUpToNul)
{
    // The length is given because the text contains NULs, at which a plain literal would be cut to
    // "ab".
    openOver(std::string("ab\0cdefgh\0", 10));
    char text[8];
    char* end = CMP_Stream_I_GetsZ(rig.coordinator, text, sizeof text, &in);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(text, "ab");
    // "cdefgh" needs 7 bytes with its NUL; a text that does not fit in the 4 allowed gives null.
    EXPECT_EQ(CMP_Stream_I_GetsZ(rig.coordinator, text, 4, &in), nullptr);
}

TEST_F(StreamReaders, CopyFromTheFile)
{
    CMP_StreamS pair;
    ASSERT_EQ(CMP_Stream_S_Open(rig.coordinator, &pair, 4, 4), 0u);
    ZETFWDAT_OBJECT* from = fileWith("0123456789", "from.bin");
    ZETFWDAT_OBJECT* to = fileWith("", "to.bin");
    ASSERT_EQ(CMP_Stream_S_Bind(rig.coordinator, &pair, from, to), 0u);
    ASSERT_EQ(CMP_Stream_I_Seek(rig.coordinator, &pair.in, 2, 0), 0u);
    // Copies offsets 2 to 8, more than the 4-byte buffers hold at once, and leaves the input at 9.
    EXPECT_EQ(CMP_Stream_S_Copy_L(rig.coordinator, &pair, 7), 0u);
    EXPECT_EQ(CMP_Stream_I_Tell(&pair.in), 9);
    EXPECT_EQ(SiGetc(rig.coordinator, &pair.in), '9');
    // After '9' the input is at its end. Asking for more than is left is a read error here, not a
    // short copy.
    EXPECT_EQ(CMP_Stream_S_Copy_L(rig.coordinator, &pair, 5), CMP_STREAM_READ_ERROR);
    // Bytes may still wait in the output buffer, so the flush comes before the close, and the
    // files are closed before the disk is looked at.
    EXPECT_EQ(CMP_Stream_O_Flush(rig.coordinator, &pair.out), 0u);
    CMP_Stream_S_Close(rig.coordinator, &pair);
    closeAll();
    EXPECT_EQ(onDisk("to.bin"), "2345678");
}

TEST_F(StreamReaders, MemoryFiles)
{
    MemFile* memory = nullptr;
    ASSERT_EQ(VOpenMEM_COORD(rig.coordinator, &memory, 16), 0u);
    // The coordinator's file calls take this element, while closing takes the MemFile that owns
    // it.
    ZETFWDAT_OBJECT* element = memory->access;
    EXPECT_EQ(COORD_VFilelength(rig.coordinator, element), 16);
    EXPECT_EQ(VWriteAtOffset(rig.coordinator, element, 4, "mail", 4), 4u);
    char back[4] = {};
    EXPECT_EQ(VReadAtOffset(rig.coordinator, element, 4, back, 4), 4u);
    EXPECT_EQ(std::string(back, 4), "mail");
    VCloseMEM_COORD(rig.coordinator, memory);
}

// Allocated streams read as opened ones; a size that cannot be had gives none.
TEST_F(StreamReaders, AllocatedStreams)
{
    ZETFWDAT_OBJECT* file = fileWith("abcdef", "in.bin");
    const struct {
        const char* what;
        CMP_StreamIOpen open;
    } inputs[] = {{"copy", CMP_Stream_I_Open}, {"pointer", SiOpenPtr}, {"text", SiOpenText}};
    for (const auto& row : inputs) {
        CMP_StreamI* stream = CMP_Stream_I_New(row.open, 4);
        ASSERT_NE(stream, nullptr) << row.what;
        // All three rounds bind the same file, so closing a stream must leave the file itself
        // open.
        ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, stream, file), 0u);
        ASSERT_EQ(CMP_Stream_I_Seek(rig.coordinator, stream, 1, 0), 0u);
        char bytes[5] = {};
        // Five bytes through a buffer of 4 need a second refill in each of the modes.
        EXPECT_EQ(CMP_Stream_I_Read(rig.coordinator, stream, bytes, 5), 5u) << row.what;
        EXPECT_EQ(std::string(bytes, 5), "bcdef") << row.what;
        CMP_Stream_I_Close(rig.coordinator, stream);
        // Closing does not free the structure that CMP_Stream_I_New allocated; that is left to the
        // caller.
        Pfree(stream);
    }
    EXPECT_EQ(CMP_Stream_I_New(nullptr, 4), nullptr);
    // A text stream's buffer holds one byte more than its size, which must not wrap round.
    EXPECT_EQ(CMP_Stream_I_New(SiOpenText, UINT32_MAX), nullptr);
    CMP_StreamO* output = CMP_Stream_O_New(0);
    ASSERT_NE(output, nullptr);
    CMP_Stream_O_Close(output);
    Pfree(output);

    // A pair unbound leaves its input's file at the position read up to.
    ZETFWDAT_OBJECT* out = fileWith("", "out.bin");
    CMP_StreamS* pair = CMP_Stream_S_New(rig.coordinator, CMP_Stream_S_OpenPtr, 4, 4);
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(CMP_Stream_S_Bind(rig.coordinator, pair, file, out), 0u);
    // The rounds above moved the file's offset, and a newly bound stream would start from there.
    ASSERT_EQ(CMP_Stream_I_Seek(rig.coordinator, &pair->in, 0, 0), 0u);
    EXPECT_EQ(CMP_Stream_S_Transfer_L(rig.coordinator, pair, 3), 0u);
    EXPECT_EQ(CMP_Stream_O_Flush(rig.coordinator, &pair->out), 0u);
    CMP_Stream_S_Unbind(rig.coordinator, pair);
    EXPECT_EQ(pair->in.x.file, nullptr);
    EXPECT_EQ(pair->out.x.file, nullptr);
    // Bound again, the pair starts at the file's own offset. Reading 'd', the byte at 3, shows
    // that unbinding put the offset after the 3 bytes transferred and not at the end of the 4-byte
    // window. An output is not required.
    ASSERT_EQ(CMP_Stream_S_Bind(rig.coordinator, pair, file, nullptr), 0u);
    EXPECT_EQ(SiGetc(rig.coordinator, &pair->in), 'd');
    // Replaces the close and Pfree used for single streams, and accepts null.
    CMP_Stream_S_Delete(rig.coordinator, pair);
    CMP_Stream_S_Delete(rig.coordinator, nullptr);
    EXPECT_EQ(CMP_Stream_S_New(rig.coordinator, CMP_Stream_S_OpenText, UINT32_MAX, 4), nullptr);
    closeAll();
    EXPECT_EQ(onDisk("out.bin"), "abc");
}

// The input operations of both modes read at file_pos, not at the file's own offset, which they
// leave where it was; they advance file_pos by what they read and tell the observer of it.
TEST_F(StreamReaders, InputOperations)
{
    enum class Mode { Copy, Pointer };
    const struct {
        const char* what;
        Mode mode;
        int64_t from;
        uint32_t n;
        // What the operation returns: a read over the end is short, 8 + 4 in a file of 10 giving
        // 2, and one at or past the end gives 0, not an error.
        int64_t count;
        std::string bytes;
    } rows[] = {
        {"copy at the start", Mode::Copy, 0, 4, 4, "0123"},
        {"copy over the end", Mode::Copy, 8, 4, 2, "89"},
        {"copy at the end", Mode::Copy, 10, 4, 0, ""},
        {"copy past the end", Mode::Copy, 14, 4, 0, ""},
        {"pointer inside", Mode::Pointer, 2, 5, 5, "23456"},
        {"pointer over the end", Mode::Pointer, 7, 8, 3, "789"},
        {"pointer past the end", Mode::Pointer, 12, 2, 0, ""},
    };
    ZETFWDAT_OBJECT* file = fileWith("0123456789", "in.bin");
    // A stream bound to the file starts at the file's own offset.
    auto fileOffset = [&] {
        CMP_StreamI probe;
        EXPECT_EQ(CMP_Stream_I_Open(&probe, 0), 0u);
        EXPECT_EQ(CMP_Stream_I_Bind(rig.coordinator, &probe, file), 0u);
        const int64_t offset = CMP_Stream_I_Tell(&probe);
        // Detached by hand, so that closing the probe cannot touch the file whose offset it
        // measured.
        probe.x.file = nullptr;
        CMP_Stream_I_Close(rig.coordinator, &probe);
        return offset;
    };
    std::string seen;
    // Captures nothing; the string to append to arrives as the pointer registered together with
    // the observer.
    const CMP_StreamObserver observe
        = [](const void* data, uint32_t bytes, void* to) { static_cast<std::string*>(to)->append(static_cast<const char*>(data), bytes); };
    for (const auto& row : rows) {
        CMP_StreamI stream;
        ASSERT_EQ(row.mode == Mode::Copy ? CMP_Stream_I_Open(&stream, 8) : SiOpenPtr(&stream, 8), 0u);
        ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, &stream, file), 0u);
        CMP_Stream_X_SetPPF(&stream.x, observe, &seen);
        // No row starts at 3, so an operation that read at the file's own offset would deliver the
        // wrong bytes.
        ASSERT_EQ(_Seek(rig.coordinator, &stream, 3), 0u);
        ASSERT_EQ(fileOffset(), 3);
        // Set directly, after the seek, to pull the stream's position and the file's offset apart.
        stream.x.file_pos = row.from;
        seen.clear();
        char to[8] = {};
        const int64_t count = stream.ops->read(rig.coordinator, &stream, to, row.n);
        EXPECT_EQ(count, row.count) << row.what;
        // In pointer mode the bytes are not looked for in `to`; the stream's window points at
        // them.
        const char* window = row.mode == Mode::Copy ? to : reinterpret_cast<const char*>(stream.x.begin);
        EXPECT_EQ(std::string(window, static_cast<size_t>(std::max<int64_t>(count, 0))), row.bytes) << row.what;
        EXPECT_EQ(seen, row.bytes) << row.what;
        EXPECT_EQ(stream.x.file_pos, row.from + row.count) << row.what;
        EXPECT_EQ(fileOffset(), 3) << row.what;
        // Keeps the close away from the file, which the following rows still use.
        stream.x.file = nullptr;
        CMP_Stream_I_Close(rig.coordinator, &stream);
    }

    // The seek moves the file's own offset; a stream without a file has none to move.
    CMP_StreamI stream;
    ASSERT_EQ(CMP_Stream_I_Open(&stream, 8), 0u);
    EXPECT_EQ(_Seek(rig.coordinator, &stream, 2), CMP_STREAM_SEEK_ERROR);
    ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, &stream, file), 0u);
    EXPECT_EQ(_Seek(rig.coordinator, &stream, 7), 0u);
    EXPECT_EQ(fileOffset(), 7);
    EXPECT_EQ(_Seek(rig.coordinator, &stream, -1), CMP_STREAM_SEEK_ERROR);
    char to[4] = {};
    CMP_Stream_I_Unbind(rig.coordinator, &stream);
    // Without a file both operations answer -1, which keeps this case apart from the 0 of a read
    // at the end.
    EXPECT_EQ(_ReadBuf(rig.coordinator, &stream, to, sizeof to), -1);
    EXPECT_EQ(_ReadPtr(rig.coordinator, &stream, to, sizeof to), -1);
    CMP_Stream_I_Close(rig.coordinator, &stream);
}

// A stream in pointer mode reads what one in copy mode reads, through windows smaller than its
// lines, with looks ahead across a window's end and seeks back into it.
TEST_F(StreamReaders, PointerModeReadsAsCopyMode)
{
    // Has the three line ends CR LF, LF and CR alone, and a last line without any. "cdefgh" is
    // longer than the 4-byte window.
    ZETFWDAT_OBJECT* file = fileWith("ab\r\ncdefgh\nij\rk", "in.bin");
    auto readAll = [&](bool pointer) {
        CMP_StreamS pair;
        EXPECT_EQ((pointer ? CMP_Stream_S_OpenPtr : CMP_Stream_S_Open)(rig.coordinator, &pair, 4, 4), 0u);
        EXPECT_EQ(CMP_Stream_S_Bind(rig.coordinator, &pair, file, nullptr), 0u);
        // Both runs share the file, so the second must not start where the first stopped.
        EXPECT_EQ(CMP_Stream_I_Seek(rig.coordinator, &pair.in, 0, 0), 0u);
        std::vector<std::string> read;
        char line[256];
        while (const char* end = CMP_Stream_I_Gets(rig.coordinator, line, 255, &pair.in))
            read.emplace_back(static_cast<const char*>(line), end);
        EXPECT_EQ(CMP_Stream_I_Seek(rig.coordinator, &pair.in, 1, 0), 0u);
        // Offsets 1 to 4 cross the end of the first window. A look does not consume: the next
        // SiGetc still gives 'b'.
        const uint8_t* ahead = SiLookN(rig.coordinator, &pair.in, 4);
        read.emplace_back(ahead != nullptr ? std::string(reinterpret_cast<const char*>(ahead), 4) : "<none>");
        EXPECT_EQ(SiGetc(rig.coordinator, &pair.in), 'b');
        EXPECT_EQ(CMP_Stream_I_Seek(rig.coordinator, &pair.in, 1, 0), 0u);
        EXPECT_EQ(SiGetc(rig.coordinator, &pair.in), 'b');
        CMP_Stream_S_Close(rig.coordinator, &pair);
        return read;
    };
    const std::vector<std::string> expected = {"ab\r\n", "cdefgh\n", "ij\r", "k", "b\r\nc"};
    // Each mode is compared with the written list, so an error common to both would also show.
    EXPECT_EQ(readAll(false), expected);
    EXPECT_EQ(readAll(true), expected);
}

} // namespace

namespace {

using namespace fss_test;

struct StreamLines : OpenFilesFixture {
    // The in-place lines of `bytes` through a window of `window` bytes.
    std::vector<std::string> lines(const std::string& bytes, uint32_t window, const std::string& first = "")
    {
        CMP_StreamI in;
        EXPECT_EQ(SiOpenText(&in, window), 0u);
        EXPECT_EQ(CMP_Stream_I_Bind(rig.coordinator, &in, fileWith(bytes, "lines.txt")), 0u);
        std::vector<std::string> found;
        char* line = nullptr;
        // With `first`, that text is put in front of the file's first line; the later lines come
        // from the ordinary call.
        char* end = first.empty() ? CMP_Stream_I_GetPtrNextLine(rig.coordinator, &in, &line)
                                  : CMP_Stream_I_GetPtrFirstLine(
                                      rig.coordinator, &in, first.data(), static_cast<uint32_t>(first.size()), &line);
        // Each line is copied before the next call, which may refill the window it lies in. The
        // limit of 100 ends the loop if the lines never run out.
        for (; end != nullptr && found.size() < 100; end = CMP_Stream_I_GetPtrNextLine(rig.coordinator, &in, &line))
            found.emplace_back(line, end);
        CMP_Stream_I_Close(rig.coordinator, &in);
        // Closes lines.txt so that the next call can write it anew.
        closeAll();
        return found;
    }
};

TEST_F(StreamLines, InPlace)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(lines("ab\r\ncd\ref\n\ng", 16), (Lines {"ab\r\n", "cd\r", "ef\n", "\n", "g"}));
    // A CR at the window's end waits for the LF that follows it.
    EXPECT_EQ(lines("ab\ncdef\r\ngh", 8), (Lines {"ab\n", "cdef\r\n", "gh"}));
    // A line longer than the window comes in pieces of the window's size, and the last piece
    // carries the line end.
    EXPECT_EQ(lines("0123456789\n", 4), (Lines {"0123", "4567", "89\n"}));
    EXPECT_EQ(lines(std::string("a\0b\0c\0d\0e\n", 10), 16),
        (Lines {std::string("a\0", 2), std::string("b\0", 2), std::string("c\0", 2)}));
    // "head " and the file's first line come out joined as one line.
    EXPECT_EQ(lines("tail\n", 16, "head "), (Lines {"head tail\n"}));
}

} // namespace
