// Giving the current part a new file name inside the container: in its UU or XX "begin" line, and
// in the name and filename parameters of its content fields, written in the encoding the old name
// used. A container that must keep its size gets the new text padded to the old length, and a
// longer one is refused before anything is written.
#include "HeaderFilter.h"
#include "MimeScan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// These results tell the refusals apart: kReplaced for a message marked as replaced, kUnreadable
// when no header line can be read at the position, kMalformed when the field cannot be parsed or
// mixes charsets, kNoRename for a part kind the switch does not handle.
constexpr uint32_t kReplaced = 0x8000;
constexpr uint32_t kUnreadable = 6;
constexpr uint32_t kMalformed = 8;
constexpr uint32_t kNoRename = 12;
constexpr size_t kBeginNameRoom = 499;
constexpr size_t kNameRoom = 511;
constexpr size_t kFieldLimit = MM_FIELD_ROOM - 1;
// Together with kWordRoom this keeps the room in encodedWords above zero: 59 charset bytes make a
// lead of 64, and 68 - 64 - 2 leaves 2. A charset over 61 bytes would wrap the unsigned
// subtraction.
constexpr size_t kCharsetRoom = 59;
constexpr size_t kWordRoom = 68;

MimeScan* scanOf(CMPArchive* self)
{
    return static_cast<MimeScan*>(self->data);
}

// Takes the part's own line end, then the message's, then "\n"; an empty text counts as unset.
const char* partEol(const MimeScan* s)
{
    if (s->part_eol != nullptr && s->part_eol[0] != '\0')
        return s->part_eol;
    return s->msg_eol[0] != '\0' ? s->msg_eol : "\n";
}

// Puts `text` over the range [from, to): the container moves when it may, else the text is
// padded to the range and must fit in it.
uint32_t putOver(COORD_CLID* e, MimeScan* s, int32_t from, int32_t to, std::string text)
{
    const auto oldLength = static_cast<size_t>(to - from);
    if (s->resizable != 0) {
        // The rest of the container moves before the write, or a longer text would cover the bytes
        // after `to`. The unsigned difference becomes negative in the cast: 5 new bytes over 8 old
        // ones give -3.
        if (const uint32_t shifted = Shift(s, e, s->file, to, static_cast<int32_t>(text.size() - oldLength));
            shifted != 0)
            return shifted;
    } else if (text.size() > oldLength) {
        return CMP_UNSUPPORTED;
    } else {
        text.append(oldLength - text.size(), ' ');
    }
    const uint32_t put = VWriteAtOffset(e, s->file->StreamPadre, from, text.data(), static_cast<uint32_t>(text.size()));
    // A short write counts as a failure too.
    return put == text.size() ? 0 : CMP_STREAM_WRITE_ERROR;
}

bool qSpecial(unsigned char c)
{
    return std::strchr("()<>@,;:\\[]/?=_\"", c) != nullptr;
}

// RFC 2047 words of `letter` ("B" or "Q") and `charset` for `value`.
std::string encodedWords(const std::string& value, char letter, const std::string& charset)
{
    const std::string lead = "=?" + charset + "?" + letter + "?";
    // What is left for encoded text once the lead and the closing "?=" are counted. With "utf-8"
    // and "B" the lead is 10 bytes and the room 56, which is 14 Base64 groups or 42 bytes of the
    // name.
    const size_t room = kWordRoom - lead.size() - 2;
    std::vector<std::string> words(1);
    // A piece that does not fit opens a new word and is never split, so an "=C3" or a Base64 group
    // stays whole.
    auto add = [&](const std::string& piece) {
        if (words.back().size() + piece.size() > room)
            words.emplace_back();
        words.back() += piece;
    };
    // Q writes a space as "_", which is why a real "_" is among the special characters and becomes
    // "=5F".
    if (letter == 'Q') {
        for (const char ch : value) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == ' ')
                add("_");
            else if (c > 0x20 && c < 0x7F && !qSpecial(c))
                add(std::string(1, ch));
            else
                add(std::string {'=', HEXCHAR[c >> 4], HEXCHAR[c & 0x0F]});
        }
    } else {
        for (size_t i = 0; i < value.size(); i += 3) {
            const size_t left = value.size() - i;
            const auto* b = reinterpret_cast<const unsigned char*>(value.data() + i);
            // The tests on `left` keep the last group from reading past the value. With two bytes
            // left, the third byte counts as zero and the fourth character is "="; with one left,
            // the last two are "=".
            const uint32_t group
                = static_cast<uint32_t>(b[0]) << 16 | (left > 1 ? b[1] << 8 : 0) | (left > 2 ? b[2] : 0);
            add(std::string {B64table[group >> 18 & 63], B64table[group >> 12 & 63],
                left > 1 ? B64table[group >> 6 & 63] : '=', left > 2 ? B64table[group & 63] : '='});
        }
    }
    std::string out;
    // Decoders drop the space between neighbouring encoded words, so it does not become part of
    // the name.
    for (const std::string& word : words)
        out += (out.empty() ? "" : " ") + lead + word + "?=";
    return out;
}

