/*
 * Checks Md5Digest against a table of known digests, with each input given whole from eight start
 * offsets and then in pieces of five sizes. Both tests walk the same table, so a new row is tried
 * in all these ways.
 */
#include "Md5Digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tivor::Util::Md5Digest;

// The digests listed for pattern inputs hold only for this byte sequence, so a change here means
// new digests.
std::string pattern(size_t n)
{
    std::string data;
    for (size_t i = 0; i < n; ++i)
        data.push_back(static_cast<char>((i * 7 + 1) & 0xFF));
    return data;
}

struct Vector {
    std::string data;
    const char* digest;
};

// RFC 1321's suite and lengths on either side of the 64-byte block and of a page.
const std::vector<Vector>& vectors()
{
    static const std::vector<Vector> table = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {pattern(127), "84c7b17567b70836d3b39cd28d4631b8"},
        {pattern(4097), "16ccb4b15686e8d1175d394058500e21"},
        {pattern(65537), "774c0cdd66a561f2b6181b6bb330d212"},
        {pattern(1000003), "3b41fc0e27823c6117a4c39b4473fd1f"},
    };
    return table;
}

TEST(Md5Digest, KnownVectorsFromEveryStartAlignment)
{
    for (const Vector& v : vectors()) {
        for (size_t offset = 0; offset < 8; ++offset) {
            // The spare byte keeps the buffer from being empty when both the offset and the data
            // length are 0.
            std::vector<char> buffer(offset + v.data.size() + 1);
            v.data.copy(buffer.data() + offset, v.data.size());
            // A new object for each round, since hex ends the digest.
            Md5Digest digest;
            digest.update(buffer.data() + offset, v.data.size());
            EXPECT_EQ(digest.hex(), v.digest) << "length " << v.data.size() << " offset " << offset;
        }
    }
}

TEST(Md5Digest, PiecesOfOddSizesGiveTheDigestOfTheWhole)
{
    for (const Vector& v : vectors()) {
        // Sizes that don't divide the 64-byte block, so pieces keep straddling block edges: 127
        // bytes in pieces of 63 go in as 63, 63 and 1. For the empty input the loop doesn't run,
        // and hex is called without any update.
        for (size_t piece : {size_t(1), size_t(13), size_t(63), size_t(65), size_t(4099)}) {
            Md5Digest digest;
            for (size_t at = 0; at < v.data.size(); at += piece)
                digest.update(v.data.data() + at, std::min(piece, v.data.size() - at));
            EXPECT_EQ(digest.hex(), v.digest) << "length " << v.data.size() << " piece " << piece;
        }
    }
}

} // namespace
