// Rewriting a message in place: fields of its header block replaced, removed or added, the body
// replaced by a text, the current part's header block rewritten. Each new block is built in a
// memory file first and refused before anything is written when the list asks for what it cannot
// do; the container is then shifted by the length difference and the new bytes copied over the
// old.
#include "CoordLayers.h"
#include "FileAccess.h"
#include "HeaderFilter.h"
#include "MimePartHeaders.h"
#include "MimeScan.h"
#include "PartBuilder.h"
#include "ScratchFiles.h"
#include "zetfss.h"

#include "zetalloc.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

using zetfss::filterHeaders;

// Both replacers start from the positions the scan left in MimeScan, where -1 means not known.
// They filter the old block into scratch, let Shift move what follows it and correct the
// positions, then write from the block's old start; writing before the shift would overwrite what
// follows a block that grew. The calls that take a file instead of an archive open the message
// anew for every pass and close it after, so a later pass scans what the earlier one wrote.
constexpr uint32_t kReplaced = 0x8000;
constexpr uint32_t kTextBuffer = 2048;

MimeScan* scanOf(CMPArchive* self)
{
    return static_cast<MimeScan*>(self->data);
}

ZETFWDAT_OBJECT* elementOf(MimeScan* s)
{
    return s->file->StreamPadre;
}

// The walk's positions, from part_start to msg_end.
std::array<int32_t*, 20> positions(MimeScan* s)
{
    // Pointers, so that loops over them change the fields in place. A position field added to the
    // scan has to be listed here too, or it goes stale when bytes move.
    return {&s->part_start, &s->next_start, &s->data_start, &s->data_end, &s->boundary_pos, &s->headers_start,
        &s->content_type_pos, &s->disposition_pos, &s->cte_pos, &s->name_header_pos, &s->filename_header_pos,
        &s->headers_end, &s->body_start, &s->begin_name_pos, &s->msg_start, &s->msg_headers_end, &s->msg_body_start,
        &s->first_boundary_pos, &s->closing_boundary_pos, &s->msg_end};
}

// The header block at `start` filtered into `block`, its length then known.
uint32_t filterInto(zetfss::ScratchFile& block, COORD_CLID* e, MimeScan* s, int32_t start,
    MMHeaderCallback callback, void* data, int mode, const char* const* list)
{
    if (block.state() != 0)
        return CMP_NO_MEMORY;
    const uint32_t result = filterHeaders(&s->stream.in, e, start, s->msg_eol, callback, data, mode, list, block.out());
    return result != 0 ? result : block.finish();
}

// These fields may have moved within the rewritten block or left it, and the length difference
// alone can't tell where they are now, so their positions are given up.
void clearPartHeaderPositions(MimeScan* s)
{
    s->content_type_pos = s->disposition_pos = s->cte_pos = s->name_header_pos = s->filename_header_pos = -1;
}

void updateRecord(void* data, const char* name, const char* value)
{
    if (data != nullptr)
        MsgHeaderUpdateFieldText(static_cast<MsgHeader*>(data), name, value);
}

} // namespace

