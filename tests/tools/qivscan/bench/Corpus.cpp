/*
 * Builds the benchmark's files and converts the test pattern to and from hex. Both corpus makers
 * draw content from one seeded generator, plant the test string at the start of chosen pieces, and
 * pass each finished file to a shared helper that writes it and records it in the corpus. For
 * archives the pieces become members, packed by a small ZIP writer that stores them uncompressed.
 * The order of draws fixes the bytes, so an added or moved draw changes everything after it for
 * the same seed.
 */
#include "Corpus.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include <zlib.h>

namespace hx::scanbench {

namespace {

// Random bytes of sizes spread evenly on a log scale between two bounds; the same seed gives the
// same sequence.
class RandomContent {
public:
    // The uniform draw is made between the logarithms of the bounds, so each doubling of size is
    // equally likely: 1024 to 1048576 spans ten doublings, each with about a tenth of the files.
    // minSize must be above zero for its logarithm to be finite.
    RandomContent(std::uint64_t seed, std::uint32_t minSize, std::uint32_t maxSize)
        : m_random(seed)
        , m_scale(std::log(static_cast<double>(minSize)), std::log(static_cast<double>(maxSize)))
    {
    }

    std::string next()
    {
        const auto size = static_cast<std::size_t>(std::exp(m_scale(m_random)));
        // Rounds up to whole 64-bit words: 13 bytes need (13 + 7) / 8 = 2 words, and the last 3
        // bytes are left out of the returned string.
        m_words.resize((size + 7) / 8);
        for (auto& word : m_words)
            word = m_random();
        return std::string(reinterpret_cast<const char*>(m_words.data()), size);
    }

private:
    std::mt19937_64 m_random;
    std::uniform_real_distribution<double> m_scale;
    std::vector<std::uint64_t> m_words;
};

void addFile(Corpus& corpus, const std::string& path, const std::string& bytes, bool carries)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    corpus.files.push_back(path);
    if (carries)
        corpus.carriers.insert(path);
    // For an archive this counts the whole ZIP, headers included.
    corpus.bytes += bytes.size();
}

} // namespace

Corpus makeCorpus(const std::string& folder, std::uint64_t seed, unsigned count, unsigned carrying,
                  std::uint32_t minSize, std::uint32_t maxSize, const std::string& testString)
{
    RandomContent content(seed, minSize, maxSize);
    Corpus corpus;
    const unsigned every = carrying > 0 ? count / carrying : count + 1;
    for (unsigned i = 0; i < count; ++i) {
        std::string bytes = content.next();
        // Picks the middle of each stride: 100 files with 10 carrying give a stride of 10 and
        // files 5, 15 and so on to 95. With 25 files the stride is 2 and twelve indexes match, so
        // the size check stops after the tenth, file 19.
        const bool carries = carrying > 0 && i % every == every / 2 && corpus.carriers.size() < carrying;
        // Overwrites rather than inserts, so a file at least as long as the test string keeps its
        // drawn size.
        if (carries)
            bytes.replace(0, testString.size(), testString);
        char name[32];
        std::snprintf(name, sizeof name, "/f%04u.bin", i);
        addFile(corpus, folder + name, bytes, carries);
    }
    return corpus;
}

namespace {

// Appends the low bytes of value, least significant first as ZIP requires: 20 in 2 bytes becomes
// 0x14 0x00.
void put(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// One stored archive: local headers with their data, the central directory, the end record.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string out;
    std::string directory;
    for (const auto& [name, data] : members) {
        const auto crc = static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const auto size = static_cast<std::uint32_t>(data.size());
        // Taken before the local header is appended, because the central directory must point at
        // that header's first byte. After a first member with an 11-character name and 1000 bytes
        // of data, the second offset is 30 + 11 + 1000 = 1041.
        const auto offset = static_cast<std::uint32_t>(out.size());
        put(out, 0x04034B50, 4);
        put(out, 20, 2);
        put(out, 0, 2); // flags
        put(out, 0, 2); // stored
        put(out, 0, 4); // time and date
        put(out, crc, 4);
        // The compressed and uncompressed sizes are equal because the data is stored.
        put(out, size, 4);
        put(out, size, 4);
        put(out, static_cast<std::uint32_t>(name.size()), 2);
        put(out, 0, 2);
        out += name;
        out += data;
        put(directory, 0x02014B50, 4);
        put(directory, 20, 2);
        put(directory, 20, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 4);
        put(directory, crc, 4);
        put(directory, size, 4);
        put(directory, size, 4);
        put(directory, static_cast<std::uint32_t>(name.size()), 2);
        put(directory, 0, 2); // extra
        put(directory, 0, 2); // comment
        put(directory, 0, 2); // disk
        put(directory, 0, 2); // internal attributes
        put(directory, 0, 4); // external attributes
        put(directory, offset, 4);
        directory += name;
    }
    // Must be read before the directory is appended, since the end record gives the directory's
    // start.
    const auto at = static_cast<std::uint32_t>(out.size());
    out += directory;
    put(out, 0x06054B50, 4);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, static_cast<std::uint32_t>(members.size()), 2);
    put(out, static_cast<std::uint32_t>(members.size()), 2);
    put(out, static_cast<std::uint32_t>(directory.size()), 4);
    put(out, at, 4);
    put(out, 0, 2);
    return out;
}

} // namespace

Corpus makeZipCorpus(const std::string& folder, std::uint64_t seed, unsigned count, unsigned members,
                     unsigned carrying, std::uint32_t minSize, std::uint32_t maxSize, const std::string& testString)
{
    RandomContent content(seed, minSize, maxSize);
    Corpus corpus;
    const unsigned every = carrying > 0 ? count / carrying : count + 1;
    for (unsigned i = 0; i < count; ++i) {
        const bool carries = carrying > 0 && i % every == every / 2 && corpus.carriers.size() < carrying;
        std::vector<std::pair<std::string, std::string>> entries;
        for (unsigned m = 0; m < members; ++m) {
            std::string bytes = content.next();
            // One middle member carries the string, index 5 of ten, so a scan has to walk past
            // others to reach it.
            if (carries && m == members / 2)
                bytes.replace(0, testString.size(), testString);
            char name[32];
            std::snprintf(name, sizeof name, "dir/m%02u.bin", m);
            entries.emplace_back(name, std::move(bytes));
        }
        char name[32];
        std::snprintf(name, sizeof name, "/z%04u.zip", i);
        addFile(corpus, folder + name, storedZip(entries), carries);
    }
    return corpus;
}

std::string testStringFrom(const std::string& defaultSigs)
{
    std::ifstream in(defaultSigs);
    std::string field;
    // Each read replaces the last, so after six fields the hex pattern is left. An unreadable file
    // leaves the field empty, and the result too.
    for (int i = 0; i < 6 && in >> field; ++i) {
    }
    std::string bytes;
    for (std::size_t i = 0; i + 1 < field.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(field.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The unsigned type keeps bytes from 0x80 up from becoming negative indexes: 0xA7 gives digits
    // 10 and 7, "a7".
    for (const unsigned char c : bytes) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 15]);
    }
    return text;
}

} // namespace hx::scanbench
