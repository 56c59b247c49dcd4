// Inserting a new body part (an alert text) into a message. A multipart/mixed message gets the
// part before its first or its closing boundary line; any other message becomes a
// multipart/mixed envelope around its old body and the new part. The new bytes are built in
// memory files first; only the message's own bytes are rewritten: what stands before it (a
// folder's header, empty lines) and after it stays.
#include "HeaderFilter.h"
#include "MimeScan.h"
#include "PartBuilder.h"
#include "ScratchFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

namespace {

constexpr uint32_t kNotPossible = 90;
// Room the memory files start with beyond what they are known to hold.
constexpr uint32_t kPartRoom = 256;
constexpr uint32_t kEnvelopeHeaderRoom = 69;

// NoHeader has no message record, Single has one but no outer boundary, and the other two have an
// outer boundary and differ in the Content-Type of the first header. The first two also need no
// walk to find the message's end.
enum class Form { NoHeader, Single, Mixed, Other };

MimeScan* scanOf(CMPArchive* self)
{
    return static_cast<MimeScan*>(self->data);
}

// Table-driven CRC that takes the high byte first. A null or empty text returns the start value
// unchanged, so a missing header field still gives newBoundary a usable number.
uint16_t crc16(uint16_t crc, const char* text)
{
    for (const char* p = text; p != nullptr && *p != '\0'; ++p)
        crc = static_cast<uint16_t>((crc << 8) ^ BH_CRC_table[((crc >> 8) ^ static_cast<unsigned char>(*p)) & 0xFF]);
    return crc;
}

// Mixes four header fields, each with its own start value, with the time, the clock and a random
// number. The result is 47 characters long, which fits the buffer and the 70 that RFC 2046 allows.
std::string newBoundary(const MimeScan* s)
{
    const MsgHeader* r = s->first_header;
    char text[64];
    std::snprintf(text, sizeof text, "==_3_%04X.%04X.%04X.%04X.%08X.%08X.%04X",
        crc16(0x1415, r != nullptr ? r->from.text : nullptr), crc16(0x9265, r != nullptr ? r->to.text : nullptr),
        crc16(0x3589, r != nullptr ? r->subject.text : nullptr), crc16(0x7932, r != nullptr ? r->date : nullptr),
        static_cast<uint32_t>(std::time(nullptr)), static_cast<uint32_t>(std::clock()),
        static_cast<uint32_t>(std::rand()) & 0xFFFF);
    return text;
}

// A letter before the outer boundary's name that no boundary of the stack is a prefix of.
std::string letteredBoundary(const MimeScan* s)
{
    // Each name of the stack is compared over its own length. With "ab1" on the stack and "b1" as
    // the outer name, 'a' is refused and 'b' gives "bb1".
    for (char letter = 'a'; letter <= 'y'; ++letter) {
        const std::string name = letter + std::string(s->outer_boundary->name);
        bool clash = false;
        for (const Boundary* b = s->boundaries; b != nullptr && !clash; b = b->next)
            clash = name.compare(0, static_cast<size_t>(b->length), b->name) == 0;
        if (!clash)
            return name;
    }
    // The caller takes an empty name as a failure and returns before it changes the container.
    return std::string();
}

// Bytes of a memory file.
struct Piece {
    ZETFWDAT_OBJECT* element;
    int64_t length;
};

// The piece only borrows the element, so the scratch file has to live until replaceRange is done.
Piece pieceOf(const zetfss::ScratchFile& file)
{
    return {file.element(), file.length()};
}

// Puts the pieces, one after the other and then `tail`, in place of the container's range
// [from, to).
uint32_t replaceRange(COORD_CLID* e, MimeScan* s, FichComp* file, int32_t from, int32_t to,
    std::initializer_list<Piece> pieces, const std::string& tail = std::string())
{
    int64_t length = static_cast<int64_t>(tail.size());
    for (const Piece& piece : pieces)
        length += piece.length;
    // Since to + length stays within INT32_MAX and from is not negative, both the end of the new
    // bytes and the size change handed to Shift fit in int32_t.
    if (from < 0 || to < from || length > INT32_MAX - to)
        return CMP_STREAM_SEEK_ERROR;
    // The bytes behind the range have to move before the new ones are written, or a longer
    // replacement would run over them. A range of 100 bytes that becomes 130 gives a shift of 30;
    // one that becomes 80 gives -20.
    uint32_t result = Shift(s, e, file, to, static_cast<int32_t>(length - (to - from)));
    zetfss::FileWriter out(e, file->StreamPadre, from);
    if (result == 0)
        result = out.state();
    for (const Piece& piece : pieces)
        if (result == 0)
            result = zetfss::copyRange(e, out.out(), piece.element, 0, piece.length);
    if (result == 0)
        result = out.write(tail.c_str());
    // The first error is the one returned. The result of close() counts only when everything
    // before it worked.
    return result != 0 ? result : out.close();
}

// Walks on until `done` says so or the walk ends.
template <typename Done> void walkUntil(COORD_CLID* e, CMPArchive* self, Done done)
{
    while (!done() && CMPArchiveMIME_FindNext(e, self) == 0) { }
}

} // namespace