// The field's value split at ";" outside quotes and comments.
std::vector<std::string> splitValue(const char* value)
{
    // Starting with one piece means that even an empty value gives one, and RenameHeader can read
    // pieces[0] without a test.
    std::vector<std::string> pieces(1);
    bool quoted = false;
    int comment = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        const char c = *p;
        // Inside quotes a backslash is copied along with the character after it, so an escaped
        // quote does not end the quoted text.
        if (c == '\\' && quoted && p[1] != '\0') {
            pieces.back() += c;
            pieces.back() += *++p;
            continue;
        }
        if (c == '"' && comment == 0)
            quoted = !quoted;
        else if (c == '(' && !quoted)
            ++comment;
        else if (c == ')' && !quoted && comment > 0)
            --comment;
        // In `attachment; filename="a;b.txt"` only the first ";" splits. After a quote that is
        // never closed, the rest stays in one piece.
        if (c == ';' && !quoted && comment == 0) {
            pieces.emplace_back();
            continue;
        }
        pieces.back() += c;
    }
    return pieces;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Whether the parameter `piece` is `name`, or one of its RFC 2231 sections; -1 when it cannot
// be parsed.
int isParameter(const std::string& piece, const char* name)
{
    const std::string text = trimmed(piece);
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return -1;
    std::string parameter = trimmed(text.substr(0, equals));
    const size_t star = parameter.find('*');
    // Cutting at the first "*" makes "filename*0*" and "filename*1" both count as "filename", so
    // all sections of the old name are dropped together.
    if (star != std::string::npos)
        parameter.resize(star);
    return _MM_stricmp(parameter.c_str(), name) == 0 ? 1 : 0;
}

// Only the extension loses its blanks: "my file.t xt" becomes "my file.txt". A dot before the
// position that cmp_splitname gives is not taken for the start of an extension.
std::string withoutExtensionSpace(std::string name)
{
    const size_t base = static_cast<size_t>(cmp_splitname(name.c_str()));
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < base)
        return name;
    std::string extension;
    for (size_t i = dot; i < name.size(); ++i)
        if (name[i] != ' ' && name[i] != '\t')
            extension += name[i];
    return name.substr(0, dot) + extension;
}

} // namespace

// Reads the field again from the container, rebuilds it with the new name and puts it over the old
// bytes. The write is the last step, so a refusal before it leaves the container as it was.
extern "C" uint32_t RenameHeader(MimeScan* s, COORD_CLID* e, FichComp* file, int32_t position, const char* parameter,
    Ctext* ctext, const char* newName)
{
    if (ctext == nullptr || ctext->text == nullptr)
        return CMP_UNSUPPORTED;
    if (CtextDecode_UTF(ctext) == nullptr)
        return CMP_NO_MEMORY;

    CMP_StreamI in;
    if (CMP_Stream_I_Open(&in, zetfss::kMimeStreamBuffer) != 0)
        return CMP_NO_MEMORY;
    char field[MM_FIELD_ROOM];
    char* end = nullptr;
    // Each step runs only if the one before succeeded; `end` stays null after any failure, which
    // gives kUnreadable below.
    if (CMP_Stream_I_Bind(e, &in, file->StreamPadre) == 0 && CMP_Stream_I_Seek(e, &in, position, 0) == 0)
        end = ScanHeaderLine(&in, e, nullptr, field, -1, s, nullptr);
    // The end must be taken from the stream, before it is closed: `field` holds the unfolded text,
    // whose length can differ from the bytes in the container.
    const int64_t fieldEnd = CMP_Stream_I_Tell(&in);
    CMP_Stream_I_Close(e, &in);
    if (end == nullptr)
        return kUnreadable;
    const char* nameEnd = ParseField(field);
    const char* value = nameEnd != nullptr ? ParseEntityName(nullptr, field, 0) : nullptr;
    if (value == nullptr)
        return kMalformed;

    const std::vector<std::string> pieces = splitValue(value);
    const std::string main = trimmed(pieces[0]);
    std::string kept;
    // Other parameters are kept in their order and empty pieces are dropped. One piece that cannot
    // be parsed refuses the whole rename.
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (trimmed(pieces[i]).empty())
            continue;
        const int listed = isParameter(pieces[i], parameter);
        if (listed < 0)
            return kMalformed;
        if (listed == 0)
            kept += "; " + trimmed(pieces[i]);
    }

    // The new name is joined with this field's own old name, as the name and filename parameters
    // may differ.
    std::string oldName(ctext->decoded != nullptr ? ctext->decoded : "");
    if (oldName.size() > kNameRoom)
        oldName.resize(kNameRoom);
    oldName = withoutExtensionSpace(oldName);
    char joined[MIME_NAMES_ROOM];
    if (CMP_ReplaceName(oldName.c_str(), newName, joined, sizeof joined) != 0)
        return CMP_UNSUPPORTED;

    // Segments without a charset are plain text and are passed over. The others must share one
    // charset, compared without case, because the new name is written in a single one; the first
    // one's letter decides between B and Q.
    const EncodedWord* first = nullptr;
    for (const EncodedWord* w = ctext->segments; w != nullptr; w = w->next) {
        if (w->charset == nullptr)
            continue;
        if (first == nullptr)
            first = w;
        else if (_MM_stricmp(first->charset, w->charset) != 0)
            return kMalformed;
    }
    std::string newValue = joined;
    if (first != nullptr) {
        if (first->letter != 'B' && first->letter != 'Q')
            return CMP_UNSUPPORTED;
        const std::string charset(first->charset, std::min(std::strlen(first->charset), kCharsetRoom));
        newValue = encodedWords(newValue, first->letter, charset);
    }
    const std::string name(static_cast<const char*>(field), nameEnd);
    // The renamed parameter moves to the front: `attachment; size=5; filename=a.txt` becomes
    // `attachment; filename="b.txt"; size=5`.
    const std::string newField = main + "; " + parameter + "=\"" + newValue + "\"" + kept;
    // The 2 stands for ": " between name and value. The limit leaves room for the NUL, so the new
    // field still fits the buffer it is read into above.
    if (name.size() + 2 + newField.size() > kFieldLimit)
        return CMP_UNSUPPORTED;
    std::string written;
    if (!zetfss::writeHeader(written, name.c_str(), newField.c_str(), partEol(s)))
        return CMP_UNSUPPORTED;
    return putOver(e, s, position, static_cast<int32_t>(fieldEnd), written);
}

