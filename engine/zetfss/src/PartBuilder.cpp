// The part builder of the alert insertion: a boundary line, the content fields the caller's list
// asks for, and the text in the transfer encoding given (Base64 lines of 76 characters,
// quoted-printable, or text with its line ends made the message's own).
#include "PartBuilder.h"
#include "MimePartHeaders.h"
#include "MimeWriters.h"
#include "ScratchFiles.h"

#include "zetfss_archive.h"
#include "zetfss_streams.h"

#include <algorithm>
#include <cstring>

namespace zetfss {

namespace {

constexpr uint32_t kBadEncoding = 2;
constexpr uint32_t kBase64BytesPerLine = 57;
// The line reader's size arguments: text pieces of at most 98 bytes, quoted-printable ones of 254.
constexpr int32_t kTextPiece = 99;
constexpr int32_t kQpPiece = 255;
constexpr uint32_t kReadBuffer = 2048;

bool endsWith(const char* name, char c)
{
    const size_t n = std::strlen(name);
    return n > 0 && name[n - 1] == c;
}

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
    char line[kQpPiece + 1];
    while (const char* end = CMP_Stream_I_Gets(e, line, n, in))
        if (const uint32_t result = piece(line, end); result != 0)
            return result;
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
    return put(e, out, eol);
}

// The text in the transfer encoding of `kind`, read from a memory file that holds it.
uint32_t encodeContent(COORD_CLID* e, CMP_StreamO* out, const char* text, uint32_t size, int32_t kind,
    const char* eol)
{
    ScratchFile content(e, size);
    if (content.state() != 0)
        return 1;
    if (const uint32_t written = CMP_Stream_O_Write(e, content.out(), text, size); written != 0)
        return written;
    if (const uint32_t finished = content.finish(); finished != 0)
        return finished;
    CMP_StreamI in;
    if (CMP_Stream_I_Open(&in, kReadBuffer) != 0)
        return 1;
    uint32_t result = CMP_Stream_I_Bind(e, &in, content.element());
    if (result == 0)
        result = CMP_Stream_I_Seek(e, &in, 0, 0);
    if (result == 0 && kind == MIME_KIND_BASE64) {
        result = encodeBase64(e, &in, out, eol);
    } else if (result == 0 && kind == MIME_KIND_QP) {
        QuotedPrintable encoder;
        result = eachLine(
            e, &in, kQpPiece, [&](const char* begin, const char* end) { return put(e, out, encoder.piece(begin, end, eol)); });
    } else if (result == 0) {
        result = encodeText(e, &in, out, eol);
    }
    CMP_Stream_I_Close(e, &in);
    return result;
}

} // namespace

uint32_t encodeText(COORD_CLID* e, CMP_StreamI* in, CMP_StreamO* out, const char* eol)
{
    return eachLine(e, in, kTextPiece, [&](const char* begin, const char* end) {
        const char* stop = end;
        while (stop > begin && (stop[-1] == '\r' || stop[-1] == '\n' || stop[-1] == '\0'))
            --stop;
        uint32_t result = CMP_Stream_O_Write(e, out, begin, static_cast<uint32_t>(stop - begin));
        if (result == 0 && stop != end)
            result = CMP_Stream_O_Write(e, out, eol, static_cast<uint32_t>(std::strlen(eol)));
        return result;
    });
}

uint32_t buildPart(COORD_CLID* e, CMP_StreamO* out, const char* boundary, const char* eol, const char* text,
    uint32_t size, const char* encoding, const char* contentType, const char* const* list)
{
    const int32_t kind = encoding != nullptr ? encodingFromCtenc(encoding) : MIME_KIND_TEXT;
    if (kind != MIME_KIND_BASE64 && kind != MIME_KIND_QP && kind != MIME_KIND_TEXT)
        return kBadEncoding;
    const bool listGiven = list != nullptr && *list != nullptr;
    if (contentType == nullptr && listGiven)
        contentType = "text/plain";
    std::string part = std::string("--") + boundary + eol;
    if (contentType != nullptr)
        part += "Content-Type: " + assembleValue(contentType, list) + eol;
    if (encoding != nullptr)
        part += std::string("Content-Transfer-Encoding: ") + encoding + eol;
    for (const char* const* p = list; p != nullptr && *p != nullptr; p += 2)
        if (endsWith(p[0], ':'))
            part += std::string(p[0]) + " " + (p[1] != nullptr ? p[1] : "") + eol;
    part += eol;
    uint32_t result = put(e, out, part);
    if (result == 0)
        result = encodeContent(e, out, text, size, kind, eol);
    return result != 0 ? result : put(e, out, eol);
}

} // namespace zetfss

extern "C" uint32_t build_part(CMP_StreamO* out, COORD_CLID* engine, const char* boundary, const char* eol,
    const char* text, uint32_t size, const char* encoding, const char* contentType, const char* const* const* list)
{
    const uint32_t result = zetfss::buildPart(
        engine, out, boundary, eol, text, size, encoding, contentType, list != nullptr ? *list : nullptr);
    return result != 0 ? result : CMP_Stream_O_Flush(engine, out);
}
