// One step of the mail walk: reads lines from where the last part left off until the next part
// shows itself (a header block with its body tested for an encoding, an encoded run inside text,
// or a header block cut short), and leaves its positions in the scan context. Lines are read at
// most 254 bytes at a time and fields at most 1023 bytes, so no line of the container can make
// a step use more memory; boundaries are bounded by the stack.
#include "MimePartHeaders.h"
#include "MimeScan.h"

#include "zetalloc.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace zetfss {

namespace {

constexpr int32_t kTableLineRead = 80;
constexpr size_t kTableHalf = 32;
// One block holds the reverse table of 256 bytes, then the 64 characters themselves and their NUL.
// encodedRunAt relies on this layout when it passes uu_table + 256 as a text.
constexpr size_t kTableRoom = 256 + 64 + 1;
constexpr size_t kBeginLineRoom = 1024;

// In Body, lines are searched for boundaries and encoded runs but not read as headers. HeaderStart
// expects a header block of which nothing has been taken yet. InHeader means that a block is open,
// so a boundary or the end of the data there yields a part without a body.
enum class State { Body, HeaderStart, InHeader };

bool isWsp(char c)
{
    return c == ' ' || c == '\t';
}

bool isEolByte(char c)
{
    return c == '\r' || c == '\n';
}

bool blankLine(const char* line)
{
    for (const char* p = line; *p != '\0'; ++p)
        if (!isWsp(*p) && !isEolByte(*p))
            return false;
    return true;
}

// The end of line of a line of `length` bytes (a NUL in it ends the line too).
void grabEol(const char* line, int32_t length, char* eol)
{
    const char* end = line + std::strlen(line);
    if (end < line + length) {
        // A NUL ended the line.
        eol[0] = '\0';
        return;
    }
    const char* p = end;
    while (p > line && isEolByte(p[-1]) && end - p < 2)
        --p;
    // A line cut at the read size, or the last line of the data, has no line end of its own, and
    // "\n" stands in for it.
    if (p == end) {
        std::memcpy(eol, "\n", 2);
        return;
    }
    const size_t n = static_cast<size_t>(end - p);
    std::memcpy(eol, p, n);
    eol[n] = '\0';
}

// "begin", or "<pre>begin" in any case, followed by a space, a tab or the end of the line.
const char* beginWord(const char* line)
{
    const char* p = line;
    if (p[0] == '<' && _MM_strnicmp_2(p + 1, "pre", 3) == 0 && p[4] == '>')
        p += 5;
    // Just the tag is compared without regard to case; the word "begin" has to be in small
    // letters.
    if (std::strncmp(p, "begin", 5) != 0)
        return nullptr;
    const char after = p[5];
    return after == ' ' || after == '\t' || after == '\0' || isEolByte(after) ? p : nullptr;
}

// "begin", a space, digits, a space and a name.
bool beginModeName(const char* line)
{
    if (std::strncmp(line, "begin ", 6) != 0)
        return false;
    const char* p = line + 6;
    if (*p < '0' || *p > '9')
        return false;
    while (*p >= '0' && *p <= '9')
        ++p;
    return *p == ' ' && p[1] != '\0' && !isEolByte(p[1]);
}

bool endWord(const char* line)
{
    return std::strncmp(line, "end", 3) == 0 && (line[3] == '\0' || isEolByte(line[3]));
}

bool isBinhexComment(const char* line)
{
    static const char kLead[] = "(this file must be converted with binhex ";
    if (_MM_strnicmp_2(line, kLead, sizeof kLead - 1) != 0)
        return false;
    const char* p = line + sizeof kLead - 1;
    // Moves p over the digits and tells whether there was at least one, so "4.0)" passes and ".0)"
    // does not.
    auto digits = [&p] {
        const char* from = p;
        while (*p >= '0' && *p <= '9')
            ++p;
        return p > from;
    };
    if (!digits() || *p++ != '.' || !digits())
        return false;
    return *p == ')';
}

// One search for the next part. The fields here last for a single run; what later steps need is
// stored in the scan. A method returning int32_t for the search gives the kind found, or 0 to let
// the reading go on, and the positions are set before a kind is returned. A data_start of -1
// stands for a part without a body, a next_start of -1 for an end this step has not determined.
class Step {
public:
    Step(MimeScan* scan, COORD_CLID* engine)
        : s(scan)
        , e(engine)
        , in(&scan->stream.in)
    { }

