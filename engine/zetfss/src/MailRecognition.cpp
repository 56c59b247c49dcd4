// What kind of mail container a file is: a Pegasus folder, a mailbox whose separator lines name
// no sender (its size must not change), or a file holding only Base64 text of another file, which
// is named after the file type its first decoded bytes show.
#include "zetfss_mime.h"
#include "zetfss_streams.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

namespace {

// Compares leading bytes with known signatures, on buffers in the MMIs functions and
// MMHeadlessExtension, and on files or streams in the Test functions, which read the bytes and
// pass on how many they got. A short read therefore fails the size checks instead of comparing
// unset bytes. MMHeadlessBase64Test decodes the start of a stream and, when no type is recognised,
// puts the stream back where it was.
constexpr int64_t kPegasusMarkAt = 86;
constexpr uint32_t kPegasusMarkSize = 23;
constexpr uint32_t kSignatureBytes = 32;
constexpr int32_t kLineRead = 255;

bool starts(const unsigned char* d, uint32_t n, const char* text)
{
    const size_t length = std::strlen(text);
    return n >= length && std::memcmp(d, text, length) == 0;
}

// Serves signatures that starts cannot take, such as one with a zero byte, where strlen would stop
// early.
bool startsBytes(const unsigned char* d, uint32_t n, std::initializer_list<unsigned char> bytes)
{
    if (n < bytes.size())
        return false;
    size_t i = 0;
    for (unsigned char b : bytes)
        if (d[i++] != b)
            return false;
    return true;
}

// Does no length check of its own; the caller must have made sure that n bytes are there.
bool hexRun(const unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isxdigit(p[i]))
            return false;
    return true;
}

bool htmlStart(const unsigned char* d, uint32_t n)
{
    if (n < 8 || d[0] != '<')
        return false;
    if (std::memcmp(d + 1, "!DOC", 4) == 0)
        return true;
    for (size_t i = 0; i < 4; ++i)
        if (std::tolower(d[1 + i]) != "html"[i])
            return false;
    return true;
}

} // namespace

// Tests run from top to bottom and the first match wins. The result is a constant string, or null
// when nothing matches.
extern "C" const char* MMHeadlessExtension(const unsigned char* d, uint32_t n)
{
    if (starts(d, n, "#@~^"))
        return "vbe";
    if (starts(d, n, "X5O!"))
        return "com";
    // The two letters alone could begin plain text, so one of three longer forms must follow.
    if (starts(d, n, "PK")
        && (startsBytes(d, n, {'P', 'K', 3, 4}) || startsBytes(d, n, {'P', 'K', 7, 8}) || starts(d, n, "PK00")))
        return "zip";
    // Bytes 2 and 3 of an MZ header count the bytes used in the last 512-byte page, low byte
    // first, so the high byte d[3] is 0 or 1. Text that begins with MZ fails here, since letters
    // have larger values.
    if ((starts(d, n, "MZ") || starts(d, n, "ZM")) && n >= 4 && d[3] <= 1)
        return "exe";
    if (startsBytes(d, n, {0xD0, 0xCF, 0x11, 0xE0}))
        return "doc";
    if (starts(d, n, "ITSF"))
        return "chm";
    if (starts(d, n, "KWAJ") || starts(d, n, "SZDD"))
        return "ex_";
    if (starts(d, n, "Rar!") || starts(d, n, "RE~^"))
        return "rar";
    if (startsBytes(d, n, {0x60, 0xEA}))
        return "arj";
    if (startsBytes(d, n, {0x78, 0x9F, 0x3E, 0x22}))
        return "tnef";
    if (starts(d, n, "MSCF") || starts(d, n, "ISc("))
        return "cab";
    if (starts(d, n, "%PDF"))
        return "pdf";
    if (starts(d, n, "MSFT"))
        return "hta";
    if (startsBytes(d, n, {0x1F, 0x8B, 0x08}))
        return "gz";
    if (startsBytes(d, n, {0x1F, 0x9D}))
        return "Z";
    if (startsBytes(d, n, {0x1F, 0x9E}) || startsBytes(d, n, {0x1F, 0x9F}))
        return "F";
    if (startsBytes(d, n, {0x3F, 0x5F, 0x03, 0x00}))
        return "hlp";
    if (starts(d, n, "BZh0"))
        return "bz2";
    // The second signature lies in bytes 20 to 23, hence the need for more than 23 bytes.
    if (starts(d, n, "ZOO ") && n > 23 && std::memcmp(d + 8, " Archive.\x1A", 10) == 0
        && startsBytes(d + 20, n - 20, {0xDC, 0xA7, 0xC4, 0xFD}))
        return "zoo";
    if (startsBytes(d, n, {0x89, 'L', 'Z', 'O'}))
        return "LZO";
    if (starts(d, n, "PACK"))
        return "pak";
    if (n >= 8 && d[2] == '-' && d[3] == 'l' && d[6] == '-' && (d[4] == 'h' || d[4] == 'z'))
        return "lzh";
    if (htmlStart(d, n))
        return "html";
    if (n >= 8 && starts(d, n, "{\\rtf"))
        return "rtf";
    if (n >= 14 && std::memcmp(d + 7, "**ACE**", 7) == 0)
        return "ace";
    return nullptr;
}