extern "C" {

void ContentHeaderUpdate(void* data, const char* name, const char* value)
{
    auto* s = static_cast<MimeScan*>(data);
    if (_MM_stricmp_2(name, "content-transfer-encoding") != 0)
        return;
    const int32_t kind = value != nullptr ? zetfss::encodingFromCtenc(value) : MIME_KIND_TEXT;
    const bool wasUu = s->kind == MIME_KIND_UU || s->kind == MIME_KIND_XX || s->kind == MIME_KIND_UU_TABLE;
    if (wasUu && kind != s->kind) {
        // UU and XX data need not begin where the body does, so once the part stops being one of
        // them its data counts from the body's start, with the end unknown.
        s->data_start = s->body_start;
        s->data_end = -1;
    }
    s->kind = kind;
}

// Moves the container's bytes from `position` on by `delta`, then the stored positions; if the
// move fails, the positions stay as they were. With position 300 and delta -40, 300 becomes 260,
// 280 lay in the bytes now overwritten and becomes -1, and 260 or less stays.
uint32_t Shift(MimeScan* s, COORD_CLID* e, FichComp* file, int32_t position, int32_t delta)
{
    if (position < 0)
        return CMP_UNSUPPORTED;
    if (delta == 0)
        return 0;
    if (CMP_DesplazarDatos(e, file->StreamPadre, position, delta) != 0)
        return CMP_STREAM_WRITE_ERROR;
    for (int32_t* p : positions(s)) {
        if (*p == -1)
            continue;
        if (*p >= position)
            *p += delta;
        else if (delta < 0 && *p > position + delta)
            *p = -1;
    }
    return 0;
}

uint32_t CMPArchiveMIME_ReplaceMessage(COORD_CLID* e, CMPArchive* self, FichComp* body, va_list* args)
{
    MimeScan* s = scanOf(self);
    // The argument is the address of a list pointer, not the list; a null address or a null list
    // asks for no field changes.
    const char* const* const* listPointer = va_arg(*args, const char* const* const*);
    const char* const* list = listPointer != nullptr ? *listPointer : nullptr;
    if (s->msg_headers_end == -1 || s->msg_start == -1 || s->msg_headers_end < s->msg_start)
        return CMP_UNSUPPORTED;
    // A new body is plain text: the old content fields go with the old body.
    std::vector<const char*> pairs;
    // Names and values alternate and the end is tested at the names alone, so a null value doesn't
    // cut the list short.
    for (const char* const* p = list; p != nullptr && *p != nullptr; p += 2) {
        pairs.push_back(p[0]);
        pairs.push_back(p[1]);
    }
    if (body != nullptr)
        for (const char* name : {"Content-Type", "Content-Transfer-Encoding"}) {
            pairs.push_back(name);
            pairs.push_back(nullptr);
        }
    pairs.push_back(nullptr);
    const int32_t oldLength = s->msg_headers_end - s->msg_start;
    zetfss::ScratchFile block(e, static_cast<uint32_t>(oldLength));
    uint32_t result = filterInto(
        block, e, s, s->msg_start, updateRecord, s->first_header, zetfss::kFilterReplaceNoContent, pairs.data());
    if (result != 0)
        return result;
    CMP_StreamI text;
    if (body != nullptr) {
        // The new text is opened and rewound before the container is touched, so a body that can't
        // be read leaves the container as it was.
        if (s->msg_body_start == -1 || body->StreamPadre == nullptr)
            return CMP_UNSUPPORTED;
        if (COORD_VFilelength(e, body->StreamPadre) < 0)
            return CMP_STREAM_SEEK_ERROR;
        if (CMP_Stream_I_Open(&text, kTextBuffer) != 0)
            return CMP_NO_MEMORY;
        if (CMP_Stream_I_Bind(e, &text, body->StreamPadre) != 0 || CMP_Stream_I_Seek(e, &text, 0, 0) != 0) {
            CMP_Stream_I_Close(e, &text);
            return CMP_STREAM_SEEK_ERROR;
        }
        s->name_made_up = 1;
        s->message_replaced = 1;
        clearPartHeaderPositions(s);
        // The old body is cut off before the header block changes length, so Shift has no dead
        // bytes to carry. Positions past the cut are dropped, and the message ends at the cut
        // until Shift moves that too.
        if (!zetfss::changeSize(e, elementOf(s), s->msg_body_start))
            result = CMP_STREAM_WRITE_ERROR;
        for (int32_t* p : positions(s))
            if (*p > s->msg_body_start)
                *p = -1;
        s->msg_end = s->msg_body_start;
    }
    if (result == 0)
        result = Shift(s, e, s->file, s->msg_headers_end, static_cast<int32_t>(block.length()) - oldLength);
    zetfss::FileWriter out(e, elementOf(s), s->msg_start);
    if (result == 0)
        result = out.state();
    if (result == 0)
        result = zetfss::copyFile(e, out.out(), block);
    // The line end after the block is the empty line between header and body; a new text follows
    // it directly.
    if (result == 0)
        result = out.write(s->msg_eol);
    if (result == 0 && body != nullptr)
        result = zetfss::encodeText(e, &text, out.out(), s->msg_eol);
    if (body != nullptr)
        CMP_Stream_I_Close(e, &text);
    return result != 0 ? result : out.close();
}

uint32_t CMPArchiveMIME_ReplaceHeaders(COORD_CLID* e, CMPArchive* self, va_list* args)
{
    MimeScan* s = scanOf(self);
    const char* const* const* listPointer = va_arg(*args, const char* const* const*);
    const char* const* list = listPointer != nullptr ? *listPointer : nullptr;
    if (s->headers_start == -1 || s->headers_end == -1 || s->headers_end < s->headers_start)
        return CMP_UNSUPPORTED;
    const int32_t oldLength = s->headers_end - s->headers_start;
    zetfss::ScratchFile block(e, static_cast<uint32_t>(oldLength));
    uint32_t result
        = filterInto(block, e, s, s->headers_start, ContentHeaderUpdate, s, zetfss::kFilterReplace, list);
    if (result != 0)
        return result;
    clearPartHeaderPositions(s);
    // Kept before the shift: with an empty old block the start equals the end, and Shift moves
    // both. At 500 with a new block of 60 bytes, `headers_start` would read 560 while the block
    // belongs at 500.
    const int32_t start = s->headers_start;
    result = Shift(s, e, s->file, s->headers_end, static_cast<int32_t>(block.length()) - oldLength);
    if (result != 0)
        return result;
    zetfss::FileWriter out(e, elementOf(s), start);
    result = out.state();
    if (result == 0)
        result = zetfss::copyFile(e, out.out(), block);
    return result != 0 ? result : out.close();
}

uint32_t CMPArchiveMIME_Update(COORD_CLID*, CMPArchive* self, FichComp*)
{
    const MimeScan* s = scanOf(self);
    // Once ReplaceMessage has put in a new body, the part found by the scan is gone, so the caller
    // gets a code of its own.
    if (s->message_replaced != 0)
        return kReplaced;
    return CMP_UNSUPPORTED;
}

uint32_t CMPArchiveMIME_Delete(COORD_CLID*, CMPArchive* self)
{
    const MimeScan* s = scanOf(self);
    if (s->message_replaced != 0)
        return kReplaced;
    return CMP_UNSUPPORTED;
}

// The caller closes the handle with FindCloseCmp. Null covers a missing file, a missing stream and
// data in which no message is found.
CmpHandle* OpenMessage(COORD_CLID* e, FichComp* file)
{
    if (file == nullptr || file->StreamPadre == nullptr)
        return nullptr;
    COORD_ACCESS_Seek(e, file->StreamPadre, 0, 0);
    CmpHandle* handle = nullptr;
    return FindFirstCmp(e, &handle, file, CMP_TYPE_MIME) == 0 ? handle : nullptr;
}

uint32_t ReplaceHeaders_va(FichComp* file, COORD_CLID* e, va_list* args)
{
    CmpHandle* handle = OpenMessage(e, file);
    if (handle == nullptr)
        return 1;
    const uint32_t result = ReplaceMsgMIME_va(e, handle, nullptr, args);
    FindCloseCmp(e, handle);
    return result != 0 ? 1 : 0;
}

uint32_t ReplaceHeaders(COORD_CLID* e, FichComp* file, ...)
{
    va_list args;
    va_start(args, file);
    const uint32_t result = ReplaceHeaders_va(file, e, &args);
    va_end(args);
    return result;
}

uint32_t MIME_Replace_Headers(FSSClid* fss, FichComp* file, const char* const* const* list)
{
    static const char* const kEmpty[] = {nullptr};
    const char* const* empty = kEmpty;
    // An empty list goes first: a message that can't take even this rewrite is refused before the
    // caller's list is tried.
    if (fss == nullptr || ReplaceHeaders(fss->coordinator, file, &empty) != 0)
        return 1;
    return ReplaceHeaders(fss->coordinator, file, list);
}

uint32_t MIME_Insert_Alert(FSSClid* fss, FichComp* file, uint32_t position, const char* text, uint32_t size,
    uint32_t encoding, const char* contentType, void* list)
{
    static const char* const kEmpty[] = {nullptr};
    const char* const* empty = kEmpty;
    if (fss == nullptr || ReplaceHeaders(fss->coordinator, file, &empty) != 0)
        return 1;
    // The message is opened again after the rewrite with the empty list, so the insertion works on
    // positions scanned from the result.
    CmpHandle* handle = OpenMessage(fss->coordinator, file);
    if (handle == nullptr)
        return 1;
    const uint32_t result
        = InsertBodyPartMIME_va(fss->coordinator, handle, position, text, size, encoding, contentType, list);
    FindCloseCmp(fss->coordinator, handle);
    return result != 0 ? 1 : 0;
}

} // extern "C"
