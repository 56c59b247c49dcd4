// The names table after a set's entries: a set without one loads as before, a whole one gives
// its names, and a damaged one makes the whole set malformed, so that an update bringing it is
// refused and the set in force stays.
#include <gtest/gtest.h>

extern "C" {
#include "sigset.h"
}

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<u8>;
using Names = std::vector<std::pair<u32, std::string>>;

void putWord(Bytes& out, u32 value)
{
    // Least significant byte first: 0x01020304 goes out as 04 03 02 01, whatever the host's byte
    // order.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<u8>(value >> shift));
}

void putPadded(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    // The whole buffer is rounded up, not the text alone. The two agree because each caller has a
    // multiple of 4 in `out` before the text: "ABC" gets one zero, "second" two.
    out.resize((out.size() + 3) & ~std::size_t {3}, 0);
}

// Two patterns, identifiers 1 and 7.
Bytes entries()
{
    Bytes out {'H', 'X', 'S', 'G'};
    putWord(out, 1);
    putWord(out, 2);
    for (const auto& [id, pattern] : Names {{1, "ABC"}, {7, "second"}}) {
        // The order sigset_read takes them in: identifier, class, type, action, offset, length.
        // Both patterns lie at offset 0, and the finished set is 12 + 24 + 4 + 24 + 8 = 72 bytes.
        for (u32 field : {id, 100u, 101u, 1u, 0u, static_cast<u32>(pattern.size())})
            putWord(out, field);
        putPadded(out, pattern);
    }
    return out;
}

// A table as the packager writes it, with `count` announced.
Bytes table(const Names& names, u32 count)
{
    Bytes out {'H', 'X', 'N', 'M'};
    // The count is written as given, not taken from `names`, so that a test can announce more
    // names than follow.
    putWord(out, count);
    for (const auto& [id, name] : names) {
        putWord(out, id);
        putWord(out, static_cast<u32>(name.size()));
        putPadded(out, name);
    }
    return out;
}

Bytes join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only for a set that sigset_measure accepts, since the walk itself checks no bounds.
Names namesOf(const Bytes& set)
{
    Names names;
    SIGSET_NAME name {};
    for (int more = sigset_first_name(set.data(), static_cast<u32>(set.size()), &name); more != 0;
         more = sigset_next_name(set.data(), &name))
        names.emplace_back(name.identifier, std::string(reinterpret_cast<const char*>(name.text), name.length));
    return names;
}

TEST(SignatureSetNames, AWholeTableGivesItsNamesAndNoTableNone)
{
    // The second name has exactly SIGSET_NAME_MAX characters, the longest that passes; 65 is among
    // the damaged rows below.
    const Names two = {{1, "Anti-virus test file (not a virus)"}, {7, std::string(64, 'N')}};
    struct Row {
        const char* what;
        Bytes set;
        Names names;
    };
    const Row rows[] = {
        {"no table", entries(), {}},
        {"an empty table", join(entries(), table({}, 0)), {}},
        {"two names", join(entries(), table(two, 2)), two},
        {"a name for an identifier no pattern has", join(entries(), table({{9, "x"}}, 1)), {{9, "x"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        u32 count = 0;
        u32 bytes = 0;
        ASSERT_EQ(sigset_measure(row.set.data(), static_cast<u32>(row.set.size()), &count, &bytes), KIT_OK);
        EXPECT_EQ(count, 2u);
        // The lengths without padding, 3 for "ABC" and 6 for "second"; the names add nothing.
        EXPECT_EQ(bytes, 9u);
        EXPECT_EQ(namesOf(row.set), row.names);
        // The patterns read as they did before the table.
        std::vector<PATTERN> patterns(count);
        // Reading the second pattern right depends on stepping over the padded four bytes of
        // "ABC", not its three.
        sigset_read(row.set.data(), patterns.data());
        EXPECT_EQ(patterns[1].identifier, 7u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(patterns[1].bytes), patterns[1].length), "second");
    }
}

TEST(SignatureSetNames, ADamagedTableMakesTheSetMalformed)
{
    const Bytes good = join(entries(), table({{1, "one"}, {7, "seven"}}, 2));
    Bytes cut = good;
    // "seven" is padded to eight bytes, so this drops only a zero after the text. The name is
    // still whole, and the table fails because its padding must be there too.
    cut.pop_back();
    struct Row {
        const char* what;
        Bytes set;
    };
    // Each row is meant to fail for one reason. The junk is eight bytes long, enough for a table's
    // header, so that its tag decides; the lone tag is four bytes and fails on size. The announced
    // second name finds no bytes left where its identifier should be.
    const Row rows[] = {
        {"bytes after the entries that are no table", join(entries(), Bytes {'J', 'U', 'N', 'K', 0, 0, 0, 0})},
        {"a tag without its count", join(entries(), Bytes {'H', 'X', 'N', 'M'})},
        {"more names announced than there are", join(entries(), table({{1, "one"}}, 2))},
        {"a name cut short", cut},
        {"bytes after the table", join(good, Bytes {0, 0, 0, 0})},
        {"an empty name", join(entries(), table({{1, ""}}, 1))},
        {"a name longer than 64", join(entries(), table({{1, std::string(65, 'N')}}, 1))},
        {"an identifier named twice", join(entries(), table({{1, "one"}, {1, "again"}}, 2))},
        {"identifiers out of order", join(entries(), table({{7, "seven"}, {1, "one"}}, 2))},
        {"a control character", join(entries(), table({{1, "line\nbreak"}}, 1))},
        {"a byte above ASCII", join(entries(), table({{1, "caf\xC3\xA9"}}, 1))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        u32 count = 0;
        u32 bytes = 0;
        // The entries are good in every row, so the refusal comes from what follows them: a bad
        // table costs the whole set, not just its names.
        EXPECT_EQ(sigset_measure(row.set.data(), static_cast<u32>(row.set.size()), &count, &bytes), KIT_E_BAD_FORMAT);
    }
}

} // namespace
