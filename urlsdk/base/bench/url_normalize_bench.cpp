// URL normalisation throughput over a fixed, seeded corpus of 4,096 URLs, beside
// libcurl's URL API parsing and rebuilding the same list with one handle.
// Prints the corpus size and a checksum of every normalised output (or
// failure text) first, so that runs can be checked to measure the same work.

#include "drx/Encoding.h"
#include "drx/UrlParser.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The benchmark names at the end carry this number as text, so change them together.
constexpr size_t kCorpusSize = 4096;

// Both bounds are inclusive, hence size() - 1; options must not be empty, or that would wrap
// round.
std::string pick(std::mt19937& rng, const std::vector<std::string>& options)
{
    return options[std::uniform_int_distribution<size_t>(0, options.size() - 1)(rng)];
}

// Gives 0 to below - 1, so below must be at least 1; roll(rng, 100) < 5 holds about five times in
// a hundred.
int roll(std::mt19937& rng, int below)
{
    return std::uniform_int_distribution<int>(0, below - 1)(rng);
}

// Both lengths are inclusive, and a minLength of 0 can give an empty word. sizeof letters counts
// the closing zero byte, so the - 1 keeps it out of the words.
std::string word(std::mt19937& rng, int minLength, int maxLength)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    int length = minLength + roll(rng, maxLength - minLength + 1);
    std::string w;
    for (int i = 0; i < length; ++i)
        w += letters[roll(rng, sizeof letters - 1)];
    return w;
}

// Each level encodes every character of the previous output, percent signs included, and so
// triples the length: a becomes %61, then %25%36%31.
std::string percentEncode(const std::string& text, int levels)
{
    std::string out = text;
    for (int level = 0; level < levels; ++level) {
        std::string next;
        for (char c : out) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            next += hex;
        }
        out = next;
    }
    return out;
}

// Rolls 0 to 4 each give a special form and 5 to 9 the default, so about half of the hosts are
// ordinary www names.
std::string host(std::mt19937& rng)
{
    switch (roll(rng, 10)) {
    case 0:
        return std::to_string(roll(rng, 223) + 1) + "." + std::to_string(roll(rng, 256)) + "." +
               std::to_string(roll(rng, 256)) + "." + std::to_string(roll(rng, 256));
    case 1:
        // An IPv4 address as one 32-bit number, the way 3232235777 stands for 192.168.1.1.
        return std::to_string(static_cast<uint32_t>(rng()));
    case 2: {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%x.0x%x.0.%d", roll(rng, 256), roll(rng, 256), roll(rng, 256));
        return hex;
    }
    case 3: {
        char v6[64];
        std::snprintf(v6, sizeof v6, "[2001:db8:%x::%x]", roll(rng, 65536), roll(rng, 65536));
        return v6;
    }
    case 4:
        return "WWW." + word(rng, 3, 12) + ".EXAMPLE";
    default:
        return "www." + word(rng, 3, 12) + "." + pick(rng, {"com", "org", "net", "co.uk", "example"});
    }
}

// About one path in twenty is long, 1000 to 3000 characters: segments are added until the length
// is reached, and the excess is cut off. The others have 0 to 5 segments, and 7 rolls in 12 give a
// special form.
std::string path(std::mt19937& rng)
{
    if (roll(rng, 100) < 5) {
        int length = 1000 + roll(rng, 2001);
        std::string longPath;
        while (static_cast<int>(longPath.size()) < length) {
            longPath += "/";
            longPath += word(rng, 4, 20);
        }
        return longPath.substr(0, static_cast<size_t>(length));
    }
    std::string p;
    int segments = roll(rng, 6);
    for (int i = 0; i < segments; ++i) {
        switch (roll(rng, 12)) {
        case 0:
            p += "/.";
            break;
        case 1:
            p += "/..";
            break;
        case 2:
            p += "//";
            p += word(rng, 1, 8);
            break;
        case 3:
            p += "\\";
            p += word(rng, 1, 8);
            break;
        case 4:
            p += "/";
            p += percentEncode(word(rng, 1, 4), 1);
            break;
        case 5:
            p += "/";
            // Encoded twice, so a single round of decoding still leaves percent signs.
            p += percentEncode(word(rng, 1, 3), 2);
            break;
        case 6:
            p += "/index.php";
            break;
        default:
            p += "/";
            p += word(rng, 1, 10);
        }
    }
    if (roll(rng, 4) == 0)
        p += "/";
    return p;
}

// Makes 1 to 8 parameters. About one in five repeats the one before it, so runs of equal
// parameters can occur; the first has nothing to repeat.
std::string query(std::mt19937& rng)
{
    int parameters = 1 + roll(rng, 8);
    std::string q;
    std::string previous;
    for (int i = 0; i < parameters; ++i) {
        std::string parameter = (roll(rng, 5) == 0 && !previous.empty()) ? previous
                                                                         : word(rng, 1, 6) + "=" + word(rng, 0, 8);
        if (i)
            q += roll(rng, 4) == 0 ? ";" : "&";
        q += parameter;
        previous = parameter;
    }
    return q;
}

