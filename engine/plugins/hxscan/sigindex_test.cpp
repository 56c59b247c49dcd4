// The pattern index against the plain reading of a set: the first pattern, in the set's order,
// whose bytes the element has at the pattern's offset.
#include <gtest/gtest.h>

extern "C" {
#include "sigindex.h"
}

#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Set {
    std::vector<std::vector<u8>> bytes;
    std::vector<PATTERN> patterns;

    void add(u32 offset, std::vector<u8> b)
    {
        bytes.push_back(std::move(b));
        patterns.push_back({static_cast<u32>(patterns.size() + 1), 1, 1, 1, offset,
                            static_cast<u32>(bytes.back().size()), nullptr});
    }
    // Pointers are taken once every pattern is in: the vectors no longer move.
    void seal()
    {
        for (std::size_t i = 0; i < patterns.size(); ++i)
            patterns[i].bytes = bytes[i].data();
    }
};

const PATTERN* reference(const Set& set, const std::vector<u8>& data)
{
    for (const PATTERN& p : set.patterns)
        if (p.offset + p.length <= data.size()
            && std::equal(p.bytes, p.bytes + p.length, data.begin() + p.offset))
            return &p;
    return nullptr;
}

struct IndexFree {
    void operator()(SIG_INDEX* index) const { sigindex_free(index); }
};
using Index = std::unique_ptr<SIG_INDEX, IndexFree>;

Index build(Set& set)
{
    set.seal();
    return Index(sigindex_build(set.patterns.data(), static_cast<u32>(set.patterns.size())));
}

const PATTERN* indexed(const Index& index, const std::vector<u8>& data)
{
    return sigindex_first_match(index.get(), data.data(), static_cast<u32>(data.size()));
}

std::vector<u8> randomBytes(std::mt19937& random, std::size_t n, unsigned alphabet)
{
    std::vector<u8> out(n);
    for (u8& b : out)
        b = static_cast<u8>('a' + random() % alphabet);
    return out;
}

struct Shape {
    const char* what;
    unsigned patterns;
    u32 shortest;
    u32 longest;
    u32 reach;       // offsets lie below it
    unsigned alphabet; // a small alphabet makes near misses and chance matches common
};

// Each shape holds patterns that overlap, patterns that are prefixes or extensions of others at
// the same offset, and elements cut anywhere: inside a pattern, just at its end, past the reach.
const Shape kShapes[] = {
    {"one-byte patterns", 40, 1, 1, 64, 3},
    {"short and long mixed", 200, 1, 70, 300, 2},
    {"every tier", 300, 1, 4096, 8192, 2},
    {"many at low offsets", 3000, 8, 16, 64, 2},
    {"long patterns near the end of the reach", 30, 3000, 9000, 65536, 2},
    {"a large set", 20000, 4, 24, 65536, 4},
};

void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << shape.what;
}

class SigIndexShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(SigIndexShapes, AgreesWithEveryPatternComparedInTurn)
{
    const Shape& shape = GetParam();
    std::mt19937 random(20261219u + shape.patterns);
    Set set;
    while (set.patterns.size() < shape.patterns) {
        const u32 length = shape.shortest + random() % (shape.longest - shape.shortest + 1);
        const u32 offset = random() % (shape.reach > length ? shape.reach - length + 1 : 1);
        std::vector<u8> bytes = randomBytes(random, length, shape.alphabet);
        if (!set.patterns.empty() && random() % 4 == 0) {
            // A prefix or an extension of an earlier pattern at its offset.
            const std::size_t other = random() % set.patterns.size();
            bytes = set.bytes[other];
            if (bytes.size() > 1 && random() % 2 == 0)
                bytes.resize(1 + random() % (bytes.size() - 1));
            else
                bytes.push_back(static_cast<u8>('a' + random() % shape.alphabet));
            set.add(set.patterns[other].offset, bytes);
            continue;
        }
        set.add(offset, bytes);
    }
    const Index index = build(set);
    ASSERT_NE(index, nullptr);
    unsigned matched = 0;
    for (int round = 0; round < 400; ++round) {
        const u32 size = shape.reach + shape.longest;
        std::vector<u8> data = randomBytes(random, size, shape.alphabet);
        // Plant a few patterns, later ones over earlier ones.
        for (int planted = random() % 4; planted > 0; --planted) {
            const PATTERN& p = set.patterns[random() % set.patterns.size()];
            std::copy(p.bytes, p.bytes + p.length, data.begin() + p.offset);
        }
        // Cut the element: anywhere, or at a planted pattern's end, or one byte short of it.
        const PATTERN& cut = set.patterns[random() % set.patterns.size()];
        switch (random() % 4) {
        case 0: data.resize(random() % (size + 1)); break;
        case 1: data.resize(cut.offset + cut.length); break;
        case 2: data.resize(cut.offset + cut.length - 1); break;
        default: break;
        }
        const PATTERN* expected = reference(set, data);
        matched += expected != nullptr;
        ASSERT_EQ(indexed(index, data), expected) << shape.what << ", round " << round << ", " << data.size()
                                                  << " bytes";
    }
    // Planted patterns and a small alphabet make matches common, not a rare event.
    EXPECT_GT(matched, 40u) << shape.what;
}

