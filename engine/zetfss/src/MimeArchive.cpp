// The mail archive class: a scan context over the container, the walk's first and next steps,
// and what a step leaves to ask about the part found.
#include "MimeScan.h"

#include "zetalloc.h"
#include "zetfcmp.h"

#include <cstring>
#include <initializer_list>

using zetfss::findFileMime;

namespace {

// Keeps a MimeScan as the state of one walk over a mail container and fills the class slots that
// reach it. The constructor opens the stream and picks the line reader; FindFirst and FindNext
// then set part_start, clear what the last step left and let findFileMime look for a part. The
// getters answer from the scan about the part found last, so their pointers hold until the next
// step.
constexpr int32_t kPegasusOrigin = 128;
constexpr int32_t kUnknownSizeEstimate = 4096;

MimeScan* scanOf(CMPArchive* self)
{
    return static_cast<MimeScan*>(self->data);
}

// The pointer is set to null so that a later reset does not free the same text again.
void freeText(char*& text)
{
    Pfree(text);
    text = nullptr;
}

uint32_t findFirstSlot(COORD_CLID* engine, CMPArchive* self, FichComp*, CmpHandle*)
{
    return CMPArchiveMIME_FindFirst(engine, self);
}

uint32_t findNextSlot(COORD_CLID* engine, CMPArchive* self, FichComp*, CmpHandle*)
{
    return CMPArchiveMIME_FindNext(engine, self);
}

// The list ends at a null entry and is decoded in place, so the caller gets the scan's own array
// and must not free it. An empty list is reported as null.
Ctext** decodedList(Ctext** list)
{
    if (list[0] == nullptr)
        return nullptr;
    for (Ctext** c = list; *c != nullptr; ++c)
        CtextDecode_UTF(*c);
    return list;
}

} // namespace

