// The store's text dump: the header, then every live entry in bucket order.
#include "SCacheObject.h"

#include <cstdio>
#include <ctime>

using namespace zetlc;

namespace {

constexpr const char* kBanner = "***************************************.\n";
// Data bytes turned into hex per write; the text buffer holds twice as many characters.
constexpr DWORD kHexChunk = 2048;

void writeTime(FILE* f, const char* label, DWORD seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts;
    // The placeholder ends in a newline because asctime_r's text does too, so the format string
    // below adds none. It is what gets printed when the time cannot be converted.
    char text[64] = "?\n";
    if (gmtime_r(&t, &parts) != nullptr)
        asctime_r(&parts, text);
    std::fprintf(f, "%s%s", label, text);
}

void dumpSerial(FILE* f, const SCACHE* s)
{
    const unsigned char* h = s->header;
    std::fprintf(f, "MAGIC: 0x%lX.\n", static_cast<unsigned long>(get(h, kHdrMagic)));
    std::fprintf(f, "VERSION: 0x%lX.\n", static_cast<unsigned long>(get(h, kHdrVersion)));
    std::fprintf(f, "SIZE: 0x%lX bytes.\n", static_cast<unsigned long>(get(h, kHdrSize)));
    std::fprintf(f, "OFFSET HEAP START: 0x%lX.\n", static_cast<unsigned long>(get(h, kHdrHeapOffset)));
    writeTime(f, "UTC TIME CREATION: ", get(h, kHdrCreated));
    std::fprintf(f, "RECOMMEND DATA SIZE: 0x%lX.\n", static_cast<unsigned long>(get(h, kHdrDataSize)));
    for (DWORD k = 0; k < SCACHE_COLOURS; ++k) {
        const unsigned char* c = colourAt(s, k);
        std::fprintf(f, "BEGIN COLOUR CONFIG(%u).\n", static_cast<unsigned>(k));
        std::fprintf(f, "COUNT: %lu seconds.\n", static_cast<unsigned long>(get(c, kColCounter)));
        std::fprintf(f, "REMAIN: %lu seconds.\n", static_cast<unsigned long>(get(c, kColLifetime)));
        std::fprintf(f, "TOUCH LRU: %u (flag).\n", static_cast<unsigned>(get(c, kColTouch)));
        // The percentage is a single byte and is indexed directly, while the fields around it are
        // words read through get.
        std::fprintf(f, "PERCENT TO RECYCLE: %u.\n", static_cast<unsigned>(c[kColPercent]));
        std::fprintf(f, "END COLOUR CONFIG().\n");
    }
}

// Prints one entry. Unreadable data yields an error line in place of the data and the dump goes on
// with the next entry.
void dumpUnique(FILE* f, const SCACHE* s, unsigned char* entry)
{
    writeTime(f, "UTC INSERTION TIME: ", get(entry, kEntTime));
    std::fprintf(f, "COLOUR: %lu.\n", static_cast<unsigned long>(entry[kEntColour]));
    std::fprintf(f, "MD5: <");
    for (DWORD i = 0; i < SCACHE_KEY_SIZE; ++i)
        std::fprintf(f, "%02X", entry[kEntKey + i]);
    std::fprintf(f, ">.\n");
    const DWORD size = get(entry, kEntSize);
    // Small data sits in the entry itself. Larger data leaves a relative address in the same
    // field, and resolve must find all size bytes inside the heap before any are read.
    const unsigned char* data =
        size <= kInlineData ? entry + kEntData : resolve(s->heap, get(entry, kEntData), size);
    if (data == nullptr) {
        std::fprintf(f, "SERIALIZED DATA ERROR.\n");
        return;
    }
    // Data of exactly 12 bytes is shown as a packed record: a byte, a word at 1, bytes at 5 and 6,
    // a word at 7 and a byte at 11. The choice rests on the length alone.
    if (size == 12) {
        std::fprintf(f, "CATEGORY: 0x%X.\n", static_cast<unsigned>(data[0]));
        std::fprintf(f, "DETECTIONID: 0x%lX.\n", static_cast<unsigned long>(load32(data + 1)));
        std::fprintf(f, "ACTIONID: 0x%X.\n", static_cast<unsigned>(data[5]));
        std::fprintf(f, "TYPE: 0x%X.\n", static_cast<unsigned>(data[6]));
        std::fprintf(f, "MALWAREID: 0x%lX.\n", static_cast<unsigned long>(load32(data + 7)));
        std::fprintf(f, "TECHIDWINNER: 0x%X.\n", static_cast<unsigned>(data[11]));
        return;
    }
    std::fprintf(f, "STORE DATA(Hex): <");
    static const char digits[] = "0123456789ABCDEF";
    char text[2 * kHexChunk];
    // Converting in chunks keeps the stack buffer fixed whatever the data size: 5000 bytes go out
    // as 2048, 2048 and 904, the last as 1808 characters.
    for (DWORD done = 0; done < size;) {
        const DWORD length = size - done < kHexChunk ? size - done : kHexChunk;
        for (DWORD i = 0; i < length; ++i) {
            // The high half of the byte comes first, so 0xA7 becomes "A7". The buffer has no
            // closing NUL, which is why it is written by length.
            text[2 * i] = digits[data[done + i] >> 4];
            text[2 * i + 1] = digits[data[done + i] & 0xF];
        }
        std::fwrite(text, 1, 2 * length, f);
        done += length;
    }
    std::fprintf(f, ">.\n");
}

// Walks the hash with its own iterator, so a position left there by an earlier search is lost.
void dumpUniques(FILE* f, SCACHE* s)
{
    // The time is read once so that all entries are judged against the same moment, however long
    // the dump takes.
    const DWORD at = now(s);
    DWORD number = 0;
    for (ResetIteratorHashP(s->unique, 0); !IsEndIteratorHashP(s->unique); AvanceIteratorHashP(s->unique)) {
        void* record = nullptr;
        if (GetCurrentHashP(s->unique, &record) != ZETLC_OK)
            continue;
        // Counted before the filter below, so the printed numbers can have gaps: if the third
        // record has expired, the headings run 1, 2, 4.
        ++number;
        unsigned char* entry = entryAt(s, record);
        // An expired entry can still be in the hash, so it is filtered here. The colour is checked
        // against the table's size before isExpired is given the entry.
        if (entry == nullptr || entry[kEntColour] >= SCACHE_COLOURS || isExpired(s, entry, at))
            continue;
        std::fprintf(f, "############(0x%lX)############.\n", static_cast<unsigned long>(number));
        dumpUnique(f, s, entry);
    }
}

} // namespace

extern "C" ZETRESULT SCacheDump(SCACHE* s, const char* path)
{
    if (s == nullptr || path == nullptr || *path == '\0')
        return ZETLC_ERROR_INVALID_PARAMETER;
    // An existing file at the path is emptied as soon as it opens.
    FILE* f = std::fopen(path, "w");
    if (f == nullptr)
        return ZETLC_ERROR_IO;
    std::fputs(kBanner, f);
    dumpSerial(f, s);
    dumpUniques(f, s);
    std::fputs(kBanner, f);
    // Buffered text may reach the disk only at the close, so a failure there means the dump is
    // incomplete and is reported.
    return std::fclose(f) == 0 ? ZETLC_OK : ZETLC_ERROR_IO;
}