INSTANTIATE_TEST_SUITE_P(Shapes, SigIndexShapes, ::testing::ValuesIn(kShapes),
    [](const ::testing::TestParamInfo<Shape>& param) { return "shape" + std::to_string(param.index); });

TEST(SigIndex, EarlierPatternWinsOverALaterOneAtALowerOffset)
{
    Set set;
    set.add(10, {'x', 'y'});
    set.add(0, {'a', 'b', 'c', 'd'});
    const Index index = build(set);
    std::vector<u8> data = {'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 'x', 'y'};
    EXPECT_EQ(indexed(index, data), &set.patterns[0]);
    data[11] = 'z';
    EXPECT_EQ(indexed(index, data), &set.patterns[1]);
}

TEST(SigIndex, PatternEndingAtTheLastPossibleByteIsFound)
{
    Set set;
    std::vector<u8> bytes(300, 'q');
    set.add(SIGSET_REACH - 300, bytes);
    set.add(SIGSET_REACH - 1, {'e'});
    const Index index = build(set);
    std::vector<u8> data(SIGSET_REACH, 'p');
    data.back() = 'e';
    EXPECT_EQ(indexed(index, data), &set.patterns[1]);
    std::fill(data.end() - 300, data.end(), 'q');
    EXPECT_EQ(indexed(index, data), &set.patterns[0]);
    data.pop_back();
    EXPECT_EQ(indexed(index, data), nullptr);
}

// A pattern whose sampled byte is its last one is checked by the byte before it, one sampled
// where it begins by the byte after it; an element that has only the sampled byte is no match,
// one that ends with the pattern is.
TEST(SigIndex, ThePatternsNeighbourOfTheSampledByteDecides)
{
    struct Row {
        const char* what;
        u32 offset;
        u32 length;
        u32 changed;  // the byte of the pattern changed in the element, or the length for none
        bool found;
    };
    const Row rows[] = {
        {"sampled at its last byte", 17, 16, 16, true},
        {"sampled at its last byte, the one before differs", 17, 16, 14, false},
        {"sampled at its first byte", 32, 16, 16, true},
        {"sampled at its first byte, the one after differs", 32, 16, 1, false},
        {"two bytes sampled at the second", 1, 2, 2, true},
        {"two bytes, the first differs", 1, 2, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Set set;
        std::vector<u8> bytes(row.length);
        for (u32 i = 0; i < row.length; ++i)
            bytes[i] = static_cast<u8>('a' + i);
        set.add(row.offset, bytes);
        const Index index = build(set);
        std::vector<u8> data(row.offset, 'z');
        data.insert(data.end(), bytes.begin(), bytes.end());
        if (row.changed < row.length)
            data[row.offset + row.changed] = 'Z';
        EXPECT_EQ(indexed(index, data) != nullptr, row.found);
    }
}

TEST(SigIndex, EmptySetAndEmptyElementMatchNothing)
{
    Set none;
    const Index empty = build(none);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(indexed(empty, {'a'}), nullptr);
    Set one;
    one.add(0, {'a'});
    const Index index = build(one);
    EXPECT_EQ(indexed(index, {}), nullptr);
    EXPECT_EQ(indexed(index, {'a'}), &one.patterns[0]);
}

// What a set of the size the benchmarks use costs, so that a change that makes it grow is seen.
TEST(SigIndex, IndexOfALargeSetStaysSmall)
{
    std::mt19937 random(7);
    Set set;
    for (int i = 0; i < 100000; ++i) {
        const u32 length = 8 + random() % 9;
        set.add(random() % (SIGSET_REACH - length + 1), randomBytes(random, length, 200));
    }
    const Index index = build(set);
    ASSERT_NE(index, nullptr);
    EXPECT_LT(sigindex_bytes(index.get()), 4u * 1024 * 1024);
}

} // namespace