    int32_t run(bool nextStep);

private:
    int32_t tell() const { return static_cast<int32_t>(CMP_Stream_I_Tell(in)); }
    void seek(int32_t position) { CMP_Stream_I_Seek(e, in, position, 0); }
    // Reads one line; its length, or -1 at the end of the data.
    int32_t readLine(char* buffer, int32_t size = kMimeLineRead)
    {
        // The reader is fetched from the scan for each line, because run() can switch it to
        // html_gets midway. The length comes from the returned end and not from strlen, so callers
        // can notice a NUL inside the line.
        char* end = s->gets(e, buffer, size, in);
        return end != nullptr ? static_cast<int32_t>(end - buffer) : -1;
    }
    // The position of the first line from here that is not blank (the data's end when none).
    int32_t skipEmptyLines();
    std::string guessBoundary(int32_t bodyStart);
    std::vector<const char*> boundaryNames() const;
    Boundary* matchBoundary(const char* line) const;

    int32_t onBoundary(Boundary* boundary, int32_t position, const char* line, int32_t length, bool& handled);
    int32_t binhexAt(int32_t position, const char* line, int32_t length);
    int32_t encodedRunAt(int32_t position, char* line, int32_t length);
    void tableAt(int32_t position, int32_t length);
    int32_t headerLine(int32_t position, char* line, int32_t length, bool& blockEnded);
    bool base64Below(int32_t position);
    int32_t endHeaderBlock(int32_t blankAt, int32_t bodyStart, const char* blank, int32_t blankLength);
    int32_t tryDecoders(int32_t bodyStart);
    int32_t tryUuRun(int32_t dataAt, const unsigned char* xlat, const char* table);
    int32_t endOfData(int32_t position);

    // A line that does not parse leaves the earlier name and offset in place.
    void takeBeginName(const char* line)
    {
        char name[256];
        int32_t offset = -1;
        if (Parse_begin_mode_filename(name, line, &offset) != 0) {
            Pfree(s->begin_name);
            s->begin_name = _MM_strdup(name);
            s->begin_name_offset = offset;
        }
    }
    void recordMessage(int32_t start);
    void removeNewestRecord();
    void discard() { headers = PartHeaders(); }
    // Ends a successful step. The callers set their positions first, and the headers must still
    // hold this part's fields, since the name is worked out from them.
    int32_t found(int32_t kind, const char* headlessExtension = nullptr)
    {
        s->kind = kind;
        namePart(s, e, headers, headlessExtension);
        return kind;
    }

