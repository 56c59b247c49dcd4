#include "Corpus.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace hx::scanbench {

Corpus makeCorpus(const std::string& folder, std::uint64_t seed, unsigned count, unsigned carrying,
                  std::uint32_t minSize, std::uint32_t maxSize, const std::string& testString)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> scale(std::log(static_cast<double>(minSize)),
                                                 std::log(static_cast<double>(maxSize)));
    Corpus corpus;
    const unsigned every = carrying > 0 ? count / carrying : count + 1;
    std::vector<std::uint64_t> words;
    for (unsigned i = 0; i < count; ++i) {
        const auto size = static_cast<std::size_t>(std::exp(scale(random)));
        words.resize((size + 7) / 8);
        for (auto& word : words)
            word = random();
        std::string bytes(reinterpret_cast<const char*>(words.data()), size);
        const bool carries = carrying > 0 && i % every == every / 2 && corpus.carriers.size() < carrying;
        if (carries)
            bytes.replace(0, testString.size(), testString);
        char name[32];
        std::snprintf(name, sizeof name, "/f%04u.bin", i);
        const std::string path = folder + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        corpus.files.push_back(path);
        if (carries)
            corpus.carriers.insert(path);
        corpus.bytes += size;
    }
    return corpus;
}

std::string testStringFrom(const std::string& defaultSigs)
{
    std::ifstream in(defaultSigs);
    std::string field;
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
    for (const unsigned char c : bytes) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 15]);
    }
    return text;
}

} // namespace hx::scanbench
