/*
 * Checks the buffered byte streams laid over coordinator file elements, and the helpers that move
 * data inside one file. A stream is opened with a buffer size, bound to an element, used and
 * closed; output reaches the disk for certain only after a flush. The input side hands its logical
 * position back to the element on close, while the output side keeps a position of its own.
 * Results are read back from the disk or through the VFS handle, so buffered state cannot hide a
 * mistake.
 */
#include "OpenFiles.h"
#include "zetfss_streams.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace fss_test;

using ByteStreams = OpenFilesFixture;

// Collects lines until the reader returns null, which is stored as a final nullopt. The reader
// returns the address of the closing NUL, so a line's length is known even when the line itself
// contains a NUL.
std::vector<std::optional<std::string>> linesOf(COORD_CLID* engine, CMP_StreamI* in, int32_t n)
{
    std::vector<std::optional<std::string>> lines;
    for (;;) {
        // One byte more than n is needed: with n of 4 the row "ab\r\n" comes back whole, four
        // characters plus the NUL, because a CR LF pair is not split at the limit.
        std::vector<char> buffer(static_cast<size_t>(n) + 1, '#');
        char* end = CMP_Stream_I_Gets(engine, buffer.data(), n, in);
        if (end == nullptr) {
            lines.push_back(std::nullopt);
            return lines;
        }
        EXPECT_EQ(*end, '\0');
        lines.push_back(std::string(buffer.data(), end));
    }
}

TEST_F(ByteStreams, LineReader)
{
    using Lines = std::vector<std::optional<std::string>>;
    // LF, CR LF, a lone CR and a NUL each end a line and stay part of it. Otherwise a line holds
    // at most n - 1 characters, so "abcd" with n of 4 gives "abc" and then "d".
    const struct {
        std::string bytes;
        int32_t n;
        Lines lines;
    } rows[] = {
        {"ab\r\nc", 255, {"ab\r\n", "c", std::nullopt}},
        {"a\rb\n", 255, {"a\r", "b\n", std::nullopt}},
        {std::string("a\0b", 3), 255, {std::string("a\0", 2), "b", std::nullopt}},
        {"ab\r\n", 4, {"ab\r\n", std::nullopt}},
        {"abcd", 4, {"abc", "d", std::nullopt}},
        {"", 255, {std::nullopt}},
    };
    // A 2-byte window puts CR and LF in different fills.
    for (const uint32_t window : {2u, 4096u}) {
        for (const auto& row : rows) {
            ZETFWDAT_OBJECT* element = fileWith(row.bytes);
            ASSERT_NE(element, nullptr);
            CMP_StreamI in;
            ASSERT_EQ(CMP_Stream_I_Open(&in, window), 0u);
            ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, &in, element), 0u);
            EXPECT_EQ(linesOf(rig.coordinator, &in, row.n), row.lines) << row.bytes << " window " << window;
            CMP_Stream_I_Close(rig.coordinator, &in);
        }
    }
    char tiny[2] = {'x', 'x'};
    CMP_StreamI in;
    ASSERT_EQ(CMP_Stream_I_Open(&in, 16), 0u);
    // With room for the NUL alone the call succeeds without reading, so it works on a stream that
    // was never bound.
    EXPECT_EQ(CMP_Stream_I_Gets(rig.coordinator, tiny, 1, &in), tiny);
    EXPECT_EQ(tiny[0], '\0');
    CMP_Stream_I_Close(rig.coordinator, &in);
}

