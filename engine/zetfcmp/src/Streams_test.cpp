/*
 * Exercises the buffered streams: how a source hands out its bytes in pieces, which status goes
 * with each refill, and who destroys whom. A test builds a stream with OOcNew, resets it, pulls
 * bytes through Stream_GetBuff or a reading helper, and then checks the count, the bytes and the
 * status. Status is 0 while data remains, -1 when the end is reached and 1 after a refill beyond
 * it. The closing tests run reading and transfer helpers over small vectors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "zetfcmp.h"

namespace {

TEST(Streams, MemoryAreaInPiecesOf32KiB) {
    std::vector<uint8_t> data(100000, 1);
    BaseStream* s = static_cast<BaseStream*>(OOcNew(InStreamPtr_Class(), data.data(), 100000u, 0u));
    ASSERT_NE(s, nullptr);
    uint8_t* p = nullptr;
    EXPECT_EQ(Stream_GetPtrSome(s, &p, 1 << 20), 0) << "a stream that was never reset yields nothing";
    EXPECT_EQ(s->status, 1);
    Stream_Reset(s);
    std::vector<int32_t> pieces;
    std::vector<int32_t> statuses;
    while (Stream_Status(s) == 0) {
        pieces.push_back(Stream_GetPtrSome(s, &p, 1 << 20));
        statuses.push_back(s->status);
    }
    // Three pieces of 32768 make 98304, which leaves 1696 of the 100000 bytes. The request for 1
    // << 20 never shows up as a piece size. The last piece already carries status -1, so the loop
    // stops without an empty refill.
    EXPECT_EQ(pieces, (std::vector<int32_t>{32768, 32768, 32768, 1696}));
    EXPECT_EQ(statuses, (std::vector<int32_t>{0, 0, 0, -1}));
    EXPECT_EQ(Stream_GetBuff(s), 0);
    EXPECT_EQ(s->status, 1);
    OOcDelete(s);
}

TEST(Streams, EmptyMemoryArea) {
    uint8_t byte = 0;
    // The pointer is valid and only the length is zero. The first refill then reports -1 and the
    // second 1, the same end states a filled source goes through.
    BaseStream* s = static_cast<BaseStream*>(OOcNew(InStreamPtr_Class(), &byte, 0u, 0u));
    Stream_Reset(s);
    EXPECT_EQ(Stream_GetBuff(s), 0);
    EXPECT_EQ(s->status, -1);
    EXPECT_EQ(Stream_GetBuff(s), 0);
    EXPECT_EQ(s->status, 1);
    OOcDelete(s);
}

int32_t seekFile(void* h, int32_t offset, int whence) { return VSeek(static_cast<VFILE*>(h), offset, whence); }
// Fills the memory that *buffer already points to and leaves the pointer itself unchanged, so the
// stream must supply room for count bytes.
int32_t copyRead(void* h, uint8_t** buffer, int32_t count) { return VRead(*buffer, 1, count, static_cast<VFILE*>(h)); }

TEST(Streams, FileRangeDeliversExactlyItsBytes) {
    uint8_t source[100];
    // Each byte equals its own index, so the values read below show which positions they came
    // from.
    for (int i = 0; i < 100; ++i) source[i] = static_cast<uint8_t>(i);
    // Sizes 1 and 3 split the five-byte range over several refills (3 + 2 for size 3), while 4096
    // exceeds the range and the whole file, so a refill that ignored the range would deliver too
    // much.
    for (int32_t bufferSize : {1, 3, 4096}) {
        VFILE* f = VOpen(source, 100, "rb");
        BaseStream* s = static_cast<BaseStream*>(OOcNew(InStreamFile_Class(), bufferSize, static_cast<void*>(f),
                                                        static_cast<StreamSeekFn>(seekFile),
                                                        static_cast<StreamReadFn>(copyRead), 10, 5));
        ASSERT_NE(s, nullptr);
        Stream_Reset(s);
        std::vector<uint8_t> got(10);
        // Ten bytes are asked for, but the range starts at 10 and holds 5, so the read comes back
        // short and the status stops at -1, not 1.
        EXPECT_EQ(InStream_Read(s, got.data(), 10), 5) << bufferSize;
        EXPECT_EQ((std::vector<uint8_t>(got.begin(), got.begin() + 5)), (std::vector<uint8_t>{10, 11, 12, 13, 14}));
        EXPECT_EQ(Stream_Status(s), -1);
        OOcDelete(s);
        VClose(f);
    }
}

TEST(Streams, ReleaseGivesUnreadBytesBack) {
    uint8_t source[8192] = {};
    VFILE* f = VOpen(source, 8192, "rb");
    BaseStream* s = static_cast<BaseStream*>(OOcNew(InStreamFile_Class(), 4096, static_cast<void*>(f),
                                                    static_cast<StreamSeekFn>(seekFile),
                                                    static_cast<StreamReadFn>(copyRead), -1, -1));
    Stream_Reset(s);
    uint8_t ten[10];
    EXPECT_EQ(InStream_Read(s, ten, 10), 10);
    // The stream may have read a whole 4096-byte buffer for these ten bytes. Release must set the
    // file position back to the first unread byte, 10, so that whoever uses f next continues
    // there.
    InStreamFile_Release(s);
    EXPECT_EQ(VTell(f), 10);
    BaseStream* inf = static_cast<BaseStream*>(OOcNew(Inflate_Class(), s));
    EXPECT_EQ(InStream_Get_File(inf), s);
    // Deleting the filter also destroys s, so s gets no delete of its own. The file stays the
    // test's to close.
    OOcDelete(inf);
    VClose(f);
}

TEST(Streams, SubstreamLimitsItsSource) {
    std::vector<uint8_t> data(1000, 5);
    BaseStream* src = static_cast<BaseStream*>(OOcNew(InStreamPtr_Class(), data.data(), 1000u, 0u));
    BaseStream* sub = static_cast<BaseStream*>(OOcNew(InStreamSubstream_Class(), src, 300u));
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(Class_IsKindOf(sub->klass, &class_OOcObject));
    // Only the outer stream is reset. As a stream that was never reset yields nothing, the 300
    // bytes read below show that the reset reaches src as well.
    Stream_Reset(sub);
    std::vector<uint8_t> got(1000);
    EXPECT_EQ(InStream_Read(sub, got.data(), 1000), 300);
    OOcDelete(sub);  // the filter destroys its source
}

// The sequence hands out its source's own bytes, in pieces of at most 4096, to its end: lengths
// around the piece size, odd ones, and an empty source.
TEST(Streams, SequenceHandsOutItsSourceWhole) {
    for (const uint32_t length : {0u, 1u, 4095u, 4096u, 4097u, 10001u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> data = zftest::noisy(length, 7);
        BaseStream* src = static_cast<BaseStream*>(OOcNew(InStreamPtr_Class(), data.data(), length, 0u));
        Stream_Reset(src);
        BaseStream* seq = static_cast<BaseStream*>(OOcNew(InStreamSequence_Class(), src));
        ASSERT_NE(seq, nullptr);
        Stream_Reset(seq);
        std::vector<uint8_t> got;
        for (int32_t n; (n = Stream_GetBuff(seq)) > 0;) {
            EXPECT_LE(n, 4096);
            EXPECT_GE(seq->ptr, data.data());
            EXPECT_LE(seq->end, data.data() + data.size()) << "the source's bytes, not a copy";
            got.insert(got.end(), seq->ptr, seq->end);
            // Marks the piece as consumed before the next refill. The bytes between ptr and end
            // are what GetBuff has just handed out.
            seq->ptr = seq->end;
        }
        EXPECT_EQ(got, data);
        // The refill that ended the loop returned 0 and set -1, so here the end arrives as an
        // empty refill and not with the last piece, as it does for a plain memory source.
        EXPECT_EQ(seq->status, -1);
        EXPECT_EQ(Stream_Offset(seq), length);
        EXPECT_EQ(Stream_GetBuff(seq), 0);
        EXPECT_EQ(seq->status, 1) << "a refill after the end";
        OOcDelete(seq);
    }
}

// Unlike a filter, the sequence destroys a persistent source too (a leak would fail the run).
TEST(Streams, SequenceDestroysEvenAPersistentSource) {
    std::vector<uint8_t> data(10, 1);
    BaseStream* src = Stream_MakePersistent(
        static_cast<BaseStream*>(OOcNew(InStreamPtr_Class(), data.data(), 10u, 0u)));
    BaseStream* seq = static_cast<BaseStream*>(OOcNew(InStreamSequence_Class(), src));
    ASSERT_NE(seq, nullptr);
    EXPECT_TRUE(Class_IsKindOf(seq->klass, &class_OOcObject));
    // src must not be deleted separately, or it would be destroyed twice.
    OOcDelete(seq);
}

}  // namespace

namespace {

// Returns a stream that is already reset and reads straight from the vector's storage. The caller
// must keep the vector alive and unresized while the stream is in use, and must delete the stream.
BaseStream* over(std::vector<uint8_t>& data) {
    BaseStream* s = static_cast<BaseStream*>(OOcNew(InStreamPtr_Class(), data.data(), static_cast<uint32_t>(data.size()), 0u));
    Stream_Reset(s);
    return s;
}

TEST(StreamOps, ShortMultiByteReads) {
    std::vector<uint8_t> two = {0x34, 0x12};
    BaseStream* s = over(two);
    // The bytes 34 12 fill the low half and the two missing ones count as zero, giving 0x1234.
    // Only status 1 tells this apart from a full read.
    EXPECT_EQ(InStream_GetLE32_safe(s), 0x1234u);
    EXPECT_EQ(s->status, 1);
    OOcDelete(s);
}

TEST(StreamOps, GetsZKeepsWhatFits) {
    struct Case {
        std::string text;
        bool fits;
        std::string kept;
    } cases[] = {{"abc", true, "abc"}, {"abcd", false, "abc"}, {"abcdefgh", false, "abc"}};
    for (const auto& c : cases) {
        std::vector<uint8_t> data(c.text.begin(), c.text.end());
        data.push_back(0);
        // A marker behind the terminator: reading it next proves that a text too long for the
        // buffer was still skipped to its end.
        data.push_back('z');
        BaseStream* s = over(data);
        char buffer[4];
        // Four bytes hold three characters and a terminator, so "abc" fits, while "abcd" is cut to
        // "abc" and reported by a null return.
        char* end = InStream_GetsZ(s, buffer, 4);
        EXPECT_EQ(end != nullptr, c.fits) << c.text;
        EXPECT_EQ(std::string(buffer), c.kept) << c.text;
        EXPECT_EQ(InStream_GetByte_safe(s), 'z') << "the whole text and its terminator are consumed";
        OOcDelete(s);
    }
}

TEST(StreamOps, TransferIntoAMemoryArea) {
    // 70000 bytes are more than two source pieces of 32768, so the transfer has to refill several
    // times.
    std::vector<uint8_t> in(70000, 3), out(70000, 0), small(100, 0);
    BaseStream* src = over(in);
    BaseStream* dst = static_cast<BaseStream*>(OOcNew(OutStreamPtr_Class(), out.data(), 70000u, 0u));
    Stream_Reset(dst);
    EXPECT_EQ(Stream_Transfer_In_Out(src, dst), 0);
    EXPECT_EQ(out, in);
    OOcDelete(dst);
    OOcDelete(src);
    src = over(in);
    dst = static_cast<BaseStream*>(OOcNew(OutStreamPtr_Class(), small.data(), 100u, 0u));
    Stream_Reset(dst);
    EXPECT_EQ(Stream_Transfer_In_Out(src, dst), 7) << "the output runs out of space";
    OOcDelete(dst);
    OOcDelete(src);
}

}  // namespace
