// Whether the body lines that follow are a run of Base64, UU or XX. The parser asks this before it
// calls a part encoded; the tests read at most a few lines (240 characters of evidence) so that
// a long text body costs little.
#include "MimeScan.h"
#include "zetfss_mime.h"
#include "zetfss_streams.h"

#include <cstring>

namespace {

// Both scanners start at the line the caller already read and go on from the stream, sorting lines
// as valid or invalid for the wanted alphabet. The sums go into Counts, whose `decide` gives the
// verdict once there is enough evidence or the run has ended. The stream is left behind the last
// line read, so a caller that needs its old place has to restore it.
constexpr int32_t kLineRead = 255;
constexpr uint32_t kEnough = 239;

struct Counts {
    uint32_t valid = 0;
    uint32_t invalid = 0;
    bool atBoundary = false;

    bool decide() const
    {
        // 160 valid pass wherever reading stopped. A run that ended at a boundary, an end line or
        // the end of the data may be shorter: 120 with up to 19 invalid, or 40 with none.
        if (valid > 159)
            return true;
        return atBoundary && ((invalid <= 19 && valid > 119) || (invalid == 0 && valid > 39));
    }
};

bool boundaryLine(const char* line, const char* const* boundaries)
{
    if (line[0] != '-' || line[1] != '-')
        return false;
    // With no boundary known, a line that starts with two dashes ends the run. With boundaries
    // known it may still be UU data, since "-" is in that alphabet.
    if (boundaries == nullptr || boundaries[0] == nullptr)
        return true;
    for (const char* const* b = boundaries; *b != nullptr; ++b)
        if (zetfss::delimiterLine(line, *b, std::strlen(*b)))
            return true;
    return false;
}

size_t trimmedLength(const char* line)
{
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r' || line[n - 1] == '\n'))
        --n;
    return n;
}

bool endLine(const char* line, bool spaceInAlphabet)
{
    if (std::strncmp(line, "end", 3) != 0)
        return false;
    const char* p = line + 3;
    // Where space is a data character, "end" with spaces after it could be an encoded line, so
    // just the bare word counts.
    if (!spaceInAlphabet)
        while (*p == ' ' || *p == '\t')
            ++p;
    return *p == '\r' || *p == '\n';
}

// Reads the next line into `buffer`; null at the end of the data.
const char* nextLine(COORD_CLID* engine, CMP_StreamI* stream, char* buffer)
{
    return CMP_Stream_I_Gets(engine, buffer, kLineRead, stream) != nullptr ? buffer : nullptr;
}

} // namespace

extern "C" int Scan_B64(void* /*scan*/, COORD_CLID* engine, CMP_StreamI* stream, const char* firstLine,
    const char* const* boundaries)
{
    Counts counts;
    char buffer[kLineRead + 1];
    for (const char* line = firstLine; counts.valid + counts.invalid <= kEnough;
         line = nextLine(engine, stream, buffer)) {
        if (line == nullptr || boundaryLine(line, boundaries)) {
            counts.atBoundary = true;
            break;
        }
        const size_t length = trimmedLength(line);
        if (length == 0)
            continue;
        (MMValidData(MM_CLASS_B64, line, nullptr, nullptr) != 0 ? counts.valid : counts.invalid)
            += static_cast<uint32_t>(length);
    }
    return counts.decide() ? 1 : 0;
}

extern "C" int Scan_UU(COORD_CLID* engine, void* /*scan*/, CMP_StreamI* stream, const char* firstLine,
    const char* const* boundaries, const unsigned char* xlat, const char* table)
{
    const uint32_t wanted = table != nullptr ? MM_CLASS_TABLE : xlat == XXxlat ? MM_CLASS_XX : MM_CLASS_UU;
    const unsigned char* lengths = table != nullptr ? nullptr : (xlat != nullptr ? xlat : UUxlat);
    const bool spaceInAlphabet = table != nullptr ? std::strchr(table, ' ') != nullptr : lengths[' '] != 0xFF;
    Counts counts;
    char buffer[kLineRead + 1];
    for (const char* line = firstLine; counts.valid + counts.invalid <= kEnough;
         line = nextLine(engine, stream, buffer)) {
        if (line == nullptr || boundaryLine(line, boundaries) || endLine(line, spaceInAlphabet)) {
            counts.atBoundary = true;
            break;
        }
        if (MMValidData(wanted, line, table, nullptr) != 0) {
            const auto first = static_cast<unsigned char>(line[0]);
            uint32_t n = 0;
            if (table != nullptr) {
                const char* at = std::strchr(table, line[0]);
                n = at != nullptr ? static_cast<uint32_t>(at - table) : 0;
            } else {
                n = lengths[first];
            }
            // The length character gives the count, so these lines are weighed in decoded bytes: a
            // full UU line, which starts with "M", adds 45, and three of them before "end" make
            // 135, enough to pass.
            counts.valid += n;
        } else {
            counts.invalid += static_cast<uint32_t>(std::strlen(line));
        }
    }
    return counts.decide() ? 1 : 0;
}