TEST_F(ByteStreams, SeekInsideTheWindowReadsNothingAgain)
{
    ZETFWDAT_OBJECT* element = fileWith("0123456789");
    ASSERT_NE(element, nullptr);
    CMP_StreamI in;
    ASSERT_EQ(CMP_Stream_I_Open(&in, 64), 0u);
    ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, &in, element), 0u);
    int reads = 0;
    // The hook counts fills of the window. All ten bytes fit in its 64, so one fill must serve the
    // seeks up to the check of reads.
    CMP_Stream_X_SetPPF(&in.x, [](const void*, uint32_t, void* count) { ++*static_cast<int*>(count); }, &reads);
    char bytes[4] = {};
    EXPECT_EQ(CMP_Stream_I_Read(rig.coordinator, &in, bytes, 4), 4u);
    EXPECT_EQ(CMP_Stream_I_Tell(&in), 4);
    EXPECT_EQ(CMP_Stream_I_Seek(rig.coordinator, &in, 1, 0), 0u);
    EXPECT_EQ(SiGetc(rig.coordinator, &in), '1');
    // Whence 2 counts from the end: 10 - 2 is offset 8.
    EXPECT_EQ(CMP_Stream_I_Seek(rig.coordinator, &in, -2, 2), 0u);
    EXPECT_EQ(SiGetc(rig.coordinator, &in), '8');
    EXPECT_EQ(reads, 1);
    // Seeking past the end is allowed; only the read that follows reports the end of data.
    EXPECT_EQ(CMP_Stream_I_Seek(rig.coordinator, &in, 100, 0), 0u);
    EXPECT_EQ(SiGetc(rig.coordinator, &in), -1);
    EXPECT_EQ(in.x.error, CMP_STREAM_EOF);
    // Back into the data: the end of data is cleared by the seek.
    EXPECT_EQ(CMP_Stream_I_Seek(rig.coordinator, &in, 5, 0), 0u);
    EXPECT_EQ(SiGetc(rig.coordinator, &in), '5');
    // The read moved to 6 and this steps back to 5. The look does not advance, so 5 is the
    // position that closing passes on.
    EXPECT_EQ(SiUnGetByte(&in), 0u);
    EXPECT_EQ(SiLookByte(rig.coordinator, &in), '5');
    // Closing leaves the element at the logical read position.
    CMP_Stream_I_Close(rig.coordinator, &in);
    char next = 0;
    EXPECT_EQ(VFSRead(rig.vfs, &next, 1, 1, files.back()), 1);
    EXPECT_EQ(next, '5');
}

TEST_F(ByteStreams, OutputWritesAtItsOwnPosition)
{
    ZETFWDAT_OBJECT* element = fileWith("abcdef");
    ASSERT_NE(element, nullptr);
    CMP_StreamO out;
    ASSERT_EQ(CMP_Stream_O_Open(&out, 4), 0u);
    ASSERT_EQ(CMP_Stream_O_Bind(rig.coordinator, &out, element), 0u);
    ASSERT_EQ(CMP_Stream_O_Seek(rig.coordinator, &out, 2, 0), 0u);
    // Five bytes through a 4-byte buffer force a write in the middle of the call, and the 0xFF
    // byte must not be taken for an error value. The position goes from 2 to 7, one past the old
    // end, so the file grows.
    EXPECT_EQ(CMP_Stream_O_Puts(rig.coordinator, &out, "X\xFFYZW"), 5);
    EXPECT_EQ(CMP_Stream_O_Tell(&out), 7);
    EXPECT_EQ(CMP_Stream_O_Flush(rig.coordinator, &out), 0u);
    EXPECT_EQ(onDisk(), "abX\xFFYZW");
    // The element's own offset did not move.
    char first = 0;
    EXPECT_EQ(VFSRead(rig.vfs, &first, 1, 1, files.back()), 1);
    EXPECT_EQ(first, 'a');

    CMP_Stream_O_SetCallBack(&out, [](const void*, uint32_t, void*) -> uint32_t { return 3; }, nullptr);
    // The byte only enters the buffer, so the hook's refusal shows at the flush. The error then
    // sticks: later writes fail and the file keeps its contents.
    EXPECT_EQ(SoPutByte(rig.coordinator, &out, 'q'), 0u);
    EXPECT_EQ(CMP_Stream_O_Flush(rig.coordinator, &out), CMP_STREAM_HOOK_ERROR + 3);
    EXPECT_EQ(CMP_Stream_O_Puts(rig.coordinator, &out, "more"), -1);
    EXPECT_EQ(onDisk(), "abX\xFFYZW");
    CMP_Stream_O_Close(&out);
}

