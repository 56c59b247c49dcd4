// The part builder of the alert insertion: a boundary line, the content fields the caller's list
// asks for, and the text in the transfer encoding given (Base64 lines of 76 characters,
// quoted-printable, or text with its line ends made the message's own).
#include "PartBuilder.h"
#include "MimePartHeaders.h"
#include "MimeWriters.h"

#include "zetfss_archive.h"
#include "zetfss_streams.h"

#include "zetalloc.h"

#include <algorithm>
#include <cstring>

namespace zetfss {

namespace {

// Writes a MIME body part to an output stream in the order boundary line, content fields, blank
// line, encoded text. buildPart puts the text through encode_content, which copies it into a
// memory file and lets Encode read it back piece by piece in the wanted encoding. One list of name
// and value pairs, ended by a null name, serves two readers: assembleValue takes the Content-Type
// parameters and mime_build_header the names ending in a colon. Results are 0 for success, and the
// first failure stops the writing.
constexpr uint32_t kBadEncoding = 2;
// 57 bytes are 19 groups of three, which give 19 * 4 = 76 characters, so a full line needs no
// padding.
constexpr uint32_t kBase64BytesPerLine = 57;
// The line reader's size arguments: text pieces of at most 98 bytes, quoted-printable ones of 254.
constexpr int32_t kTextPiece = 99;
constexpr int32_t kQpPiece = 255;
constexpr uint32_t kReadBuffer = 2048;

bool endsWith(const char* name, char c)
{
    // The length test keeps an empty name from being read before its start.
    const size_t n = std::strlen(name);
    return n > 0 && name[n - 1] == c;
}

// With type "text/plain" and the pairs "charset=" / "utf-8", "format" / "flowed", "X-A:" / "1",
// the result is: text/plain; charset="utf-8"; format=flowed. A name ending in "=" gets its value
// quoted, and the colon name is left to mime_build_header.
std::string assembleValue(const char* type, const char* const* list)
{
    std::string value = type;
    for (const char* const* p = list; p != nullptr && *p != nullptr; p += 2) {
        const char* name = p[0];
        const char* parameter = p[1];
        if (endsWith(name, ':'))
            continue;
        value += "; ";
        if (endsWith(name, '=')) {
            // Without a value the "=" is dropped too, so "name=" leaves just "name".
            if (parameter == nullptr) {
                value.append(name, std::strlen(name) - 1);
            } else {
                value += name;
                value += '"';
                value += parameter;
                value += '"';
            }
        } else {
            value += name;
            if (parameter != nullptr) {
                value += '=';
                value += parameter;
            }
        }
    }
    return value;
}

uint32_t put(COORD_CLID* e, CMP_StreamO* out, const std::string& text)
{
    return CMP_Stream_O_Write(e, out, text.data(), static_cast<uint32_t>(text.size()));
}

// Calls `piece` with each line the reader gives for size argument `n`, until the data ends.
template <typename Piece> uint32_t eachLine(COORD_CLID* e, CMP_StreamI* in, int32_t n, Piece piece)
{
    // Sized for the largest piece in use; a larger `n` passed in needs a larger buffer here.
    char line[kQpPiece + 1];
    while (const char* end = CMP_Stream_I_Gets(e, line, n, in))
        if (const uint32_t result = piece(line, end); result != 0)
            return result;
    // The reader gives null both at the end of the data and on an error, and only the stream's
    // error word tells them apart.
    return in->x.error == CMP_STREAM_EOF ? 0 : in->x.error;
}

uint32_t encodeBase64(COORD_CLID* e, CMP_StreamI* in, CMP_StreamO* out, const char* eol)
{
    unsigned char bytes[kBase64BytesPerLine];
    while (const uint32_t n = CMP_Stream_I_GetN(e, in, bytes, kBase64BytesPerLine))
        if (const uint32_t result = put(e, out, encodeLine(bytes, n, 0, B64table) + eol); result != 0)
            return result;
    if (in->x.error != 0 && in->x.error != CMP_STREAM_EOF)
        return in->x.error;
    // The last line already has its line end, so this adds an empty line: "abc" becomes "YWJj" and
    // two line ends, and empty input gives one.
    return put(e, out, eol);
}

// No encoding given means plain text.
int32_t kindOf(const char* encoding)
{
    return encoding != nullptr ? encodingFromCtenc(encoding) : MIME_KIND_TEXT;
}

bool encodable(int32_t kind)
{
    return kind == MIME_KIND_BASE64 || kind == MIME_KIND_QP || kind == MIME_KIND_TEXT;
}

// The caller owns the copy, which comes from Pmalloc; null means there was no memory.
char* copyText(const std::string& text)
{
    auto* copy = static_cast<char*>(Pmalloc(static_cast<uint32_t>(text.size()) + 1));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

uint32_t encodeText(COORD_CLID* e, CMP_StreamI* in, CMP_StreamO* out, const char* eol)
{
    return eachLine(e, in, kTextPiece, [&](const char* begin, const char* end) {
        const char* stop = end;
        while (stop > begin && (stop[-1] == '\r' || stop[-1] == '\n' || stop[-1] == '\0'))
            --stop;
        uint32_t result = CMP_Stream_O_Write(e, out, begin, static_cast<uint32_t>(stop - begin));
        // A line end is written only where the piece had one, so a long line is not broken: 150
        // characters arrive as 98 and 52, and only the second piece is followed by `eol`.
        if (result == 0 && stop != end)
            result = CMP_Stream_O_Write(e, out, eol, static_cast<uint32_t>(std::strlen(eol)));
        return result;
    });
}

uint32_t buildPart(COORD_CLID* e, CMP_StreamO* out, const char* boundary, const char* eol, const char* text,
    uint32_t size, const char* encoding, const char* contentType, const char* const* list)
{
    // Checked before the first write, so a refused encoding leaves the output untouched.
    if (!encodable(kindOf(encoding)))
        return kBadEncoding;
    // Parameters need a Content-Type to hang on, so any non-empty list brings in the default type,
    // even one holding only extra fields.
    const bool listGiven = list != nullptr && *list != nullptr;
    if (contentType == nullptr && listGiven)
        contentType = "text/plain";
    // No line end is written ahead of the boundary, so the output must already stand at the start
    // of a line.
    std::string part = std::string("--") + boundary + eol;
    if (contentType != nullptr)
        part += "Content-Type: " + assembleValue(contentType, list) + eol;
    if (encoding != nullptr)
        part += std::string("Content-Transfer-Encoding: ") + encoding + eol;
    uint32_t result = put(e, out, part);
    if (result == 0)
        result = mime_build_header(e, out, eol, &list);
    // The empty line ends the fields; what follows is body.
    if (result == 0)
        result = put(e, out, eol);
    if (result == 0)
        result = encode_content(e, out, text, size, encoding, eol);
    // The closing line end lets a following boundary start on its own line.
    return result != 0 ? result : put(e, out, eol);
}

} // namespace zetfss

extern "C" {

uint32_t build_part(CMP_StreamO* out, COORD_CLID* engine, const char* boundary, const char* eol, const char* text,
    uint32_t size, const char* encoding, const char* contentType, const char* const* const* list)
{
    const uint32_t result = zetfss::buildPart(
        engine, out, boundary, eol, text, size, encoding, contentType, list != nullptr ? *list : nullptr);
    // A failed build is not flushed, and its error is the one returned.
    return result != 0 ? result : CMP_Stream_O_Flush(engine, out);
}

char* mime_assemble_header_value(const char* type, const char* const* const* list)
{
    if (type == nullptr)
        return nullptr;
    return zetfss::copyText(zetfss::assembleValue(type, list != nullptr ? *list : nullptr));
}

char* NewHeader(const char* boundary)
{
    if (boundary == nullptr)
        return nullptr;
    return zetfss::copyText(std::string("multipart/mixed; boundary=\"") + boundary + "\"");
}

uint32_t build_value(COORD_CLID* engine, CMP_StreamO* out, const char* value)
{
    // A null value writes nothing and counts as success, so a field without a value still gets its
    // name, space and line end.
    return value != nullptr ? CMP_Stream_O_Write(engine, out, value, static_cast<uint32_t>(std::strlen(value))) : 0;
}

// The name brings its own colon: "X-A:" and "1" give "X-A: 1".
uint32_t build_field(COORD_CLID* engine, CMP_StreamO* out, const char* name, const char* value, const char* eol)
{
    uint32_t result = build_value(engine, out, name);
    if (result == 0)
        result = SoPutByte(engine, out, ' ');
    if (result == 0)
        result = build_value(engine, out, value);
    return result != 0 ? result : build_value(engine, out, eol);
}

uint32_t mime_build_header(COORD_CLID* engine, CMP_StreamO* out, const char* eol, const char* const* const* list)
{
    for (const char* const* p = list != nullptr ? *list : nullptr; p != nullptr && *p != nullptr; p += 2)
        if (zetfss::endsWith(p[0], ':'))
            if (const uint32_t result = build_field(engine, out, p[0], p[1], eol); result != 0)
                return result;
    return 0;
}

uint32_t VOpenStrZ(COORD_CLID* engine, MemFile** file, const char* text, uint32_t size)
{
    // UINT32_MAX asks for the length of a null-terminated text; with any other size the text may
    // hold null bytes.
    if (size == UINT32_MAX)
        size = static_cast<uint32_t>(std::strlen(text));
    if (const uint32_t opened = VOpenMEM_COORD(engine, file, size); opened != 0)
        return opened;
    // On a short write the file is closed and the pointer cleared, so the caller has a file to
    // close only on success.
    if (size != 0 && VWriteAtOffset(engine, (*file)->access, 0, text, size) != size) {
        VCloseMEM_COORD(engine, *file);
        *file = nullptr;
        return CMP_STREAM_WRITE_ERROR;
    }
    return 0;
}

uint32_t Encode(COORD_CLID* engine, CMP_StreamI* in, CMP_StreamO* out, const char* encoding, const char* eol)
{
    const int32_t kind = zetfss::kindOf(encoding);
    if (kind == MIME_KIND_BASE64)
        return zetfss::encodeBase64(engine, in, out, eol);
    if (kind == MIME_KIND_QP) {
        // One encoder serves all the pieces, since it carries the column from one to the next when
        // a line is longer than a piece.
        zetfss::QuotedPrintable encoder;
        return zetfss::eachLine(engine, in, zetfss::kQpPiece,
            [&](const char* begin, const char* end) { return zetfss::put(engine, out, encoder.piece(begin, end, eol)); });
    }
    if (kind == MIME_KIND_TEXT)
        return zetfss::encodeText(engine, in, out, eol);
    return zetfss::kBadEncoding;
}

uint32_t encode_content(
    COORD_CLID* engine, CMP_StreamO* out, const char* text, uint32_t size, const char* encoding, const char* eol)
{
    if (!zetfss::encodable(zetfss::kindOf(encoding)))
        return zetfss::kBadEncoding;
    MemFile* content = nullptr;
    // Any failure here, a short write included, is reported as CMP_NO_MEMORY.
    if (VOpenStrZ(engine, &content, text, size) != 0)
        return CMP_NO_MEMORY;
    CMP_StreamI in;
    uint32_t result = CMP_Stream_I_Open(&in, zetfss::kReadBuffer);
    if (result == 0) {
        result = CMP_Stream_I_Bind(engine, &in, content->access);
        if (result == 0)
            result = CMP_Stream_I_Seek(engine, &in, 0, 0);
        if (result == 0)
            result = Encode(engine, &in, out, encoding, eol);
        // The stream is closed only if it opened, and before the memory file it reads from.
        CMP_Stream_I_Close(engine, &in);
    }
    VCloseMEM_COORD(engine, content);
    return result;
}

} // extern "C"