extern "C" {

void* CMPArchiveMIME_Ctor(void* object, va_list* args)
{
    if (CMPArchive_Ctor(object, args) == nullptr)
        return nullptr;
    auto* self = static_cast<CMPArchive*>(object);
    // The base constructor takes its arguments from the same list first, so the engine is the one
    // that follows them.
    COORD_CLID* engine = va_arg(*args, COORD_CLID*);
    MimeScan* s = scanOf(self);
    // Zeroing comes before anything can fail or be freed, since ResetMIME frees the texts it finds
    // in the scan.
    std::memset(s, 0, sizeof *s);
    s->file = self->file;
    s->engine = engine;
    s->gets = CMP_Stream_I_Gets;
    if (CMP_Stream_S_OpenPtr(engine, &s->stream, zetfss::kMimeStreamBuffer, zetfss::kMimeStreamBuffer) != 0) {
        CMPArchive_Dtor(object);
        return nullptr;
    }
    ZETFWDAT_OBJECT* element = self->file != nullptr ? self->file->StreamPadre : nullptr;
    if (element == nullptr || CMP_Stream_I_Bind(engine, &s->stream.in, element) != 0) {
        // From here on the stream is open and must be closed before the base destructor runs; the
        // failure above had no stream to close.
        CMP_Stream_S_Close(engine, &s->stream);
        CMPArchive_Dtor(object);
        return nullptr;
    }
    s->resizable = 1;
    s->scan_origin = 0;
    s->begin_name_offset = -1;
    // Both special containers are marked as not resizable, but the folder also needs its own line
    // reader and a walk that starts at byte 128.
    if (MMPegasusFolderTest(engine, element) != 0) {
        s->resizable = 0;
        s->scan_origin = kPegasusOrigin;
        s->gets = Pegasus_gets;
    } else if (MMAnonymousMailboxTest(engine, element) != 0) {
        s->resizable = 0;
    }
    return self;
}

void CMPArchiveMIME_Dtor(void* object)
{
    auto* self = static_cast<CMPArchive*>(object);
    MimeScan* s = scanOf(self);
    // The scan is emptied before CMPArchive_Dtor, because it is reached through the object being
    // destroyed.
    if (s != nullptr) {
        CMP_Stream_S_Close(s->engine, &s->stream);
        ResetMIME(s);
        zetfss::freeBoundaries(s);
        MsgHeaderDeleteList(s->headers_list);
        // Both pointers lead into the one list just deleted, so they are cleared together.
        s->headers_list = s->first_header = nullptr;
    }
    CMPArchive_Dtor(object);
}


CMPArchiveClass class_CMPArchiveMIME = {};

// Accepts whatever file it is given without looking at the bytes. Whether there is mail inside
// shows in FindFirst, which returns CMP_NO_MORE when no part is found.
int DetectMIME(COORD_CLID*, const void*, uint32_t, FichComp* file)
{
    return file != nullptr ? 1 : 0;
}

// Builds a list of one name and its closing null. The charset and name are borrowed, not copied,
// so they must outlive the list, which is released with MIME_NameList_degenerate_free.
Ctext** MIME_NameList_degenerate(const char* charset, const char* name, int32_t length)
{
    auto** list = static_cast<Ctext**>(Pmalloc(2 * sizeof(Ctext*)));
    auto* record = static_cast<Ctext*>(Pmalloc(sizeof(Ctext)));
    auto* segment = static_cast<EncodedWord*>(Pmalloc(sizeof(EncodedWord)));
    // The three allocations are checked together, and those that succeeded are given back.
    if (list == nullptr || record == nullptr || segment == nullptr) {
        Pfree(list);
        Pfree(record);
        Pfree(segment);
        return nullptr;
    }
    *segment = EncodedWord {nullptr, const_cast<char*>(charset), 0, const_cast<char*>(name), length};
    CtextReset(record);
    record->segments = segment;
    record->decodedFlag = 1;
    list[0] = record;
    list[1] = nullptr;
    return list;
}

void MIME_NameList_degenerate_free(Ctext** list)
{
    if (list == nullptr)
        return;
    if (list[0] != nullptr) {
        Pfree(list[0]->segments);
        Pfree(list[0]);
    }
    Pfree(list);
}

// Clears what belongs to one part, with -1 for an unknown position or size. Boundaries, message
// headers and the msg fields stay, as they span several parts, and part_start is left to the
// caller.
void ResetMIME(MimeScan* s)
{
    s->error_pos = -1;
    s->error_code = 0;
    s->error_kind = 0;
    s->data_start = s->data_end = s->next_start = s->body_start = s->begin_name_pos = -1;
    s->content_type_pos = s->disposition_pos = s->cte_pos = s->name_header_pos = s->filename_header_pos = -1;
    s->kind = 0;
    s->name_made_up = 0;
    s->size = -1;
    s->binhex_header[0] = s->binhex_header[1] = s->binhex_header[2] = -1;
    Pfree(s->uu_table);
    s->uu_table = nullptr;
    freeText(s->begin_name);
    s->begin_name_offset = -1;
    freeText(s->content_type);
    freeText(s->charset);
    freeText(s->disposition);
    freeText(s->content_id);
    for (Ctext* c : {&s->name_text, &s->filename_text, &s->location_text, &s->begin_text, &s->made_up_text})
        CtextRemove(c);
    // The lists are just zeroed, not freed; the texts released here are the five in the loop
    // above.
    std::memset(s->name_list, 0, sizeof s->name_list);
    std::memset(s->name_list_x, 0, sizeof s->name_list_x);
    s->location_ctext = nullptr;
    s->name_count = 0;
    std::memset(s->names, 0, sizeof s->names);
}

// Starts the walk over: fields kept from part to part go back to their first values, including
// message_replaced, which would otherwise stop FindNext.
uint32_t CMPArchiveMIME_FindFirst(COORD_CLID* engine, CMPArchive* self)
{
    MimeScan* s = scanOf(self);
    s->boundary_pos = -1;
    s->msg_start = s->msg_headers_end = s->msg_body_start = s->first_boundary_pos = s->closing_boundary_pos = -1;
    s->msg_end = -1;
    s->made_up_counter = 0;
    std::memset(s->msg_eol, 0, sizeof s->msg_eol);
    s->part_eol = nullptr;
    s->message_replaced = 0;
    s->part_start = s->scan_origin;
    ResetMIME(s);
    s->kind = findFileMime(s, engine, false);
    return s->kind != 0 ? 0 : CMP_NO_MORE;
}

uint32_t CMPArchiveMIME_FindNext(COORD_CLID* engine, CMPArchive* self)
{
    MimeScan* s = scanOf(self);
    if (s->message_replaced != 0)
        return CMP_NO_MORE;
    // Must be read before ResetMIME, which sets both fields to -1. With next_start 5000 the step
    // starts there; with next_start -1 and data_start 1200 it starts at 1200; with both -1 the
    // walk is over.
    const int32_t next = s->next_start != -1 ? s->next_start : s->data_start;
    if (next == -1)
        return CMP_NO_MORE;
    s->part_start = next;
    ResetMIME(s);
    s->kind = findFileMime(s, engine, true);
    return s->kind != 0 ? 0 : CMP_NO_MORE;
}

const char* CMPArchiveMIME_GetName(CMPArchive* self)
{
    return scanOf(self)->names;
}

Ctext** CMPArchiveMIME_GetNameList(CMPArchive* self)
{
    return decodedList(scanOf(self)->name_list);
}

Ctext** CMPArchiveMIME_GetNameListX(CMPArchive* self)
{
    return decodedList(scanOf(self)->name_list_x);
}

int32_t CMPArchiveMIME_GetSize(CMPArchive* self)
{
    return scanOf(self)->size;
}

int32_t CMPArchiveMIME_GetSizeEst(COORD_CLID*, CMPArchive* self)
{
    const int32_t size = scanOf(self)->size;
    return size == -1 ? kUnknownSizeEstimate : size;
}

// Packs the kind above the low 16 bits and adds the code: kind 2 and code 5 give 0x20005. The
// result is 0 when the step met no error.
uint32_t CMPArchiveMIME_GetResult(CMPArchive* self)
{
    const MimeScan* s = scanOf(self);
    return (static_cast<uint32_t>(s->error_kind) << 16) + static_cast<uint32_t>(s->error_code);
}

uint32_t CMPArchiveMIME_Open(COORD_CLID*, CMPArchive*)
{
    return 0;
}

// Types 0 to 3 return stored text as it is, while type 4 is decoded on request. A null means that
// the part has no such value or the type is unknown.
const void* CMPArchiveMIME_GetContent(CMPArchive* self, int32_t type)
{
    MimeScan* s = scanOf(self);
    switch (type) {
    case 0:
        return s->content_type;
    case 1:
        return s->charset;
    case 2:
        return s->disposition;
    case 3:
        return s->content_id;
    case 4:
        return s->location_ctext != nullptr ? CtextDecode_UTF(s->location_ctext) : nullptr;
    default:
        return nullptr;
    }
}

// Decodes the text fields of each message header, then returns the first one; the caller follows
// newer to reach the rest.
MsgHeader* CMPArchiveMIME_GetHeaderMsg(CMPArchive* self)
{
    MimeScan* s = scanOf(self);
    for (MsgHeader* r = s->first_header; r != nullptr; r = r->newer)
        for (Ctext* c : {&r->subject, &r->from, &r->to, &r->cc, &r->bcc, &r->sender, &r->replyTo, &r->mmsResponseText})
            CtextDecode_UTF(c);
    return s->first_header;
}

// Reports the start of the newest message once. Further calls return -1 until another header takes
// its place at the head of the list.
int32_t MIME_GetOffsetMsg(MimeScan* s)
{
    MsgHeader* newest = s->headers_list;
    if (newest == nullptr || newest->reported != 0)
        return -1;
    newest->reported = 1;
    return newest->start;
}

int32_t MIME_GetErrorPos(const MimeScan* s)
{
    return s->error_pos;
}

int32_t MIME_GetErrorDat(const MimeScan* s)
{
    return s->part_start;
}

// Returns null for a made-up name, whereas CMPArchiveMIME_GetName returns it like a real one.
const char* MIME_GetNameBundle(const MimeScan* s)
{
    return s->name_made_up != 0 ? nullptr : s->names;
}

const char* MIME_GetEOL(const MimeScan* s)
{
    return s->msg_eol;
}

Boundary* MIME_GetBoundaryList(const MimeScan* s)
{
    return s->boundaries;
}

void class_CMPArchiveMIME_Ctor(OOcClass* k)
{
    auto* c = reinterpret_cast<CMPArchiveClass*>(k);
    // The base class and this one have names that differ only in the case of the last letters, so
    // take care which is meant.
    c->base = reinterpret_cast<OOcClass*>(&class_CMPArchiveMime);
    c->ctor = CMPArchiveMIME_Ctor;
    c->dtor = CMPArchiveMIME_Dtor;
    c->dataSize = sizeof(MimeScan);
    c->name = CMPArchiveMIME_GetName;
    // The two name slots differ: this one answers from name_list_x and getNameList from name_list.
    c->nameList = CMPArchiveMIME_GetNameListX;
    c->size1 = CMPArchiveMIME_GetSize;
    c->size2 = CMPArchiveMIME_GetSize;
    c->sizeEst = CMPArchiveMIME_GetSizeEst;
    c->result = CMPArchiveMIME_GetResult;
    c->findFirst = findFirstSlot;
    c->findNext = findNextSlot;
    c->open = CMPArchiveMIME_Open;
    c->update = CMPArchiveMIME_Update;
    c->erase = CMPArchiveMIME_Delete;
    c->rename = CMPArchiveMIME_Rename;
    c->replaceHeaders = CMPArchiveMIME_ReplaceHeaders;
    c->replaceMsg = CMPArchiveMIME_ReplaceMessage;
    c->insertBodyPart = CMPArchiveMIME_InsertBodyPart;
    c->getContent = CMPArchiveMIME_GetContent;
    c->getNameList = CMPArchiveMIME_GetNameList;
    c->getHeaderMsg = CMPArchiveMIME_GetHeaderMsg;
    // The base class is set up before its constructor is applied to k, which by then holds the
    // slots above.
    OOcClassSetup(reinterpret_cast<OOcClass*>(&class_CMPArchiveMime), class_CMPArchiveMime_Ctor, sizeof(CMPArchive));
    class_CMPArchiveMime_Ctor(k);
}

} // extern "C"