// Works in two ways. In a multipart/mixed message the finished part goes in at a boundary line
// found by walking the message; otherwise header, old body and new part are built as three scratch
// files that replace the whole message. A size of UINT32_MAX means that text is NUL-ended.
extern "C" uint32_t CMPArchiveMIME_InsertBodyPart(COORD_CLID* e, CMPArchive* self, uint32_t position, const char* text,
    uint32_t size, uint32_t encoding, const char* contentType, void* listPointer)
{
    MimeScan* s = scanOf(self);
    CMP_Stream_S_Reset(&s->stream);
    // The positions in the scan describe the container before a replacement, so a message already
    // marked as replaced is refused.
    if (s->message_replaced != 0)
        return kNotPossible;
    if (text == nullptr)
        return CMP_UNSUPPORTED;
    if (size == UINT32_MAX)
        size = static_cast<uint32_t>(std::strlen(text));
    // Keeps size + kPartRoom, the starting room of the new part, from overflowing.
    if (size > INT32_MAX - kPartRoom)
        return CMP_NO_MEMORY;
    const char* transfer = reinterpret_cast<const char*>(static_cast<uintptr_t>(encoding));
    const auto* const* pointer = static_cast<const char* const* const*>(listPointer);
    const char* const* list = pointer != nullptr ? *pointer : nullptr;
    // Only the sign of position counts: 0 and 5 both insert in front, while 0xFFFFFFFF reads as -1
    // and appends.
    const bool last = static_cast<int32_t>(position) < 0;
    const int64_t containerLength = COORD_VFilelength(e, s->file->StreamPadre);
    if (containerLength < 0)
        return CMP_STREAM_SEEK_ERROR;
    const auto length = static_cast<int32_t>(containerLength);

    Form form = Form::Single;
    int32_t reference = s->msg_body_start;
    if (s->headers_list == nullptr) {
        form = Form::NoHeader;
    } else if (s->outer_boundary != nullptr) {
        const char* type = s->first_header != nullptr ? s->first_header->contentType : nullptr;
        if (type == nullptr)
            return kNotPossible;
        form = _MM_stricmp_2(type, "multipart/mixed") == 0 ? Form::Mixed : Form::Other;
        // The first boundary line may not have been reached yet; the walk goes just far enough to
        // set its position. If it ends without one, the position stays -1 and the insertion is
        // refused.
        walkUntil(e, self, [s] { return s->first_boundary_pos != -1; });
        reference = s->first_boundary_pos;
    }
    if (reference == -1)
        return kNotPossible;
    if (last) {
        if (form == Form::NoHeader || form == Form::Single) {
            // Without an outer boundary nothing marks the end, so the message runs to the end of
            // the container.
            reference = s->msg_end = length;
        } else {
            // The closing line is known only after the rest of the message has been walked. In a
            // message cut short it is missing, and there is no place for a last part.
            walkUntil(e, self, [] { return false; });
            reference = s->closing_boundary_pos;
            if (reference == -1)
                return kNotPossible;
        }
    }
    const std::string eol = s->msg_eol[0] != '\0' ? s->msg_eol : "\n";
    if (form == Form::Mixed) {
        zetfss::ScratchFile part(e, size + kPartRoom);
        if (part.state() != 0)
            return CMP_NO_MEMORY;
        uint32_t built = zetfss::buildPart(
            e, part.out(), s->outer_boundary->name, eol.c_str(), text, size, transfer, contentType, list);
        if (built == 0)
            built = part.finish();
        if (built != 0)
            return built;
        // Set before the write, so that a write failing half way also stops later insertions from
        // using positions that no longer fit. Failures before this point leave the container as it
        // was.
        s->message_replaced = 1;
        return write_part(s, e, s->file, reference, part.file());
    }

    // The message becomes a multipart/mixed envelope.
    if (s->msg_body_start == -1 || s->msg_start == -1)
        return kNotPossible;
    if (s->msg_end == -1)
        s->msg_end = length;
    const std::string boundary = form == Form::Other ? letteredBoundary(s) : newBoundary(s);
    if (boundary.empty())
        return CMP_NO_MEMORY;
    const std::string contentValue = "multipart/mixed; boundary=\"" + boundary + "\"";
    // Names and values alternate. The last null ends the list; the one before it is the value
    // paired with Content-Transfer-Encoding.
    const char* const envelopeFields[]
        = {"Content-Type", contentValue.c_str(), "Content-Transfer-Encoding", nullptr, nullptr};
    // The differences below are cast to unsigned sizes, so positions out of order would turn into
    // huge ones.
    if (s->msg_headers_end < s->msg_start || s->msg_end < s->msg_body_start)
        return kNotPossible;
    zetfss::ScratchFile header(e, static_cast<uint32_t>(s->msg_headers_end - s->msg_start) + kEnvelopeHeaderRoom);
    zetfss::ScratchFile oldPart(e, static_cast<uint32_t>(s->msg_end - s->msg_body_start));
    zetfss::ScratchFile newPart(e, size + kPartRoom);
    if (header.state() != 0 || oldPart.state() != 0 || newPart.state() != 0)
        return CMP_NO_MEMORY;
    // The message's header block is read twice: here for the envelope, with the fields above
    // replaced, and further down for the old part, which takes over just the two content fields.
    uint32_t result = zetfss::filterHeaders(&s->stream.in, e, s->msg_start, eol.c_str(), nullptr, nullptr,
        zetfss::kFilterReplace, envelopeFields, header.out());
    if (result == 0)
        result = header.finish();
    // Both part pieces open with a line end of their own, so either can follow the header or the
    // other piece.
    if (result == 0)
        result = oldPart.write((eol + "--" + boundary + eol).c_str());
    const char* const contentFields[] = {"Content-Type", "", "Content-Transfer-Encoding", "", nullptr};
    if (result == 0)
        result = zetfss::filterHeaders(&s->stream.in, e, s->msg_start, eol.c_str(), nullptr, nullptr,
            zetfss::kFilterKeepListed, contentFields, oldPart.out());
    // The empty line between the old part's fields and its body.
    if (result == 0)
        result = oldPart.write(eol.c_str());
    if (result == 0)
        result = zetfss::copyRange(e, oldPart.out(), s->file->StreamPadre, s->msg_body_start,
            s->msg_end - s->msg_body_start);
    if (result == 0)
        result = oldPart.finish();
    if (result == 0)
        result = newPart.write(eol.c_str());
    if (result == 0)
        result = zetfss::buildPart(
            e, newPart.out(), boundary.c_str(), eol.c_str(), text, size, transfer, contentType, list);
    if (result == 0)
        result = newPart.finish();
    if (result != 0)
        return result;
    // All three pieces are complete here. They were read from the container, so nothing in it may
    // change earlier.
    s->message_replaced = 1;
    const std::string closing = eol + "--" + boundary + "--" + eol;
    if (last)
        return replaceRange(
            e, s, s->file, s->msg_start, s->msg_end, {pieceOf(header), pieceOf(oldPart), pieceOf(newPart)}, closing);
    return replaceRange(
        e, s, s->file, s->msg_start, s->msg_end, {pieceOf(header), pieceOf(newPart), pieceOf(oldPart)}, closing);
}

// An insertion is a replacement of the empty range at `at`: no old byte is dropped, and the whole
// memory file goes in front of what stood there.
extern "C" uint32_t write_part(MimeScan* s, COORD_CLID* e, FichComp* file, int32_t at, MemFile* part)
{
    if (file == nullptr || part == nullptr)
        return CMP_UNSUPPORTED;
    const int64_t length = COORD_VFilelength(e, part->access);
    if (length < 0)
        return CMP_STREAM_SEEK_ERROR;
    return replaceRange(e, s, file, at, at, {Piece {part->access, length}});
}