    MimeScan* s;
    COORD_CLID* e;
    CMP_StreamI* in;
    State state = State::Body;
    PartHeaders headers;
    // True while the container's first header block is read. endHeaderBlock fills the msg_
    // positions just for that block, which keeps encapsulated messages from overwriting them.
    bool firstBlock = false;
    // The current block belongs to a message, the outer one or an encapsulated one, and gets a
    // record when it ends. Header blocks of ordinary parts get none.
    bool collectingMessage = false;
    int32_t messageStart = -1;
    // The encodings the last skipped header block declared.
    int32_t skippedDeclared = 0;
    // The first line, below a skipped Base64 block, found not to be Base64: lines above it
    // cannot start a Base64 body either.
    int32_t notBase64At = -1;
    // Set when the first line with content starts with '<', and cleared once the reader has been
    // switched.
    bool watching = false;
    MMHtmlWatchState htmlState {0, 0};
};

int32_t Step::skipEmptyLines()
{
    char line[kMimeLineRead + 1];
    for (;;) {
        const int32_t at = tell();
        if (readLine(line) < 0 || !blankLine(line)) {
            // The line just read belongs to the caller, so the stream goes back to its start; the
            // same holds at the end of the data.
            seek(at);
            return at;
        }
    }
}

// The boundary of a multipart whose header names none, as mail readers guess it: the first line
// of "--" and 1 to 70 visible characters (white space after them aside), within the first lines
// of the body. Empty when there is none; the stream is left at `bodyStart`.
std::string Step::guessBoundary(int32_t bodyStart)
{
    constexpr int kLinesLooked = 1000;
    seek(bodyStart);
    char line[kMimeLineRead + 1];
    std::string found;
    for (int n = 0; n < kLinesLooked && found.empty(); ++n) {
        const int32_t length = readLine(line);
        if (length < 0)
            break;
        size_t end = std::strlen(line);
        while (end > 0 && (isWsp(line[end - 1]) || isEolByte(line[end - 1])))
            --end;
        // The trimmed length includes the two dashes, so 3 is the least that leaves a name.
        // "--abc" with spaces after it gives "abc", while the signature mark "-- " shrinks to 2
        // characters and is passed over.
        if (end < 3 || end - 2 > 70 || line[0] != '-' || line[1] != '-')
            continue;
        size_t i = 2;
        while (i < end && line[i] > ' ' && line[i] < 0x7F)
            ++i;
        if (i == end)
            found.assign(line + 2, end - 2);
    }
    seek(bodyStart);
    return found;
}

// The names are borrowed from the boundary stack, so the list is good only until an entry is
// popped. A null pointer ends it.
std::vector<const char*> Step::boundaryNames() const
{
    std::vector<const char*> names;
    for (const Boundary* b = s->boundaries; b != nullptr; b = b->next)
        names.push_back(b->name);
    names.push_back(nullptr);
    return names;
}

Boundary* Step::matchBoundary(const char* line) const
{
    if (line[0] != '-' || line[1] != '-')
        return nullptr;
    // The search starts at the top of the stack but may end at an outer boundary; onBoundary then
    // drops the entries above it.
    for (Boundary* b = s->boundaries; b != nullptr; b = b->next)
        if (delimiterLine(line, b->name, static_cast<size_t>(b->length)))
            return b;
    return nullptr;
}

void Step::removeNewestRecord()
{
    MsgHeader* newest = s->headers_list;
    s->headers_list = newest->older;
    if (s->headers_list != nullptr)
        s->headers_list->newer = nullptr;
    if (s->first_header == newest)
        s->first_header = nullptr;
    // Cut off from the older records first, because the call below deletes a whole list.
    newest->older = nullptr;
    MsgHeaderDeleteList(newest);
}

void Step::recordMessage(int32_t start)
{
    MsgHeader* record = MsgHeaderAppend(&s->headers_list, s->boundaries, start);
    if (record == nullptr)
        return;
    // Must run before the collected fields are discarded, as the record is filled from them.
    fillMessageRecord(record, headers);
    // The first message recorded stays the reference for the whole container, whatever
    // encapsulated messages follow.
    if (s->first_header == nullptr)
        s->first_header = record;
}

// Closes what was open above this boundary and decides what the next lines are: header lines after
// a plain delimiter, or text after a closing one. Returns a kind only when the line cuts a header
// block short.
int32_t Step::onBoundary(Boundary* b, int32_t position, const char* line, int32_t length, bool& handled)
{
    handled = true;
    // The newest message was recorded under this same boundary, so its delimiter means that the
    // message is over.
    if (s->headers_list != nullptr && s->headers_list->owner == b)
        removeNewestRecord();
    if (s->first_boundary_pos == -1)
        s->first_boundary_pos = position;
    s->boundary_pos = position;
    s->headers_start = position + length;
    s->headers_end = -1;
    // An outer delimiter also ends inner multiparts whose closing lines did not come. The loop
    // stops because b was found on this very stack.
    while (s->boundaries != b)
        popBoundary(s);
    b->seen = 1;
    // The line stays unread for the next step. That step starts in State::Body, so it goes on
    // below and does not report the same missing body again.
    if (state == State::InHeader) {
        // The part's header block ends without a body; the next step reads this line again.
        s->part_start = s->next_start = position;
        s->data_start = -1;
        return found(MIME_KIND_NO_BODY);
    }
    grabEol(line, length, s->part_eol_bytes);
    s->part_eol = s->part_eol_bytes;
    // What follows "--" and the name: two more dashes make it the closing line.
    const char* after = line + 2 + b->length;
    if (after[0] == '-' && after[1] == '-') {
        s->boundary_pos = -1;
        b->seen = 0;
        popBoundary(s);
        // With the stack empty the outermost multipart has ended. CMPArchiveMIME_InsertBodyPart
        // puts a last part in front of this position.
        if (s->boundaries == nullptr)
            s->closing_boundary_pos = position;
        skipEmptyLines();
        state = State::Body;
    } else {
        // The next line may begin the new part's header block.
        state = State::HeaderStart;
    }
    discard();
    firstBlock = false;
    collectingMessage = false;
    return 0;
}

// When the header cannot be read, the stream returns to just after the first line and 0 is
// returned, so run() can still try that line as something else.
int32_t Step::binhexAt(int32_t position, const char* line, int32_t length)
{
    char header[MM_BINHEX_HEADER_ROOM];
    char name[64];
    uint32_t dataLength = 0;
    uint32_t resourceLength = 0;
    const int32_t headerLength = Scan_Binhex_header(e, in, line, header) != 0
        ? ParseHeaderBinhex(header, name, &dataLength, &resourceLength)
        : -1;
    if (headerLength < 0) {
        seek(position + length);
        return 0;
    }
    Pfree(s->begin_name);
    s->begin_name = _MM_strdup(name);
    s->begin_name_offset = 0;
    s->binhex_header[0] = headerLength;
    s->binhex_header[1] = static_cast<int32_t>(dataLength);
    s->binhex_header[2] = static_cast<int32_t>(resourceLength);
    // The size reported is that of the data fork, or of the resource fork when there is no data: 0
    // and 5000 give 5000. A length beyond INT32_MAX is stored as -1.
    const uint32_t fork = dataLength != 0 ? dataLength : resourceLength;
    s->size = fork > static_cast<uint32_t>(INT32_MAX) ? -1 : static_cast<int32_t>(fork);
    s->part_start = s->data_start = position;
    s->next_start = position + length;
    return found(MIME_KIND_BINHEX);
}

// The callers give either a ready reverse table or an alphabet as text, with the other one null.
// The stream is left where the scan stopped, so a caller that goes on has to seek.
int32_t Step::tryUuRun(int32_t dataAt, const unsigned char* xlat, const char* table)
{
    seek(dataAt);
    char first[kMimeLineRead + 1];
    if (readLine(first) < 0)
        return 0;
    const std::vector<const char*> names = boundaryNames();
    return Scan_UU(e, s, in, first, names.data(), xlat, table);
}

// Decides whether a "begin" line really opens encoded data by testing the lines below it. Plain
// text can start a line with that word, so the word alone is not enough.
int32_t Step::encodedRunAt(int32_t position, char* line, int32_t length)
{
    const char* begin = beginWord(line);
    if (begin == nullptr)
        return 0;
    // The whole "begin" line, so that a long name is read up to its end of line.
    char whole[kBeginLineRoom];
    // line holds one read of at most kMimeLineRead bytes.
    size_t used = std::min<size_t>(static_cast<size_t>(length), kMimeLineRead);
    std::memcpy(whole, line, used);
    whole[used] = '\0';
    int32_t pieceLength = length;
    char piece[kMimeLineRead + 1];
    const char* last = line;
    // Goes on while a read filled up without reaching a line end or a NUL. Bytes beyond the buffer
    // are read but dropped, so dataAt still falls after the line.
    while (
        pieceLength > 0 && !isEolByte(last[pieceLength - 1]) && std::strlen(last) == static_cast<size_t>(pieceLength)) {
        pieceLength = readLine(piece);
        if (pieceLength <= 0)
            break;
        const size_t fits = std::min<size_t>(static_cast<size_t>(pieceLength), sizeof whole - 1 - used);
        std::memcpy(whole + used, piece, fits);
        used += fits;
        whole[used] = '\0';
        last = piece;
    }
    const int32_t dataAt = tell();
    int32_t kind = 0;
    // The message's own alphabet comes before the standard ones, and UU before XX. The first that
    // fits wins, so the order settles runs that would fit more than one.
    if (s->uu_table != nullptr && tryUuRun(dataAt, nullptr, reinterpret_cast<const char*>(s->uu_table + 256)) != 0)
        kind = MIME_KIND_UU_TABLE;
    else if (tryUuRun(dataAt, UUxlat, nullptr) != 0)
        kind = MIME_KIND_UU;
    else if (tryUuRun(dataAt, XXxlat, nullptr) != 0)
        kind = MIME_KIND_XX;
    // A second, looser chance for lines such as "begin 644 name": one valid UU line among the next
    // two that are not blank is enough. A damaged first data line therefore does not hide the
    // file, while an "end" before such a line does end the attempt.
    if (kind == 0 && beginModeName(whole)) {
        seek(dataAt);
        char next[kMimeLineRead + 1];
        for (int nonEmpty = 0; nonEmpty < 2 && readLine(next) >= 0;) {
            if (blankLine(next))
                continue;
            ++nonEmpty;
            if (endWord(next))
                break;
            if (MMValidData(MM_CLASS_UU, next, nullptr, nullptr) != 0) {
                kind = MIME_KIND_UU;
                break;
            }
        }
    }
    // A table goes with the "begin" line after it. When that line opens no run, the table is
    // dropped, so that it is not tried on a later one.
    if (kind == 0) {
        Pfree(s->uu_table);
        s->uu_table = nullptr;
        seek(dataAt);
        return 0;
    }
    takeBeginName(whole);
    s->part_start = position;
    s->data_start = dataAt;
    s->next_start = -1;
    return found(kind);
}

// Reads the two lines below a "table" line as an alphabet of 64 different characters. On success
// the stream stays behind them, which is how run() sees that they were used; on failure it goes
// back to just after the "table" line and an earlier table is kept.
void Step::tableAt(int32_t position, int32_t length)
{
    const int32_t after = position + length;
    char lines[2][kTableLineRead + 1];
    bool good = true;
    for (auto& line : lines) {
        const int32_t n = readLine(line, kTableLineRead);
        // The line must hold at least 32 characters before its line end, or the copies below would
        // take in the line end and stale bytes. Longer lines are accepted and the rest is ignored.
        if (n < 0 || std::strcspn(line, "\r\n") < kTableHalf) {
            good = false;
            break;
        }
    }
    auto* table = good ? static_cast<unsigned char*>(Pmalloc(kTableRoom)) : nullptr;
    if (table != nullptr) {
        std::memset(table, 0xFF, 256);
        char* alphabet = reinterpret_cast<char*>(table + 256);
        std::memcpy(alphabet, lines[0], kTableHalf);
        std::memcpy(alphabet + kTableHalf, lines[1], kTableHalf);
        alphabet[2 * kTableHalf] = '\0';
        for (size_t i = 0; i < 2 * kTableHalf && good; ++i) {
            const auto c = static_cast<unsigned char>(alphabet[i]);
            // An entry already set means that the character occurs twice. Such a table could not
            // be reversed, so the loop stops and the table is refused.
            good = table[c] == 0xFF;
            table[c] = static_cast<unsigned char>(i);
        }
    }
    if (!good || table == nullptr) {
        Pfree(table);
        seek(after);
        return;
    }
    Pfree(s->uu_table);
    s->uu_table = table;
}

// Tells whether the lines from position on are Base64 up to the next boundary line, or to the end
// of the data. With no boundary known, a line starting with "--" ends the test as well. On success
// the stream is left at position, where the body starts.
bool Step::base64Below(int32_t position)
{
    // Saves reading the same lines again for each line of a long text. If the line at 500 was
    // found bad, a call for 300 would run into it too and is answered at once.
    if (notBase64At >= 0 && position < notBase64At)
        return false;
    // Where the caller's walk goes on when the body does not start here: past its line. Going
    // back to that line's start would read it again, and again, when it is itself the first
    // line that is not base64.
    const int32_t resume = tell();
    seek(position);
    char line[kMimeLineRead + 1];
    bool valid = true;
    for (;;) {
        const int32_t at = tell();
        if (readLine(line) < 0)
            break;
        if (s->boundaries != nullptr ? matchBoundary(line) != nullptr : (line[0] == '-' && line[1] == '-'))
            break;
        if (blankLine(line))
            continue;
        if (MMValidData(MM_CLASS_B64, line, nullptr, nullptr) == 0) {
            // Remembers the start of the offending line; a later call from that line or below it
            // is still tested in full.
            notBase64At = at;
            valid = false;
            break;
        }
    }
    seek(valid ? position : resume);
    return valid;
}

// Takes one line of a header block. An empty line ends the block, a named field is collected, and
// another line just marks the block as open, unless it turns out to be the start of a Base64 body.
// Returns a kind when ending the block led to a part.
int32_t Step::headerLine(int32_t position, char* line, int32_t length, bool& blockEnded)
{
    blockEnded = false;
    char field[MM_FIELD_ROOM];
    // The added byte is the NUL. A copy is worked on because endHeaderBlock needs the untouched
    // line to find its line end.
    std::memcpy(field, line, static_cast<size_t>(length) + 1);
    int64_t fieldAt = position;
    const char* fieldEnd = ScanHeaderLine(in, e, s->gets, field, length, s, &fieldAt);
    if (fieldEnd == nullptr)
        return 0;
    const size_t fieldLength = static_cast<size_t>(fieldEnd - field);
    // The field must be nothing but one or two line-end bytes. A line with spaces in it does not
    // end the block.
    if (fieldLength > 0 && fieldLength <= 2 && std::strspn(field, "\r\n") == fieldLength) {
        blockEnded = true;
        return endHeaderBlock(position, tell(), line, length);
    }
    if (ParseEntityName(nullptr, field, 0) != nullptr) {
        if (collectField(headers, field, position, s->declared_encodings))
            state = State::InHeader;
        return 0;
    }
    state = State::InHeader;
    // The block skipped before declared Base64, yet its body did not follow directly. If the lines
    // from here on are Base64, this is that body, and it starts with this line, without an empty
    // line before it.
    if ((skippedDeclared & (1 << MIME_KIND_BASE64)) != 0 && base64Below(position)) {
        blockEnded = true;
        return endHeaderBlock(position, position, nullptr, 0);
    }
    return 0;
}

// Settles what the finished block describes: a multipart opens a boundary, an encapsulated message
// sends the walk into another header block, and the rest goes to the decoders. A null blank means
// that no empty line was seen, and the message's line end is then left as it was.
int32_t Step::endHeaderBlock(int32_t blankAt, int32_t bodyStart, const char* blank, int32_t blankLength)
{
    s->headers_end = blankAt;
    s->body_start = bodyStart;
    if (firstBlock) {
        if (blank != nullptr)
            grabEol(blank, blankLength, s->msg_eol);
        s->msg_headers_end = blankAt;
        s->msg_body_start = bodyStart;
    }
    // Has to come before the discards below, which clear the fields the record is filled from.
    if (collectingMessage)
        recordMessage(messageStart);
    firstBlock = false;
    collectingMessage = false;

    int32_t declared = s->declared_encodings;
    const char* type = headers.contentType.c_str();
    if (_MM_strnicmp_2(type, "multipart/", 10) == 0) {
        const int32_t subtype = subtypeCode(type + 10);
        const std::string boundary =
            headers.hasBoundary && !headers.boundary.empty() ? headers.boundary : guessBoundary(bodyStart);
        // The outer boundary is a copy, because the stack entry is freed from the stack once its
        // closing line has been read while insertion still needs the name. Only the first
        // multipart sets it.
        if (!boundary.empty() && pushBoundary(s, boundary.c_str(), subtype) && s->outer_boundary == nullptr)
            s->outer_boundary = copyBoundary(s->boundaries, subtype);
        s->boundary_pos = -1;
        // Whatever encoding the multipart's header declares, the text before its first boundary
        // line is handed out as a plain text part.
        declared = 1 << MIME_KIND_TEXT;
    } else if (_MM_stricmp_2(type, "message/rfc822") == 0 && (declared & ~(1 << MIME_KIND_TEXT)) == 0) {
        // The encapsulated message's own header block follows.
        discard();
        s->declared_encodings = 0;
        state = State::HeaderStart;
        collectingMessage = true;
        messageStart = bodyStart;
        seek(bodyStart);
        return 0;
    }
    if (declared == 0)
        declared = 1 << MIME_KIND_TEXT;
    s->declared_encodings = declared;
    const int32_t kind = tryDecoders(bodyStart);
    if (kind != 0)
        return kind;
    // No declared encoding fits the body: read it as a header block of its own.
    discard();
    // Kept so that headerLine can still recognise the Base64 body if it turns up further down.
    skippedDeclared = declared;
    s->declared_encodings = 0;
    state = State::HeaderStart;
    seek(bodyStart);
    return 0;
}

// Tries the declared encodings from the most recognisable to the least. BinHex, UU, XX and Base64
// have to pass a look at the data; quoted-printable and text have no such test and are accepted as
// declared. The last two steps accept a sole declared encoding on weaker signs. Returns 0 when
// nothing fits.
int32_t Step::tryDecoders(int32_t bodyStart)
{
    const int32_t declared = s->declared_encodings;
    auto has = [declared](int32_t kind) { return (declared & (1 << kind)) != 0; };
    char line[kMimeLineRead + 1];
    if (has(MIME_KIND_BINHEX)) {
        seek(bodyStart);
        int32_t at = skipEmptyLines();
        int32_t length = readLine(line);
        // The usual BinHex remark may stand above the data; the line that counts is then the next
        // one that is not blank.
        if (length >= 0 && isBinhexComment(line)) {
            at = skipEmptyLines();
            length = readLine(line);
        }
        if (length >= 0 && line[0] == ':') {
            const int32_t kind = binhexAt(at, line, length);
            if (kind != 0)
                return kind;
        }
    }
    for (const int32_t kind : {MIME_KIND_UU, MIME_KIND_XX}) {
        if (!has(kind))
            continue;
        seek(bodyStart);
        const int32_t first = skipEmptyLines();
        int32_t dataAt = first;
        const int32_t length = readLine(line);
        // The comparison with line itself leaves out "<pre>begin". Without a begin line the data
        // is taken to start at the first line that is not blank.
        const bool begin = length >= 0 && beginWord(line) == line;
        if (begin)
            dataAt = first + length;
        // tryUuRun reads into its own buffer, so line still holds the begin line whose name is
        // taken next.
        if (tryUuRun(dataAt, kind == MIME_KIND_UU ? UUxlat : XXxlat, nullptr) != 0) {
            if (begin)
                takeBeginName(line);
            s->part_start = first;
            s->data_start = dataAt;
            s->next_start = -1;
            return found(kind);
        }
    }
    if (has(MIME_KIND_BASE64)) {
        seek(bodyStart);
        const int32_t first = skipEmptyLines();
        if (readLine(line) >= 0) {
            const std::vector<const char*> names = boundaryNames();
            if (Scan_B64(s, e, in, line, names.data()) != 0) {
                s->part_start = s->data_start = first;
                s->next_start = -1;
                return found(MIME_KIND_BASE64);
            }
        }
    }
    for (const int32_t kind : {MIME_KIND_QP, MIME_KIND_TEXT}) {
        if (has(kind)) {
            s->part_start = s->data_start = bodyStart;
            s->next_start = -1;
            return found(kind);
        }
    }
    // With UU or XX as the only declaration, a first line starting with "begin" is enough, even
    // though the scan above refused the data. With a second encoding declared the comparison fails
    // and this step is passed over.
    if (declared == 1 << MIME_KIND_UU || declared == 1 << MIME_KIND_XX) {
        seek(bodyStart);
        const int32_t first = skipEmptyLines();
        const int32_t length = readLine(line);
        if (length >= 0 && std::strncmp(line, "begin", 5) == 0) {
            takeBeginName(line);
            s->part_start = first;
            s->data_start = first + length;
            s->next_start = -1;
            return found(declared == 1 << MIME_KIND_UU ? MIME_KIND_UU : MIME_KIND_XX);
        }
    }
    // Base64 as the only declaration is believed although the scan failed. The part then starts at
    // the body itself and not at its first line with content.
    if (declared == 1 << MIME_KIND_BASE64) {
        s->part_start = s->data_start = bodyStart;
        s->next_start = -1;
        return found(MIME_KIND_BASE64);
    }
    return 0;
}

// A message whose header block the data's end cuts off is still recorded. The next step then
// starts at the end in State::Body and returns 0, which ends the walk.
int32_t Step::endOfData(int32_t position)
{
    if (collectingMessage) {
        // There is no body to wrap, and CMPArchiveMIME_InsertBodyPart refuses the envelope when it
        // sees -1.
        if (firstBlock)
            s->msg_body_start = -1;
        recordMessage(messageStart);
        collectingMessage = false;
    }
    if (state != State::InHeader)
        return 0;
    s->part_start = s->next_start = position;
    s->data_start = -1;
    return found(MIME_KIND_NO_BODY);
}

// The first step sets up the message from part_start on; a later one goes on in State::Body from
// the part_start it finds in the scan. For each line the boundary test comes first, then the
// starts of encoded runs, and last the header reading, so a delimiter is not mistaken for data.
int32_t Step::run(bool nextStep)
{
    s->declared_encodings = 0;
    s->part_eol = nullptr;
    int32_t start = s->part_start;
    char line[kMimeLineRead + 1];
    if (!nextStep) {
        seek(start);
        start = skipEmptyLines();
        const int32_t length = readLine(line);
        if (length < 0)
            return 0;
        grabEol(line, length, s->msg_eol);
        seek(start);
        const char* extension = nullptr;
        // Tested before the lines are taken for headers, since a container may be bare Base64 with
        // no header at all. The test reads ahead, which is why the stream is set back to start
        // before the loop.
        if (MMHeadlessBase64Test(e, in, &extension) != 0) {
            s->part_start = s->data_start = start;
            s->next_start = -1;
            return found(MIME_KIND_BASE64, extension);
        }
        s->msg_start = s->headers_start = start;
        state = State::HeaderStart;
        firstBlock = true;
        collectingMessage = true;
        messageStart = start;
        watching = line[std::strspn(line, " \t\r\n")] == '<';
    }
    seek(start);
    for (;;) {
        const int32_t position = tell();
        const int32_t length = readLine(line);
        if (length < 0)
            return endOfData(position);
        // The watch looks at each line until it reports HTML. From the next line on the reader is
        // html_gets, and as it is stored in the scan, later steps keep it.
        if (watching && MMHtmlWatch(&htmlState, line) != 0) {
            s->gets = html_gets;
            watching = false;
        }
        if (Boundary* b = s->boundaries != nullptr ? matchBoundary(line) : nullptr) {
            bool handled = false;
            const int32_t kind = onBoundary(b, position, line, length, handled);
            if (kind != 0)
                return kind;
            continue;
        }
        // If this is not BinHex, the stream is back behind the line and the line can still be read
        // as part of a header below.
        if (line[0] == ':') {
            if (binhexAt(position, line, length) != 0)
                return s->kind;
        } else if (beginWord(line) != nullptr) {
            const int32_t kind = encodedRunAt(position, line, length);
            if (kind != 0)
                return kind;
            // The failed attempt read further lines; the walk has to go on right behind this one
            // or they would be skipped.
            seek(position + length);
        } else if (std::strncmp(line, "table", 5) == 0) {
            tableAt(position, length);
            // A stream that is no longer right behind the "table" line shows that tableAt took the
            // two alphabet lines. They are then finished with and must not reach the header
            // reading.
            if (s->uu_table != nullptr && tell() != position + length)
                continue;
        }
        if (state == State::Body)
            continue;
        bool blockEnded = false;
        const int32_t kind = headerLine(position, line, length, blockEnded);
        if (kind != 0)
            return kind;
    }
}

} // namespace

// Builds a new Step for each call, so header fields collected in one step do not reach the next
// part. Both the scan and the engine are borrowed for the call.
int32_t findFileMime(MimeScan* scan, COORD_CLID* engine, bool nextStep)
{
    Step step(scan, engine);
    return step.run(nextStep);
}

} // namespace zetfss
