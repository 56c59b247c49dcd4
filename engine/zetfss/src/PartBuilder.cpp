// The part builder of the alert insertion: a boundary line, the content fields the caller's list
// asks for, and the text in the transfer encoding given (Base64 lines of 76 characters,
// quoted-printable, or text with its line ends made the message's own).
#include "PartBuilder.h"
#include "MimePartHeaders.h"
#include "MimeWriters.h"

#include "zetfss_archive.h"
#include "zetfss_streams.h"

#include <algorithm>
#include <cstring>

namespace zetfss {

namespace {

constexpr uint32_t kBadEncoding = 2;
constexpr size_t kBase64BytesPerLine = 57;
constexpr size_t kTextPiece = 98;
constexpr size_t kQpPiece = 254;

bool endsWith(const char* name, char c)
{
    const size_t n = std::strlen(name);
    return n > 0 && name[n - 1] == c;
}

// Splits the text as the line reader does: a piece ends after CR, LF, CR LF or NUL, or after
// `limit` bytes.
template <typename Piece> void pieces(const char* text, size_t size, size_t limit, Piece piece)
{
    size_t i = 0;
    while (i < size) {
        size_t n = 0;
        bool ended = false;
        while (i + n < size && n < limit && !ended) {
            const char c = text[i + n++];
            if (c == '\r' && i + n < size && text[i + n] == '\n')
                ++n;
            ended = c == '\r' || c == '\n' || c == '\0';
        }
        piece(text + i, text + i + n);
        i += n;
    }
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

} // namespace

std::string textBody(const char* text, size_t size, const char* eol)
{
    std::string out;
    pieces(text, size, kTextPiece, [&](const char* begin, const char* end) {
        const char* stop = end;
        while (stop > begin && (stop[-1] == '\r' || stop[-1] == '\n' || stop[-1] == '\0'))
            --stop;
        out.append(begin, stop);
        if (stop != end)
            out += eol;
    });
    return out;
}

uint32_t buildPart(std::string& out, const char* boundary, const char* eol, const char* text, uint32_t size,
    const char* encoding, const char* contentType, const char* const* list)
{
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
    const int32_t kind = encoding != nullptr ? encodingFromCtenc(encoding) : MIME_KIND_TEXT;
    if (kind == MIME_KIND_BASE64) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text);
        for (size_t done = 0; done < size; done += kBase64BytesPerLine) {
            const auto n = static_cast<uint32_t>(std::min(kBase64BytesPerLine, size - done));
            part += encodeLine(bytes + done, n, 0, B64table) + eol;
        }
        part += eol;
    } else if (kind == MIME_KIND_QP) {
        QuotedPrintable encoder;
        pieces(
            text, size, kQpPiece, [&](const char* begin, const char* end) { part += encoder.piece(begin, end, eol); });
    } else if (kind == MIME_KIND_TEXT) {
        part += textBody(text, size, eol);
    } else {
        return kBadEncoding;
    }
    part += eol;
    out += part;
    return 0;
}

} // namespace zetfss

extern "C" uint32_t build_part(CMP_StreamO* out, COORD_CLID* engine, const char* boundary, const char* eol,
    const char* text, uint32_t size, const char* encoding, const char* contentType, const char* const* const* list)
{
    std::string part;
    const uint32_t result
        = zetfss::buildPart(part, boundary, eol, text, size, encoding, contentType, list != nullptr ? *list : nullptr);
    if (result != 0)
        return result;
    if (const uint32_t written = CMP_Stream_O_Write(engine, out, part.data(), static_cast<uint32_t>(part.size()));
        written != 0)
        return written;
    return CMP_Stream_O_Flush(engine, out);
}
