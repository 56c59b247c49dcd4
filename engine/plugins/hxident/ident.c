/* The identification module: technology 0x2000000F tells which elements hold members and which
 * access plug-in enumerates them. It recognises ZIP archives (by their first local header, or a
 * "PK00" or split-archive marker ahead of it, or its end record, which also tells an archive
 * behind other bytes and a split archive's last file, or the name of a file before the last), GZIP files, compound documents, RFC 5322 messages and mbox files;
 * of anything else it computes nothing, so nothing else is walked. It is a module of its own because the loader files
 * a module under exactly one plug-in type. */
#include "../hxaccess/access.h"
#include "../hxaccess/mailtext.h"
#include "../hxaccess/split.h"

#define TYPE_IDENTIFICATION 2u
#define TECHNOLOGY_CONTAINERS 0x2000000Fu
#define INFO_HAS_MEMBERS 0x03010077u
#define INFO_ACCESS_KIND 0x0301007Fu
#define ZIP_LOCAL_HEADER 0x04034B50u /* "PK\3\4" */
#define ZIP_SPAN_MARKER 0x30304B50u  /* "PK00", written ahead of a single-volume archive */
#define ZIP_SPLIT_MARKER 0x08074B50u /* ahead of the first segment of an archive split over files */
#define GZIP_MAGIC 0x00088B1Fu       /* 1F 8B and method 8 */
#define CFB_SIGNATURE_LOW 0xE011CFD0u /* D0 CF 11 E0 A1 B1 1A E1 */
#define CFB_SIGNATURE_HIGH 0xE11AB1A1u
#define HEAD_ROOM 4096u

static u32 identifiers[] = {TECHNOLOGY_CONTAINERS};

static u8 lower(u8 c)
{
    return c >= 'A' && c <= 'Z' ? (u8)(c + 32) : c;
}

/* Up to HEAD_ROOM bytes from the element's start; its position is put back at the start. */
static u32 read_head(KIT_OBJECT* element, u8* head, u32* length)
{
    u64 done = 0;
    u32 r = ACCESS_Seek(element->accessInstance, element, 0, 0);
    if (r == KIT_OK)
        r = ACCESS_Read(element->accessInstance, head, 1, HEAD_ROOM, element, &done);
    ACCESS_Seek(element->accessInstance, element, 0, 0);
    /* A file shorter than the room reads short, which is no failure here. */
    if (KIT_FAILED(r) || done > HEAD_ROOM)
        return KIT_E_NOT_FOUND;
    *length = (u32)done;
    return KIT_OK;
}

/* Whether name ends in ".zip", in either case. */
static int zip_archive_name(const char* name)
{
    if (name == 0)
        return 0;
    const u32 end = kit_length(name);
    if (end < 4)
        return 0;
    const char* ext = name + end - 4;
    return ext[0] == '.' && (ext[1] | 0x20) == 'z' && (ext[2] | 0x20) == 'i' && (ext[3] | 0x20) == 'p';
}

/* Reads the last `want` bytes of the element into tail; its position is put back at the start. */
static int read_tail(KIT_OBJECT* element, u64 length, u8* tail, u32 want)
{
    u64 done = 0;
    u32 r = ACCESS_Seek(element->accessInstance, element, length - want, 0);
    if (r == KIT_OK)
        r = ACCESS_Read(element->accessInstance, tail, 1, want, element, &done);
    ACCESS_Seek(element->accessInstance, element, 0, 0);
    return r == KIT_OK && done == want;
}

/* Whether the `size` bytes that end a file of `length` bytes hold an end record whose directory
 * fits before it: the archive may follow any bytes (a self-extractor's program), so its end tells
 * it. A split archive's last file counts too; the access plug-in reports it as such. */
static int zip_end(const u8* tail, u32 size, u64 length)
{
    const u32 at = zip_end_record(tail, size);
    if (at == size)
        return 0;
    const u32 directory = kit_read_u32(tail + at + 12);
    return zip_split_end(tail, size) || directory == 0xFFFFFFFFu || directory <= length - size + at;
}

/* Whether the element ends as a ZIP archive does (any archive, split or not, whatever precedes
 * it). A file that fitted into the head is searched there. Otherwise the fixed-size record is
 * read first, so that files of other kinds cost one short read on every analysis; the end record
 * may stand up to a whole archive comment before the end, and that much of the tail is read only
 * for a file named as an archive. */
static int archive_end(KIT_OBJECT* element, const u8* head, u32 headLength)
{
    if (headLength < HEAD_ROOM)
        return zip_end(head, headLength, headLength);
    u64 length = 0;
    if (ACCESS_Filelength(element->accessInstance, element, &length) != KIT_OK || length < ZIP_END_SIZE)
        return 0;
    u8 record[ZIP_END_SIZE];
    if (!read_tail(element, length, record, ZIP_END_SIZE))
        return 0;
    if (zip_end(record, ZIP_END_SIZE, length))
        return 1;
    if (!zip_archive_name(kit_element_name(element)))
        return 0;
    const u32 want = length < ZIP_END_REACH ? (u32)length : ZIP_END_REACH;
    u8* tail = Pmalloc(want);
    if (tail == 0)
        return 0;
    const int found = read_tail(element, length, tail, want) && zip_end(tail, want, length);
    Pfree(tail);
    return found;
}