// All parts draw from the same generator, so adding, removing or reordering a draw changes the
// URLs after it and with them the checksum.
std::string makeUrl(std::mt19937& rng)
{
    if (roll(rng, 100) < 2)
        return pick(rng, {"http://", "///", "x", "http://.bad.example/", "http://a..b/", "http://[nothing]/"});
    std::string url = pick(rng, {"http://", "https://", "HTTP://", "HTTPS://", "ftp://", ""});
    if (roll(rng, 10) == 0) {
        url += word(rng, 1, 6);
        if (roll(rng, 2)) {
            url += ':';
            url += word(rng, 1, 6);
        }
        url += '@';
    }
    url += host(rng);
    if (roll(rng, 4) == 0) {
        url += ":";
        // The options are all built before pick chooses, so the random port is drawn even when 80,
        // 443 or 0 is taken.
        url += pick(rng, {"80", "443", "0", std::to_string(1 + roll(rng, 65535))});
    }
    url += path(rng);
    if (roll(rng, 2) == 0) {
        url += "?";
        url += query(rng);
    }
    if (roll(rng, 8) == 0) {
        url += "#";
        url += word(rng, 1, 10);
    }
    return url;
}

struct Corpus {
    std::vector<std::string> urls;
    uint64_t checksum = 1469598103934665603ull;

    Corpus()
    {
        std::mt19937 rng(20261217);
        while (urls.size() < kCorpusSize)
            urls.push_back(makeUrl(rng));
        // Failures count as results: their text goes into the checksum, so a reworded message
        // changes it just as a different normalised URL does.
        for (const std::string& url : urls) {
            std::string out;
            try {
                out = drx::CNewUrlParser(url, false).GetNormalizedUrl();
            } catch (const drx::CUrlException& e) {
                out = e.GetFunction() + " - " + e.GetMessage();
            }
            // The newline marks where an output ends; without it, outputs ab, c and a, bc would
            // give the same sum.
            for (unsigned char c : out + "\n")
                checksum = (checksum ^ c) * 1099511628211ull;
        }
        std::printf("url_normalize_bench: corpus %zu URLs, checksum %016llx\n", urls.size(),
                    static_cast<unsigned long long>(checksum));
        std::fflush(stdout);
    }
};

// Built once, on first use, and then shared, so the benchmarks work through the same list.
const Corpus& corpus()
{
    static const Corpus instance;
    return instance;
}

// Makes the corpus at program start, so that no benchmark's time includes building it.
[[maybe_unused]] const Corpus& g_builtAtStartup = corpus();

// One iteration is a pass over the whole list. A URL that throws still counts as an item, and the
// cost of throwing is part of the time.
void BM_Normalize(benchmark::State& state)
{
    const auto& urls = corpus().urls;
    for (auto _ : state) {
        for (const std::string& url : urls) {
            try {
                drx::CNewUrlParser parser(url, false);
                benchmark::DoNotOptimize(parser.GetNormalizedUrl().data());
            } catch (const drx::CUrlException&) {
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(urls.size()));
}

// Does the work of BM_Normalize and then hashes the result, so the gap between the two is roughly
// the cost of the key. URLs that throw don't reach the hash.
void BM_NormalizeAndKey(benchmark::State& state)
{
    const auto& urls = corpus().urls;
    std::string key;
    for (auto _ : state) {
        for (const std::string& url : urls) {
            try {
                drx::CNewUrlParser parser(url, false);
                const std::string& normalized = parser.GetNormalizedUrl();
                drx::MD5Hash64(normalized.data(), static_cast<unsigned>(normalized.size()), key);
                benchmark::DoNotOptimize(key.data());
            } catch (const drx::CUrlException&) {
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(urls.size()));
}

// The reference: libcurl parses each URL (guessing a scheme where none is given, as a
// browser-side list has none) and gives it back in its normalised form.
void BM_NormalizeCurl(benchmark::State& state)
{
    const auto& urls = corpus().urls;
    CURLU* handle = curl_url();
    for (auto _ : state) {
        for (const std::string& url : urls) {
            // Setting a whole URL replaces the parts the handle held, so one handle serves the
            // list. Refused URLs are skipped but stay in the item count, as in the other
            // benchmarks.
            if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) !=
                CURLUE_OK)
                continue;
            char* normalized = nullptr;
            if (curl_url_get(handle, CURLUPART_URL, &normalized, 0) == CURLUE_OK) {
                benchmark::DoNotOptimize(normalized);
                // curl_url_get allocates the string and the caller must release it with curl_free,
                // so both costs are part of the figure.
                curl_free(normalized);
            }
        }
    }
    curl_url_cleanup(handle);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(urls.size()));
}

// The times shown are for one pass over the list, not for one URL; the item rate gives URLs per
// second.
BENCHMARK(BM_Normalize)->Name("UrlNormalize/4096_urls")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalizeCurl)->Name("UrlNormalize@curl_url/4096_urls")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalizeAndKey)->Name("UrlNormalizeAndKey/4096_urls")->Unit(benchmark::kMillisecond);

} // namespace
