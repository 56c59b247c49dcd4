// The scan benchmark's corpus: files of random bytes from a fixed seed, a few of them starting
// with the test string, in a folder of the benchmark.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace hx::scanbench {

struct Corpus {
    std::vector<std::string> files;
    std::set<std::string> carriers; // the files that start with the test string
    std::uint64_t bytes = 0;
};

// count files from minSize to maxSize bytes, spread evenly on a log scale, so small files
// dominate the count and large ones the bytes; `carrying` of them (evenly spaced) start with
// `testString`. The same seed gives the same corpus.
Corpus makeCorpus(const std::string& folder, std::uint64_t seed, unsigned count, unsigned carrying,
                  std::uint32_t minSize, std::uint32_t maxSize, const std::string& testString);

// The archive rows' archives: ten members each, none over 64 KiB.
constexpr unsigned kZipMembers = 10;
constexpr std::uint32_t kZipMaxMemberSize = 64 * 1024;

// count ZIP archives of `members` stored members each, the members' sizes from minSize to
// maxSize as above; in `carrying` archives (evenly spaced) one member starts with `testString`.
// Stored, so that both sides read the members' bytes as they are and the figures compare the
// walk of an archive, not two inflaters.
Corpus makeZipCorpus(const std::string& folder, std::uint64_t seed, unsigned count, unsigned members,
                     unsigned carrying, std::uint32_t minSize, std::uint32_t maxSize, const std::string& testString);

// The pattern of the default signature set's one entry ("<id> <class> <type> <action>
// <offset> <hex>"), as bytes; empty when the file cannot be read.
std::string testStringFrom(const std::string& defaultSigs);
std::string hexOf(const std::string& bytes);

} // namespace hx::scanbench