/* Whether a field name is one that only a message header carries at its top. */
static int message_field(const u8* name, u32 length)
{
    static const char* const fields[] = {"from", "to", "subject", "date", "mime-version", "received", "return-path"};
    for (u32 f = 0; f < sizeof fields / sizeof fields[0]; ++f) {
        const char* field = fields[f];
        u32 i = 0;
        while (i < length && field[i] != 0 && lower(name[i]) == (u8)field[i])
            ++i;
        if (i == length && field[i] == 0)
            return 1;
    }
    return 0;
}

/* A header block of field lines (and their continuations) ended by an empty line, or by the end of
 * what was read, holding at least one field that marks a message. */
static int message_header(const u8* text, u32 length)
{
    u32 at = 0;
    int marked = 0;
    int fields = 0;
    while (at < length) {
        /* Lines end at CR LF, LF or CR alone, as mail readers read them. */
        const u32 stop = (u32)(mail_line_stop(text + at, text + length) - text);
        const u32 next = (u32)(mail_next_line(text + at, text + length) - text);
        if (stop == at)
            return fields != 0 && marked; /* the empty line after the header */
        if (stop == length && length == HEAD_ROOM)
            return fields != 0 && marked; /* a header longer than what was read */
        if (text[at] == ' ' || text[at] == '\t') {
            if (fields == 0)
                return 0;
        } else {
            u32 colon = at;
            while (colon < stop && text[colon] > ' ' && text[colon] < 0x7F && text[colon] != ':')
                ++colon;
            if (colon == at || colon >= stop || text[colon] != ':')
                return 0;
            ++fields;
            marked |= message_field(text + at, colon - at);
        }
        at = next;
    }
    return 0;
}

/* An mbox file: a "From " line, then a message header. */
static int mailbox(const u8* text, u32 length)
{
    if (length < 5 || text[0] != 'F' || text[1] != 'r' || text[2] != 'o' || text[3] != 'm' || text[4] != ' ')
        return 0;
    const u32 next = (u32)(mail_next_line(text, text + length) - text);
    return next < length && message_header(text + next, length - next);
}

/* The access plug-in that enumerates the element's members, or 0 when it has none. */
static u32 access_kind(KIT_OBJECT* element)
{
    u8* head = Pmalloc(HEAD_ROOM);
    u32 length = 0;
    if (head == 0 || read_head(element, head, &length) != KIT_OK || length < 4) {
        Pfree(head);
        return 0;
    }
    const u32 magic = kit_read_u32(head);
    u32 kind = 0;
    const int marked = (magic == ZIP_SPAN_MARKER || magic == ZIP_SPLIT_MARKER) && length >= 8 &&
                       kit_read_u32(head + 4) == ZIP_LOCAL_HEADER;
    if (magic == ZIP_LOCAL_HEADER || marked)
        kind = PLUGIN_ZIP;
    else if ((magic & 0x00FFFFFFu) == GZIP_MAGIC)
        kind = PLUGIN_ZIP;
    else if (magic == CFB_SIGNATURE_LOW && length >= 8 && kit_read_u32(head + 4) == CFB_SIGNATURE_HIGH)
        kind = PLUGIN_COMPOUND;
    else if (mailbox(head, length) || message_header(head, length)
             || mail_base64_text(head, length, length == HEAD_ROOM))
        kind = PLUGIN_MAIL;
    else if (archive_end(element, head, length) || zip_segment_name(kit_element_name(element)))
        kind = PLUGIN_ZIP;
    Pfree(head);
    return kind;
}

static u32 containers_calculate(INSTANCE* instance, KIT_OBJECT* element, u32 information, u32* value, u32* size)
{
    (void)instance;
    if (information != INFO_HAS_MEMBERS && information != INFO_ACCESS_KIND)
        return KIT_E_NOT_FOUND;
    const u32 kind = element != 0 ? access_kind(element) : 0;
    if (kind == 0)
        return KIT_E_NOT_FOUND;
    return answer_word(value, size, information == INFO_HAS_MEMBERS ? 1u : kind);
}

/* No information of this technology is a list. */
static u32 no_enumeration(INSTANCE* instance, u32 a, u32 b)
{
    (void)instance;
    (void)a;
    (void)b;
    return KIT_E_NOT_FOUND;
}

static void* const containersTable[32] = {[0] = (void*)common_initialize, [1] = (void*)common_finalize,
    [2] = (void*)common_set_config, [3] = (void*)common_get_config, [4] = (void*)containers_calculate,
    [5] = (void*)no_enumeration, [9] = (void*)common_decline_signatures};

u32 PLGLOADER_GetTypes(u32* types)
{
    *types = TYPE_IDENTIFICATION;
    return KIT_OK;
}

u32 PLGLOADER_GetIDs(u32 type, u32** out, u32* count)
{
    return kit_list_plugins(type, TYPE_IDENTIFICATION, identifiers, 1, out, count);
}

u32 PLGLOADER_GetPointers(u32 identifier, u32 kind, void* const** table)
{
    if (kind != 1 || table == 0)
        return KIT_E_INVALID_PARAMETER;
    if (identifier != TECHNOLOGY_CONTAINERS)
        return KIT_E_NOT_FOUND;
    *table = containersTable;
    return KIT_OK;
}