extern "C" uint32_t CMPArchiveMIME_Rename(COORD_CLID* e, CMPArchive* self, const char* newName)
{
    MimeScan* s = scanOf(self);
    if (s->message_replaced != 0)
        return kReplaced;
    if (s->gets == html_gets || newName == nullptr)
        return CMP_UNSUPPORTED;
    CMP_Stream_S_Reset(&s->stream);
    char joined[MIME_NAMES_ROOM];
    // s->names holds several names, each with its NUL, so only the first one takes part here.
    if (CMP_ReplaceName(s->names, newName, joined, sizeof joined) != 0)
        return CMP_UNSUPPORTED;
    switch (s->kind) {
    case MIME_KIND_TEXT:
    case MIME_KIND_QP:
    case MIME_KIND_BASE64:
        // These kinds carry a name only in their header fields, so at least one of the two must be
        // there.
        if (s->name_header_pos == -1 && s->filename_header_pos == -1)
            return CMP_UNSUPPORTED;
        break;
    case MIME_KIND_BINHEX:
        if (s->data_start == -1 || s->data_end == -1)
            return CMP_UNSUPPORTED;
        break;
    case MIME_KIND_UU:
    case MIME_KIND_XX: {
        uint32_t result = 0;
        if (s->begin_name_pos == -1) {
            const std::string line = "begin 666 " + std::string(joined).substr(0, kBeginNameRoom) + partEol(s);
            // Without a known name position, a new "begin" line replaces what lies between the
            // part's start and its data. If the data does not start later, the range is empty and
            // the line is inserted, which a container of fixed size refuses.
            const int32_t to = s->data_start > s->part_start ? s->data_start : s->part_start;
            result = putOver(e, s, s->part_start, to, line);
            // "begin 666 " is 10 characters long, so for a part that starts at 200 the name is at
            // 210. The position is set only once the line is written.
            if (result == 0)
                s->begin_name_pos = s->part_start + 10;
        } else {
            // Only the bytes of the old name are replaced; the word "begin" and the mode before it
            // stay.
            const auto oldLength = static_cast<int32_t>(s->begin_name != nullptr ? std::strlen(s->begin_name) : 0);
            result = putOver(
                e, s, s->begin_name_pos, s->begin_name_pos + oldLength, std::string(joined).substr(0, kNameRoom));
        }
        if (result != 0)
            return result;
        break;
    }
    default:
        return kNoRename;
    }
    if (s->name_header_pos != -1) {
        // Passes `newName` and not `joined`, since RenameHeader does the joining for each field by
        // itself.
        const uint32_t result = RenameHeader(s, e, s->file, s->name_header_pos, "name", &s->name_text, newName);
        if (result != 0)
            return result;
    }
    if (s->filename_header_pos != -1) {
        const uint32_t result
            = RenameHeader(s, e, s->file, s->filename_header_pos, "filename", &s->filename_text, newName);
        if (result != 0)
            return result;
    }
    // The names buffer changes only after the writes have succeeded. The second NUL ends the list,
    // as in Names::add, so the new name is now the only one in it.
    const size_t length = std::strlen(joined);
    std::memcpy(s->names, joined, length + 1);
    s->names[length + 1] = '\0';
    return 0;
}