extern "C" int MMIsPegasusMark(const unsigned char* b, uint32_t size)
{
    // The mark is 8 hex digits, a colon, 4 hex digits, ":FOL", 5 hex digits and a zero byte: 8 + 1
    // + 4 + 4 + 5 + 1 = 23. The size is tested first because the other checks read without a
    // limit.
    return size >= kPegasusMarkSize && hexRun(b, 8) && b[8] == ':' && hexRun(b + 9, 4)
        && std::memcmp(b + 13, ":FOL", 4) == 0 && hexRun(b + 17, 5) && b[22] == 0;
}

extern "C" int MMIsAnonymousMailbox(const unsigned char* b, uint32_t size)
{
    return size >= 13 && std::memcmp(b, "From ???@??? ", 13) == 0;
}

extern "C" int MMPegasusFolderTest(COORD_CLID* engine, ZETFWDAT_OBJECT* file)
{
    unsigned char mark[kPegasusMarkSize];
    const uint32_t got = VReadAtOffset(engine, file, kPegasusMarkAt, mark, sizeof mark);
    return MMIsPegasusMark(mark, got);
}

extern "C" int MMAnonymousMailboxTest(COORD_CLID* engine, ZETFWDAT_OBJECT* file)
{
    unsigned char head[14];
    const uint32_t got = VReadAtOffset(engine, file, 0, head, sizeof head);
    return MMIsAnonymousMailbox(head, got);
}

extern "C" int MMHeadlessBase64Test(COORD_CLID* engine, CMP_StreamI* stream, const char** extension)
{
    const int64_t start = CMP_Stream_I_Tell(stream);
    // Room for a line after the characters of an incomplete group.
    char line[kLineRead + 4];
    // A pass begins with at most 31 bytes held, which leaves 256 free. A line read here has fewer
    // than 260 characters, and Base64 makes three bytes of four characters, so it fits.
    unsigned char decoded[kSignatureBytes + kLineRead];
    uint32_t held = 0;
    int32_t leftover = 0;
    while (held < kSignatureBytes) {
        // Undecoded characters stay at the front of line and the next read goes in behind them. A
        // line of 10 characters gives 6 bytes and leaves 2, so the next one is read at line + 2.
        if (CMP_Stream_I_Gets(engine, line + leftover, kLineRead, stream) == nullptr)
            break;
        char* text = line + leftover;
        MMCollapseWS(text, nullptr);
        while (*text == '\r' || *text == '\n')
            ++text;
        // A blank line is skipped without touching the leftover characters, so a group may go on
        // after it.
        if (*text == '\0')
            continue;
        if (MMValidData(MM_CLASS_B64, line + leftover, nullptr, nullptr) == 0)
            break;
        // Line ends are no part of the groups.
        line[leftover + std::strcspn(line + leftover, "\r\n")] = '\0';
        held += static_cast<uint32_t>(MMDecodeLine(line, &leftover, decoded + held, B64xlat));
    }
    // The shortest input worth testing is four bytes; a stream that ends or turns into other text
    // before 32 bytes is still judged by what was decoded.
    const char* found = held >= 4 ? MMHeadlessExtension(decoded, held) : nullptr;
    if (extension != nullptr)
        *extension = found;
    // On success the stream stays after the lines read, so a caller that wants the start must seek
    // itself.
    if (found == nullptr)
        CMP_Stream_I_Seek(engine, stream, start, 0);
    return found != nullptr ? 1 : 0;
}