TEST_F(ByteStreams, PairCopiesBetweenFiles)
{
    ZETFWDAT_OBJECT* from = fileWith(std::string(5000, 'x') + "end", "from.bin");
    ZETFWDAT_OBJECT* to = fileWith("", "to.bin");
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    CMP_StreamS pair;
    ASSERT_EQ(CMP_Stream_S_Open(rig.coordinator, &pair, 256, 100), 0u);
    ASSERT_EQ(CMP_Stream_S_Bind(rig.coordinator, &pair, from, to), 0u);
    // The refused count must not move either stream, since the next transfer still expects all
    // 5003 bytes from the start.
    EXPECT_EQ(CMP_Stream_S_Transfer_L(rig.coordinator, &pair, -1), CMP_STREAM_SEEK_ERROR);
    EXPECT_EQ(CMP_Stream_S_Transfer_L(rig.coordinator, &pair, 5003), 0u);
    EXPECT_EQ(CMP_Stream_O_Flush(rig.coordinator, &pair.out), 0u);
    EXPECT_EQ(onDisk("to.bin"), std::string(5000, 'x') + "end");
    EXPECT_EQ(CMP_Stream_S_Transfer_L(rig.coordinator, &pair, 1), CMP_STREAM_EOF);
    CMP_Stream_S_Close(rig.coordinator, &pair);
}

TEST_F(ByteStreams, GapMoves)
{
    // Bytes from the offset to the end move by the shift. In the last row there is nothing to
    // move, yet the file still grows from 3 to 5 bytes.
    const struct {
        std::string bytes;
        int64_t from;
        int64_t shift;
        std::string after; // '?' where the bytes are left as they were written
    } rows[] = {
        {"abcde", 0, 10, "abcde?????abcde"},
        {"abcdefgh", 2, 3, "ab???cdefgh"},
        {"abc", 3, 2, "abc??"},
    };
    for (const auto& row : rows) {
        ZETFWDAT_OBJECT* element = fileWith(row.bytes);
        ASSERT_NE(element, nullptr);
        // A 3-byte buffer makes the moves run in several overlapping chunks.
        char buffer[3];
        // When the areas overlap, the last chunk has to go first. In the second row, writing "cde"
        // to offset 5 at the start would destroy "fgh" before it was read.
        EXPECT_EQ(CMP_DesplazarDatosB(rig.coordinator, element, row.from, row.shift, buffer, sizeof buffer), 0u);
        const std::string got = onDisk();
        ASSERT_EQ(got.size(), row.after.size()) << row.bytes;
        for (size_t i = 0; i < got.size(); ++i) {
            if (row.after[i] != '?') {
                EXPECT_EQ(got[i], row.after[i]) << row.bytes << " at " << i;
            }
        }
    }
    ZETFWDAT_OBJECT* element = fileWith("abcde");
    EXPECT_EQ(CMP_DesplazarDatos(rig.coordinator, element, 0, 10), 0u);
    EXPECT_EQ(onDisk().substr(10), "abcde");
    // A shift that would land before the start of the file is refused, as is the negative count in
    // the next call.
    EXPECT_EQ(CMP_DesplazarDatos(rig.coordinator, element, 0, -20), CMP_STREAM_SEEK_ERROR);
    EXPECT_EQ(CMP_CopiarDatosB(rig.coordinator, element, 0, -1, 1, nullptr, 1), CMP_STREAM_SEEK_ERROR);
    EXPECT_EQ(COORD_VFilelength(rig.coordinator, element), 15);
    char read[3] = {};
    EXPECT_EQ(VReadAtOffset(rig.coordinator, element, 12, read, 3), 3u);
    EXPECT_EQ(std::string(read, 3), "cde");
    EXPECT_EQ(VWriteAtOffset(rig.coordinator, element, 0, "Z", 1), 1u);
    EXPECT_EQ(onDisk()[0], 'Z');
    // Closing a gap moves the bytes up and shortens the file.
    EXPECT_EQ(CMP_DesplazarDatos(rig.coordinator, element, 12, -2), 0u);
    // The three bytes at 12 moved to 10, and the length fell from 15 to 13.
    EXPECT_EQ(onDisk().substr(10), "cde");
    // Offset, count, shift: the two bytes at 10 are copied to 13, which extends the file to 15
    // again.
    EXPECT_EQ(CMP_CopiarDatos(rig.coordinator, element, 10, 2, 3), 0u);
    EXPECT_EQ(onDisk().substr(10), "cdecd");
}

} // namespace
