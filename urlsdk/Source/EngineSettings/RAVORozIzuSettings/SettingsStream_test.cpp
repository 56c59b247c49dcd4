/*
 * Checks the stream form of CSettings against byte strings built by hand and against its own
 * output. The tests fill a CProtocolStream, let Read consume it, and compare either the fields or
 * the bytes that Write gives back. They also pin down what remains after a second Read, an empty
 * token list or a stream that breaks off.
 */
#include "ResolverString.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <string>

using namespace RAVOSDK;

namespace {

// Takes the whole content out, so the stream is empty afterwards.
std::string drain(CProtocolStream& stream)
{
    std::string out(stream.GetLength(), '\0');
    stream.Read(out.data(), out.size());
    return out;
}

// Blocks 1-4: empty lists; subject-body: 256 raw bytes, one byte, no items;
// approximate subject: empty; URL: empty list and its value; no tokens.
std::string minimalBlock()
{
    // Four 16-bit counts of zero. Zero bytes are added through the counted constructor because a
    // plain literal would end at the first one.
    std::string block(8, '\0');
    for (int i = 0; i < 256; ++i)
        block += static_cast<char>(i);
    block += '\x05';
    // The item count of the subject-body block, then the counts of the next two lists.
    block += std::string(2 + 2 + 2, '\0');
    block += "\x12\x34";
    block += std::string(2, '\0');
    return block;
}

void put(CProtocolStream& stream, const std::string& data)
{
    stream.Write(data.data(), data.size());
}

} // namespace

TEST(SettingsStream, MinimalBlockRoundTripsByteForByte)
{
    std::string block = minimalBlock();
    // 8 + 256 + 1 + 6 + 2 + 2 bytes.
    ASSERT_EQ(block.size(), 275u);
    CProtocolStream in;
    put(in, block);
    CObject<CSettings> settings;
    settings.Read(in);
    // Shows that Read takes exactly the block and leaves nothing behind.
    EXPECT_EQ(in.GetLength(), 0u);
    // The bytes 12 34 arrive as 0x1234, so the high byte comes first.
    EXPECT_EQ(settings.m_nUrlBlockValue, 0x1234);
    CProtocolStream out;
    settings.Write(out);
    EXPECT_EQ(drain(out), block);
}

TEST(SettingsStream, FullBlockRoundTrips)
{
    CObject<CSettings> source;
    // The second entry has no strings, which must survive as an empty list.
    source.m_subject = {{1, {"a", "b"}}, {3, {}}};
    source.m_domain = {{2, {"example"}}};
    source.m_subjectBody.flag = 9;
    source.m_subjectBody.items = {{"item", {1, 2, 3}, {7, 8}, 4}};
    source.m_url = {{1, {"u"}}};
    source.m_nUrlBlockValue = 3;
    source.BuildSystemTokens({L"Alpha", L"beta"});
    CProtocolStream first;
    source.Write(first);
    std::string bytes = drain(first);

    CObject<CSettings> copy;
    CProtocolStream in;
    put(in, bytes);
    copy.Read(in);
    CProtocolStream second;
    copy.Write(second);
    // Comparing bytes covers each group at once, since Write puts them all out.
    EXPECT_EQ(drain(second), bytes);
    ASSERT_EQ(copy.m_subjectBody.items.size(), 1u);
    EXPECT_EQ(copy.m_subjectBody.items[0].positions, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(copy.m_systemTokens.size(), 2u);
}

TEST(SettingsStream, SystemTokens)
{
    CObject<CSettings> settings;
    settings.BuildSystemTokens({L"AB", L"abc", L"Abd"});
    EXPECT_EQ(settings.m_nSystemTokenKeyLength, 2u);
    // Three spellings share one folded key.
    EXPECT_EQ(settings.m_systemTokens.count(L"ab"), 3u);

    settings.BuildSystemTokens({});
    EXPECT_EQ(settings.m_nSystemTokenKeyLength, 0xFFFFFFFFu);
    // The empty list resets the length but not the map.
    EXPECT_EQ(settings.m_systemTokens.size(), 3u);

    settings.BuildSystemTokens({L""});
    EXPECT_EQ(settings.m_nSystemTokenKeyLength, 1u);
}

TEST(SettingsStream, ReadingTwiceDoublesTheTokens)
{
    CObject<CSettings> source;
    source.BuildSystemTokens({L"tok"});
    CProtocolStream out;
    source.Write(out);
    std::string bytes = drain(out);

    CObject<CSettings> settings;
    CProtocolStream twice;
    // Two blocks in a row in one stream; each Read must stop at the end of its own.
    put(twice, bytes + bytes);
    settings.Read(twice);
    settings.Read(twice);
    CProtocolStream written;
    settings.Write(written);
    std::string result = drain(written);
    // The count, then each copy as an encoded string "tok".
    std::string tail = result.substr(result.size() - 2 - 2 * 6);
    // The encoded token takes six bytes, so two copies and the count make the last 14.
    EXPECT_EQ(tail.substr(0, 2), std::string("\0\2", 2));
}

TEST(SettingsStream, Failures)
{
    // An unknown entry type in the first list.
    CObject<CSettings> settings;
    CProtocolStream badType;
    // One entry, of type 4, where 1 to 3 are known. No strings follow, as the type check fails
    // first.
    put(badType, std::string("\0\1\4", 3));
    try {
        settings.Read(badType);
        ADD_FAILURE();
    } catch (const reqio_exception& e) {
        EXPECT_EQ(e.m_nCode, -1);
        EXPECT_EQ(e.m_sMessage, "Failed to allocate interpolation, nID=0");
    }

    // Groups read before the failure keep what they read.
    std::string block = minimalBlock();
    // Raises the first list's count to 1; the six bytes inserted next are its entry, one string
    // that must come back as "a".
    block[1] = 1;
    block.insert(2, std::string("\1\0\1\0\1\xC2", 6));
    CProtocolStream truncated;
    // The four lists now take 14 bytes, so 20 leave only six of the 256 raw bytes and the read
    // fails in the subject-body block.
    put(truncated, block.substr(0, 20));
    CObject<CSettings> partial;
    try {
        partial.Read(truncated);
        ADD_FAILURE();
    } catch (const reqio_exception& e) {
        EXPECT_EQ(e.m_nCode, 1026);
    }
    ASSERT_EQ(partial.m_subject.size(), 1u);
    EXPECT_EQ(partial.m_subject[0].strings, std::vector<std::string>{"a"});

    CProtocolStream noTokens;
    // One byte short: the token count itself is cut in half.
    put(noTokens, minimalBlock().substr(0, 274));
    try {
        CObject<CSettings>().Read(noTokens);
        ADD_FAILURE();
    } catch (const reqio_exception& e) {
        EXPECT_EQ(e.m_nCode, 1026);
        EXPECT_EQ(e.m_sMessage, "Internal I/O error occured");
    }
}
