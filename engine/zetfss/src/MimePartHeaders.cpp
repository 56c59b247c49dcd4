// Reading the fields of a header block that the parser keeps. The three content fields take their
// value up to the first ";" without comments and read their parameters from there; the others
// keep their whole value. Fields are matched on their whole name, without case.
#include "MimePartHeaders.h"
#include "MimeText.h"

#include <cstring>
#include <vector>

namespace zetfss {

namespace {

// A header block of thousands of address fields must not grow one text without end.
constexpr size_t kMaxJoined = 8 * MM_FIELD_ROOM;

// Each loop tests the bounds before it reads a character, so an empty range is never read, and a
// range of spaces alone gives an empty string.
std::string trimmed(const char* begin, const char* end)
{
    while (begin < end && BoundedText::isSpace(*begin))
        ++begin;
    while (end > begin && BoundedText::isSpace(end[-1]))
        --end;
    return std::string(begin, end);
}

// Gathers repeated address fields into one text: "A" and then "B" give "A; B". An empty value adds
// nothing, so no separator is left without an address after it.
void join(std::string& list, const std::string& value)
{
    if (value.empty())
        return;
    if (!list.empty())
        list += "; ";
    list += value;
    // The cut follows the append, so the text passes the cap only for a moment, by at most one
    // value and its separator. It can end in the middle of an address.
    if (list.size() > kMaxJoined)
        list.resize(kMaxJoined);
}

struct Parameter {
    // Tells a parameter that is absent from one that is there with an empty value, since `value`
    // is empty in both cases.
    bool found = false;
    std::string value;
    std::string charset;
};

Parameter parameter(const char* parameters, MMValueReader reader, const char* wanted)
{
    // One buffer serves two results: the value at its start, and the charset
    // MM_PARAMETER_VALUE_ROOM bytes further on.
    std::vector<char> output(MM_PARAMETER_VALUE_ROOM + MM_PARAMETER_CHARSET_ROOM, '\0');
    int charsetFlag = 0;
    int malformed = 0;
    Parameter result;
    if (ParseParameterList(parameters, reader, wanted, output.data(), &charsetFlag, &malformed) == nullptr)
        return result;
    result.found = true;
    result.value = output.data();
    // The charset half is read only when the flag is set. An empty charset matters later: namePart
    // then decodes the encoded words of the value, and otherwise keeps the value as it stands.
    if (charsetFlag != 0)
        result.charset = output.data() + MM_PARAMETER_VALUE_ROOM;
    return result;
}

// The value up to ";" without comments; `parameters` receives where the parameters start.
std::string contentValue(const char* value, const char** parameters)
{
    char output[MM_FIELD_ROOM];
    *parameters = ParseVariable(";", value, output, sizeof output);
    return output;
}

// `name` points into the field and has no NUL after it, so the lengths must agree before the
// letters are compared. "Content-Type-X" starts with the 12 letters of "content-type" but is 14
// long, so it is not taken for it.
bool named(const char* name, size_t length, const char* lower)
{
    return std::strlen(lower) == length && _MM_strnicmp_2(name, lower, length) == 0;
}

} // namespace

int32_t encodingFromCtenc(const char* value)
{
    // Null and empty differ here: no value at all counts as text, while an empty string matches
    // none of the names below and ends as MIME_KIND_NONE.
    if (value == nullptr)
        return MIME_KIND_TEXT;
    if (_MM_stricmp_2(value, "base64") == 0)
        return MIME_KIND_BASE64;
    if (_MM_stricmp_2(value, "quoted-printable") == 0)
        return MIME_KIND_QP;
    if (_MM_stricmp_2(value, "7bit") == 0 || _MM_stricmp_2(value, "8bit") == 0 || _MM_stricmp_2(value, "binary") == 0)
        return MIME_KIND_TEXT;
    // From here on a part of the value is enough, which lets variants through: "mac-binhex40"
    // gives MIME_KIND_BINHEX and "x-uuencode" gives MIME_KIND_UU. The exact names have to be tried
    // before these loose ones.
    if (_MM_stristr_2(value, "binhex") != nullptr)
        return MIME_KIND_BINHEX;
    if (_MM_stristr_2(value, "uu") != nullptr)
        return MIME_KIND_UU;
    if (_MM_stristr_2(value, "xx") != nullptr)
        return MIME_KIND_XX;
    return MIME_KIND_NONE;
}

// ParseField finds the end of the name and ParseEntityName the start of the value; if either gives
// null, `h` and `declared` are left untouched. Most texts are assigned, so a repeated Subject
// leaves the last one, while the address fields go through join and add up.
bool collectField(PartHeaders& h, const char* field, int32_t position, int32_t& declared)
{
    const char* nameEnd = ParseField(field);
    const char* value = nameEnd != nullptr ? ParseEntityName(nullptr, field, 0) : nullptr;
    if (value == nullptr)
        return false;
    const size_t length = static_cast<size_t>(nameEnd - field);
    const std::string whole = trimmed(value, value + std::strlen(value));
    const char* parameters = nullptr;
    // Setting bit 0x20 turns an ASCII capital into its small letter ('C', 0x43, becomes 'c',
    // 0x63). The first letter only picks the group; named() still compares the whole name.
    switch (field[0] | 0x20) {
    case 'c':
        if (named(field, length, "content-type")) {
            h.hasContentType = true;
            // This call also sets `parameters`, so it must come before the parameter reads below.
            h.contentType = contentValue(value, &parameters);
            h.contentTypePos = position;
            // The type decides which parameters are read: a multipart gives its boundary, type and
            // start but no name, and other types give a name but no boundary.
            if (_MM_strnicmp_2(h.contentType.c_str(), "multipart/", 10) == 0) {
                const Parameter boundary = parameter(parameters, ParseBoundary, "boundary");
                h.hasBoundary = boundary.found;
                h.boundary = boundary.value;
                h.typeParameter = parameter(parameters, ParseValueDefault, "type").value;
                h.startParameter = parameter(parameters, ParseValueDefault, "start").value;
            } else {
                const Parameter name = parameter(parameters, ParseName, "name");
                h.hasName = name.found;
                h.name = name.value;
                h.nameCharset = name.charset;
                // A charset on a type outside "text/", such as "application/json; charset=utf-8",
                // is not kept.
                if (_MM_strnicmp_2(h.contentType.c_str(), "text/", 5) == 0)
                    h.charset = parameter(parameters, ParseValueDefault, "charset").value;
            }
            return true;
        }
        if (named(field, length, "content-transfer-encoding")) {
            h.hasTransferEncoding = true;
            h.transferEncoding = contentValue(value, &parameters);
            h.transferEncodingPos = position;
            const int32_t kind = encodingFromCtenc(h.transferEncoding.c_str());
            // An unknown encoding keeps its text in `h` but sets no bit. Bits add up over repeated
            // fields, so `declared` can hold several kinds while h.transferEncoding holds the last
            // value.
            if (kind != MIME_KIND_NONE)
                declared |= 1 << kind;
            return true;
        }
        if (named(field, length, "content-disposition")) {
            h.disposition = contentValue(value, &parameters);
            h.dispositionPos = position;
            const Parameter filename = parameter(parameters, ParseName, "filename");
            // True for an empty filename too; namePart goes by this flag, not by the text, when it
            // records the header position.
            h.hasFilename = filename.found;
            h.filename = filename.value;
            h.filenameCharset = filename.charset;
            return true;
        }
        if (named(field, length, "content-id")) {
            h.contentId = whole;
            return true;
        }
        if (named(field, length, "content-location")) {
            h.hasLocation = true;
            h.contentLocation = whole;
            return true;
        }
        if (named(field, length, "content-description")) {
            h.contentDescription = whole;
            return true;
        }
        if (named(field, length, "cc")) {
            join(h.cc, whole);
            return true;
        }
        return false;
    case 'd':
        if (named(field, length, "date")) {
            h.date = whole;
            return true;
        }
        return false;
    case 'n':
        if (named(field, length, "newsgroups")) {
            h.newsgroups = whole;
            return true;
        }
        return false;
    case 'm':
        if (named(field, length, "mime-version")) {
            h.mimeVersion = whole;
            return true;
        }
        if (named(field, length, "message-id")) {
            h.messageId = whole;
            return true;
        }
        return false;
    case 's':
        if (named(field, length, "subject")) {
            h.subject = whole;
            h.subjectPos = position;
            return true;
        }
        if (named(field, length, "sender")) {
            join(h.sender, whole);
            return true;
        }
        return false;
    case 'x':
        if (named(field, length, "x-mms-message-type")) {
            h.mmsMessageType = whole;
            return true;
        }
        if (named(field, length, "x-mms-transaction-id")) {
            h.mmsTransactionId = whole;
            return true;
        }
        if (named(field, length, "x-mms-response-text")) {
            h.mmsResponseText = whole;
            return true;
        }
        return false;
    case 'f':
        if (named(field, length, "from")) {
            join(h.from, whole);
            return true;
        }
        return false;
    case 't':
        if (named(field, length, "to")) {
            join(h.to, whole);
            return true;
        }
        return false;
    case 'b':
        if (named(field, length, "bcc")) {
            join(h.bcc, whole);
            return true;
        }
        return false;
    case 'r':
        if (named(field, length, "reply-to")) {
            join(h.replyTo, whole);
            return true;
        }
        return false;
    default:
        return false;
    }
}

namespace {

// An empty value leaves the record's text as it was, so a missing field does not clear what is
// already there.
void setCtext(Ctext& ctext, const std::string& value)
{
    if (!value.empty())
        CtextUpdate(value.c_str(), &ctext, nullptr);
}

void setText(char*& text, const std::string& value)
{
    if (!value.empty())
        TextUpdate(&text, value.c_str());
}

} // namespace

// Subject, address lists and the MMS response text go into Ctext members, the remaining ones into
// plain texts. Content-ID, location, description and MIME version are not copied to the record.
void fillMessageRecord(MsgHeader* r, const PartHeaders& h)
{
    setCtext(r->subject, h.subject);
    setCtext(r->from, h.from);
    setCtext(r->to, h.to);
    setCtext(r->cc, h.cc);
    setCtext(r->bcc, h.bcc);
    setCtext(r->sender, h.sender);
    setCtext(r->replyTo, h.replyTo);
    setText(r->contentType, h.contentType);
    setText(r->typeParameter, h.typeParameter);
    setText(r->startParameter, h.startParameter);
    setText(r->charset, h.charset);
    setText(r->disposition, h.disposition);
    setText(r->date, h.date);
    setText(r->newsgroups, h.newsgroups);
    setText(r->messageId, h.messageId);
    setCtext(r->mmsResponseText, h.mmsResponseText);
    setText(r->mmsTransactionId, h.mmsTransactionId);
    setText(r->mmsMessageType, h.mmsMessageType);
}

} // namespace zetfss
