/* The members of a mail: the parts of an RFC 5322 message, decoded from base64, quoted-printable,
 * uuencode or BinHex (binhex.c); a message/rfc822 part as a message of its own (the walk enters it again); and the
 * messages of an mbox file, each without its "From " line. Encoded runs (BinHex, uuencode, its
 * "begin-base64" form) are found in any plain text, a multipart's preamble and epilogue included,
 * as mail readers find them, and a file of Base64 lines alone is decoded as one body. A run that
 * cannot be decoded whole is listed as not readable, never as text. Everything here is outside
 * input: lines end at CR LF, LF or CR (mailtext.h), header values are cut at 1023 bytes,
 * multipart nesting stops at a fixed depth, and decoded bytes never exceed what they were
 * decoded from nor the list's budget. */
#include "binhex.h"
#include "mailtext.h"
#include "parts.h"

#define FIELD_ROOM 1024u
#define NESTING_MOST 32u
#define BOUNDARY_ROOM 128u

typedef struct SPAN {
    const u8* at;
    u32 length;
} SPAN;

typedef struct ENTITY {
    char type[FIELD_ROOM];     /* Content-Type, lower case up to its parameters */
    char typeLine[FIELD_ROOM]; /* the whole Content-Type value */
    char encoding[64];
    char disposition[FIELD_ROOM];
    SPAN body;
} ENTITY;

static u8 lower(u8 c)
{
    return c >= 'A' && c <= 'Z' ? (u8)(c + 32) : c;
}

static int starts_nocase(const u8* text, u32 length, const char* prefix)
{
    for (u32 i = 0; prefix[i] != 0; ++i)
        if (i >= length || lower(text[i]) != lower((u8)prefix[i]))
            return 0;
    return 1;
}

static int is_text(const char* text, const char* prefix)
{
    return starts_nocase((const u8*)text, kit_length(text), prefix);
}

static const u8* line_end(const u8* at, const u8* end)
{
    return mail_line_stop(at, end);
}

static const u8* next_line(const u8* at, const u8* end)
{
    return mail_next_line(at, end);
}

/* A line's length without its line end. */
static u32 line_length(const u8* at, const u8* end)
{
    return (u32)(mail_line_stop(at, end) - at);
}

/* `stem` followed by a number, as the name of a member that has none. */
static u32 numbered(char* room, const char* stem, u32 number)
{
    u32 n = kit_length(stem);
    kit_copy(room, stem, n);
    char digits[12];
    u32 d = 0;
    do {
        digits[d++] = (char)('0' + number % 10);
        number /= 10;
    } while (number != 0);
    while (d > 0)
        room[n++] = digits[--d];
    room[n] = 0;
    return n;
}

/* Copies an unfolded header value into `room`, cut at FIELD_ROOM - 1 bytes. */
static void keep_value(char* room, const u8* value, const u8* end)
{
    u32 n = 0;
    for (const u8* c = value; c < end && n + 1 < FIELD_ROOM; ++c)
        if (*c != '\r' && *c != '\n')
            room[n++] = (char)*c;
    room[n] = 0;
}

/* Reads the header block at `at`: the fields this walk needs, and the body after the blank line. */
static void read_entity(const u8* at, const u8* end, ENTITY* entity)
{
    kit_zero(entity, sizeof(ENTITY));
    const u8* line = at;
    while (line < end && line_length(line, end) != 0) {
        /* A field runs on over the lines that start with white space. */
        const u8* next = next_line(line, end);
        while (next < end && (*next == ' ' || *next == '\t'))
            next = next_line(next, end);
        const u8* colon = line;
        while (colon < next && *colon != ':')
            ++colon;
        if (colon < next) {
            const u8* value = colon + 1;
            while (value < next && (*value == ' ' || *value == '\t'))
                ++value;
            const u32 nameLength = (u32)(colon - line);
            if (nameLength == 12 && starts_nocase(line, nameLength, "content-type")) {
                keep_value(entity->typeLine, value, next);
            } else if (nameLength == 25 && starts_nocase(line, nameLength, "content-transfer-encoding")) {
                u32 n = 0;
                for (const u8* c = value; c < next && n + 1 < sizeof entity->encoding; ++c)
                    if (*c > ' ' && *c != ';')
                        entity->encoding[n++] = (char)lower(*c);
                entity->encoding[n] = 0;
            } else if (nameLength == 19 && starts_nocase(line, nameLength, "content-disposition")) {
                keep_value(entity->disposition, value, next);
            }
        }
        line = next;
    }
    entity->body.at = line < end ? next_line(line, end) : end;
    entity->body.length = (u32)(end - entity->body.at);
    u32 n = 0;
    for (const char* c = entity->typeLine; *c != 0 && *c != ';' && n + 1 < FIELD_ROOM; ++c)
        if ((u8)*c > ' ')
            entity->type[n++] = (char)lower((u8)*c);
    entity->type[n] = 0;
}

/* A parameter of a field value (`name=value` or `name="value"`) into `room`; its length, or 0. */
static u32 parameter(const char* field, const char* name, char* room, u32 size)
{
    const u32 nameLength = kit_length(name);
    for (const char* c = field; *c != 0; ++c) {
        if (*c != ';')
            continue;
        const char* p = c + 1;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!is_text(p, name) || p[nameLength] != '=')
            continue;
        p += nameLength + 1;
        const int quoted = *p == '"';
        if (quoted)
            ++p;
        u32 n = 0;
        while (*p != 0 && n + 1 < size && (quoted ? *p != '"' : (*p != ';' && *p != ' ' && *p != '\t')))
            room[n++] = *p++;
        room[n] = 0;
        return n;
    }
    return 0;
}

/* ---- Decoders: each writes at most as many bytes as it reads ---------------------------------- */

static int base64_value(u8 c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

static u32 decode_base64(SPAN in, u8* out)
{
    u32 n = 0;
    u32 bits = 0;
    u32 held = 0;
    for (u32 i = 0; i < in.length && in.at[i] != '='; ++i) {
        const int v = base64_value(in.at[i]);
        if (v < 0)
            continue;
        bits = bits << 6 | (u32)v;
        held += 6;
        if (held >= 8) {
            held -= 8;
            out[n++] = (u8)(bits >> held);
        }
    }
    return n;
}

static int hex_value(u8 c)
{
    c = lower(c);
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

static u32 decode_quoted_printable(SPAN in, u8* out)
{
    u32 n = 0;
    for (u32 i = 0; i < in.length; ++i) {
        const u8 c = in.at[i];
        if (c != '=') {
            out[n++] = c;
        } else if (i + 1 < in.length && in.at[i + 1] == '\n') {
            i += 1; /* a soft line break */
        } else if (i + 2 < in.length && in.at[i + 1] == '\r' && in.at[i + 2] == '\n') {
            i += 2;
        } else if (i + 1 < in.length && in.at[i + 1] == '\r') {
            i += 1; /* a soft line break ended by CR alone */
        } else if (i + 2 < in.length && hex_value(in.at[i + 1]) >= 0 && hex_value(in.at[i + 2]) >= 0) {
            out[n++] = (u8)(hex_value(in.at[i + 1]) << 4 | hex_value(in.at[i + 2]));
            i += 2;
        } else {
            out[n++] = c;
        }
    }
    return n;
}

/* Where `word` and an octal digit start the line at `line` (after an HTML "<pre>", which a
 * message written as HTML puts ahead of a run), or null. */
static const u8* begin_word(const u8* line, const u8* end, const char* word)
{
    u32 length = line_length(line, end);
    if (length > 5 && starts_nocase(line, length, "<pre>")) {
        line += 5;
        length -= 5;
    }
    const u32 n = kit_length(word);
    return length > n + 2 && starts_nocase(line, length, word) && line[n] >= '0' && line[n] <= '7' ? line : 0;
}

/* Whether the line after `begin` opens a run of the code: characters of its range only (so that
 * prose that happens to start with "begin 100 ..." is left as text). */
static int run_follows(const u8* begin, const u8* end, int base64)
{
    const u8* line = next_line(begin, end);
    const u32 length = line_length(line, end);
    if (length == 0)
        return 0;
    for (u32 i = 0; i < length; ++i) {
        const u8 c = line[i];
        if (base64 ? !mail_base64_char(c) && c != '=' : c < ' ' || c > '`')
            return 0;
    }
    return 1;
}

/* The first "begin <octal mode> <name>" line of a text that a run follows, or null. */
static const u8* uu_begin(SPAN in)
{
    const u8* end = in.at + in.length;
    for (const u8* line = in.at; line < end; line = next_line(line, end)) {
        const u8* begin = begin_word(line, end, "begin ");
        if (begin != 0 && run_follows(begin, end, 0))
            return begin;
    }
    return 0;
}

/* The first "begin-base64 <octal mode> <name>" line of a text (uuencode's Base64 form, ended
 * by a "====" line) that a run follows, or null. */
static const u8* b64_begin(SPAN in)
{
    const u8* end = in.at + in.length;
    for (const u8* line = in.at; line < end; line = next_line(line, end)) {
        const u8* begin = begin_word(line, end, "begin-base64 ");
        if (begin != 0 && run_follows(begin, end, 1))
            return begin;
    }
    return 0;
}

/* The name a begin line gives: what follows the mode. */
static SPAN begin_name(const u8* begin, const u8* end)
{
    const u8* beginEnd = begin + line_length(begin, end);
    const u8* space = begin;
    while (space < beginEnd && *space != ' ')
        ++space;
    ++space;
    while (space < beginEnd && *space != ' ')
        ++space;
    SPAN name = {space < beginEnd ? space + 1 : beginEnd, 0};
    name.length = (u32)(beginEnd - name.at);
    return name;
}

/* Whether the line is a run's end line: `word`, then only white space or, in HTML, "</pre>". */
static int end_line(const u8* line, u32 length, const char* word)
{
    const u32 n = kit_length(word);
    if (length < n || !starts_nocase(line, length, word))
        return 0;
    u32 at = n;
    if (length - at >= 6 && starts_nocase(line + at, length - at, "</pre>"))
        at += 6;
    while (at < length && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    return at == length;
}

/* The lines after a "begin" line up to "end" (or the text's end, when the run was cut: what is
 * there is read); `name` receives the name the begin line gives, and `damaged` is set when a character outside the code's range stands in a line, which would
 * decode to bytes the sender never wrote. A line shorter than its count is not damaged: encoders
 * of old wrote zero bits as blanks, which transports strip, and the missing groups are zeros. */
static u32 decode_uu(SPAN in, const u8* begin, u8* out, SPAN* name, int* damaged)
{
    const u8* end = in.at + in.length;
    *name = begin_name(begin, end);
    int foreign = 0;
    u32 n = 0;
    for (const u8* line = next_line(begin, end); line < end; line = next_line(line, end)) {
        const u32 length = line_length(line, end);
        if (length >= 3 && line[0] == 'e' && line[1] == 'n' && line[2] == 'd')
            break;
        if (length == 0)
            continue;
        for (u32 c = 0; c < length; ++c)
            foreign |= line[c] < ' ' || line[c] > '`';
        /* The count character says how many bytes the line holds; never more than its groups. */
        u32 count = (u32)(line[0] - ' ') & 0x3F;
        for (u32 i = 1; count > 0 && i < length; i += 4) {
            u8 q[4] = {0, 0, 0, 0};
            for (u32 k = 0; k < 4; ++k)
                q[k] = i + k < length ? (u8)((line[i + k] - ' ') & 0x3F) : 0;
            const u8 b[3] = {(u8)(q[0] << 2 | q[1] >> 4), (u8)(q[1] << 4 | q[2] >> 2), (u8)(q[2] << 6 | q[3])};
            for (u32 k = 0; k < 3 && count > 0; ++k, --count)
                out[n++] = b[k];
        }
    }
    *damaged = foreign;
    return n;
}

/* ---- Parts ---------------------------------------------------------------------------------- */

/* A decoded member; `kind` 'b' Base64, 'q' quoted-printable, 'u' a uuencoded run beginning at
 * `uu`. */
static u32 add_decoded(PARTS* parts, const char* name, u32 nameLength, SPAN body, u32 kind, const u8* uu)
{
    u8* out = parts_reserve(parts, body.length);
    if (out == 0)
        return parts_add(parts, name, nameLength, 0, 0, 0, PART_TOO_LARGE);
    u32 size = 0;
    SPAN uuName = {0, 0};
    int damaged = 0;
    if (kind == 'b')
        size = decode_base64(body, out);
    else if (kind == 'q')
        size = decode_quoted_printable(body, out);
    else
        size = decode_uu(body, uu, out, &uuName, &damaged);
    if (uuName.length != 0) {
        name = (const char*)uuName.at;
        nameLength = uuName.length < PART_NAME_ROOM - 1 ? uuName.length : PART_NAME_ROOM - 1;
    }
    if (damaged) {
        Pfree(out);
        return parts_add(parts, name, nameLength, 0, 0, 0, PART_UNREADABLE);
    }
    return parts_add(parts, name, nameLength, out, size, out, 0);
}

/* A "begin-base64" run: the lines after its begin line up to its "====" line, under the name
 * the begin line gives; `next` receives the line after the run. */
static u32 add_b64_run(PARTS* parts, const char* name, u32 nameLength, SPAN text, const u8* begin, const u8** next)
{
    const u8* end = text.at + text.length;
    const SPAN runName = begin_name(begin, end);
    const u8* first = next_line(begin, end);
    const u8* line = first;
    while (line < end && !end_line(line, line_length(line, end), "===="))
        line = next_line(line, end);
    *next = line < end ? next_line(line, end) : end;
    if (runName.length != 0) {
        name = (const char*)runName.at;
        nameLength = runName.length < PART_NAME_ROOM - 1 ? runName.length : PART_NAME_ROOM - 1;
    }
    const SPAN data = {first, (u32)(line - first)};
    return add_decoded(parts, name, nameLength, data, 'b', 0);
}

/* A BinHex body: its data fork under the name its header gives. BinHex's run-length code may give
 * more bytes than the text holds; beyond that the part is reported as too large. */
static u32 add_binhex(PARTS* parts, const char* name, u32 nameLength, SPAN body, const u8* start)
{
    u8* out = parts_reserve(parts, body.length);
    if (out == 0)
        return parts_add(parts, name, nameLength, 0, 0, 0, PART_TOO_LARGE);
    char inner[PART_NAME_ROOM];
    u32 innerLength = 0;
    u32 size = 0;
    const u32 r =
        binhex_data_fork(start, body.at + body.length, out, body.length, &size, inner, sizeof inner, &innerLength);
    if (r != KIT_OK) {
        Pfree(out);
        return parts_add(parts, name, nameLength, 0, 0, 0, r);
    }
    if (innerLength != 0)
        return parts_add(parts, inner, innerLength, out, size, out, 0);
    return parts_add(parts, name, nameLength, out, size, out, 0);
}

/* Where the uuencoded run at `begin` ends: after its "end" line, or at the text's end when it
 * was cut. */
static const u8* uu_run_end(const u8* begin, const u8* end)
{
    for (const u8* line = next_line(begin, end); line < end; line = next_line(line, end)) {
        const u32 length = line_length(line, end);
        if (length >= 3 && line[0] == 'e' && line[1] == 'n' && line[2] == 'd')
            return next_line(line, end);
    }
    return end;
}

/* The encoded runs of a plain text, each a member under the name it gives (`name` when it gives
 * none), in the order they stand; *found counts them. A text may carry many: each finder's
 * answer is kept until the walk passes it, so the text is searched once per kind, and each run
 * takes from the budget only what its own lines may decode to. */
static u32 add_runs(PARTS* parts, const char* name, u32 nameLength, SPAN text, u32* found)
{
    const u8* end = text.at + text.length;
    const u8* binhex = binhex_start(text.at, text.length);
    const u8* uu = uu_begin(text);
    const u8* b64 = b64_begin(text);
    *found = 0;
    while (binhex != 0 || uu != 0 || b64 != 0) {
        const u8* next = end;
        u32 r = KIT_OK;
        if (binhex != 0 && (uu == 0 || binhex < uu) && (b64 == 0 || binhex < b64)) {
            next = binhex;
            while (next < end && *next != ':')
                ++next;
            next = next < end ? next + 1 : end;
            const SPAN run = {binhex, (u32)(next - binhex)};
            r = add_binhex(parts, name, nameLength, run, binhex);
        } else if (uu != 0 && (b64 == 0 || uu < b64)) {
            next = uu_run_end(uu, end);
            const SPAN run = {uu, (u32)(next - uu)};
            r = add_decoded(parts, name, nameLength, run, 'u', uu);
        } else {
            r = add_b64_run(parts, name, nameLength, (SPAN){b64, (u32)(end - b64)}, b64, &next);
        }
        if (r != KIT_OK)
            return r;
        ++*found;
        const SPAN rest = {next, (u32)(end - next)};
        if (binhex != 0 && binhex < next)
            binhex = binhex_start(rest.at, rest.length);
        if (uu != 0 && uu < next)
            uu = uu_begin(rest);
        if (b64 != 0 && b64 < next)
            b64 = b64_begin(rest);
    }
    return KIT_OK;
}

/* A plain text part: its encoded runs, or the text itself when it holds none. */
static u32 add_text(PARTS* parts, const char* name, u32 nameLength, SPAN text)
{
    u32 found = 0;
    const u32 r = add_runs(parts, name, nameLength, text, &found);
    return r != KIT_OK || found != 0 ? r : parts_add(parts, name, nameLength, text.at, text.length, 0, 0);
}

/* Whether the line is a delimiter of `boundary` (RFC 2046): "--", the boundary, "--" when it
 * closes, then white space only. 1 opens a part, 2 closes the multipart, 0: the line is text,
 * even when it starts with the boundary. */
static int delimiter(const u8* line, u32 lineLength, const char* boundary, u32 length)
{
    if (lineLength < length + 2 || line[0] != '-' || line[1] != '-')
        return 0;
    for (u32 i = 0; i < length; ++i)
        if (line[2 + i] != (u8)boundary[i])
            return 0;
    u32 at = length + 2;
    int kind = 1;
    if (at + 2 <= lineLength && line[at] == '-' && line[at + 1] == '-') {
        kind = 2;
        at += 2;
    }
    while (at < lineLength && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    return at == lineLength ? kind : 0;
}

/* The boundary of a multipart whose header names none, as mail readers guess it: the first line
 * of "--" and 1 to 70 visible characters (white space after them aside). Its length, or 0. */
static u32 guessed_boundary(SPAN body, char* room, u32 size)
{
    const u8* end = body.at + body.length;
    for (const u8* line = body.at; line < end; line = next_line(line, end)) {
        u32 n = line_length(line, end);
        while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t'))
            --n;
        if (n < 3 || n - 2 > 70 || n - 2 >= size || line[0] != '-' || line[1] != '-')
            continue;
        u32 i = 2;
        while (i < n && line[i] > ' ' && line[i] < 0x7F)
            ++i;
        if (i != n)
            continue;
        kit_copy(room, line + 2, n - 2);
        room[n - 2] = 0;
        return n - 2;
    }
    return 0;
}

/* The bytes before `line` without the line break that ends them: a part's own line break before
 * a delimiter belongs to the delimiter. */
static const u8* before_break(const u8* from, const u8* line)
{
    if (line > from && line[-1] == '\n')
        --line;
    if (line > from && line[-1] == '\r')
        --line;
    return line;
}

static u32 add_entity(PARTS* parts, const u8* at, const u8* end, u32 depth);

/* The parts between the delimiter lines of a multipart body, and the encoded runs of its preamble
 * and epilogue, which mail readers show as text. */
static u32 add_multipart(PARTS* parts, const ENTITY* entity, const char* name, u32 nameLength, u32 depth)
{
    char boundary[BOUNDARY_ROOM];
    u32 length = parameter(entity->typeLine, "boundary", boundary, sizeof boundary);
    if (length == 0)
        length = guessed_boundary(entity->body, boundary, sizeof boundary);
    if (length == 0)
        return KIT_E_BAD_FORMAT;
    const u8* end = entity->body.at + entity->body.length;
    const u8* partStart = 0;
    u32 found = 0;
    for (const u8* line = entity->body.at; line < end; line = next_line(line, end)) {
        const int kind = delimiter(line, line_length(line, end), boundary, length);
        if (kind == 0)
            continue;
        u32 r = KIT_OK;
        if (partStart != 0) {
            r = add_entity(parts, partStart, before_break(partStart, line), depth + 1);
        } else {
            const SPAN preamble = {entity->body.at, (u32)(before_break(entity->body.at, line) - entity->body.at)};
            r = add_runs(parts, name, nameLength, preamble, &found);
        }
        if (r == KIT_E_NO_MEMORY)
            return r;
        if (kind == 2) {
            const u8* after = next_line(line, end);
            const SPAN epilogue = {after, (u32)(end - after)};
            r = add_runs(parts, name, nameLength, epilogue, &found);
            return r == KIT_E_NO_MEMORY ? r : (u32)KIT_OK;
        }
        partStart = next_line(line, end);
    }
    /* No delimiter at all: the body is text to its reader. */
    if (partStart == 0)
        return KIT_E_BAD_FORMAT;
    /* A body cut before its closing delimiter still gives its last part. */
    return partStart < end ? add_entity(parts, partStart, end, depth + 1) : KIT_OK;
}

static u32 add_entity(PARTS* parts, const u8* at, const u8* end, u32 depth)
{
    ENTITY* entity = Pmalloc(sizeof(ENTITY));
    if (entity == 0)
        return KIT_E_NO_MEMORY;
    read_entity(at, end, entity);
    char name[PART_NAME_ROOM];
    u32 nameLength = parameter(entity->disposition, "filename", name, sizeof name);
    if (nameLength == 0)
        nameLength = parameter(entity->typeLine, "name", name, sizeof name);
    /* Parts without a name are told apart by their place. */
    if (nameLength == 0)
        nameLength = numbered(name, "part", parts->count + 1);
    u32 r = KIT_OK;
    if (is_text(entity->type, "multipart/")) {
        r = depth < NESTING_MOST ? add_multipart(parts, entity, name, nameLength, depth) : KIT_E_BAD_FORMAT;
        if (r == KIT_E_BAD_FORMAT)
            r = add_text(parts, name, nameLength, entity->body);
    } else if (is_text(entity->encoding, "base64")) {
        r = add_decoded(parts, name, nameLength, entity->body, 'b', 0);
    } else if (is_text(entity->encoding, "quoted-printable")) {
        r = add_decoded(parts, name, nameLength, entity->body, 'q', 0);
    } else if (is_text(entity->type, "message/")) {
        /* An encapsulated message is a message of its own, which the walk enters in turn. */
        r = parts_add(parts, name, nameLength, entity->body.at, entity->body.length, 0, 0);
    } else {
        /* A text body may carry BinHex, uuencoded or "begin-base64" files. */
        r = add_text(parts, name, nameLength, entity->body);
    }
    Pfree(entity);
    return r;
}

static int mbox_separator(const u8* line, u32 length)
{
    return length >= 5 && line[0] == 'F' && line[1] == 'r' && line[2] == 'o' && line[3] == 'm' && line[4] == ' ';
}

/* The messages of an mbox file: a "From " line at the start or after an empty line opens one. */
static u32 split_mbox(PARTS* parts)
{
    const u8* end = parts->source + parts->length;
    const u8* start = 0;
    int afterEmpty = 1;
    u32 number = 0;
    char name[24];
    for (const u8* line = parts->source; line < end; line = next_line(line, end)) {
        const u32 length = line_length(line, end);
        if (afterEmpty && mbox_separator(line, length)) {
            if (start != 0) {
                const u32 r = parts_add(parts, name, numbered(name, "message", ++number), start,
                                        (u32)(line - start), 0, 0);
                if (r != KIT_OK)
                    return r;
            }
            start = next_line(line, end);
        }
        afterEmpty = length == 0;
    }
    if (start == 0 || start >= end)
        return KIT_OK;
    return parts_add(parts, name, numbered(name, "message", ++number), start, (u32)(end - start), 0, 0);
}

/* A message opens with a header field: a name of visible characters up to its colon. Bytes that
 * do not are no message, and have no parts to list. */
static int opens_with_field(const u8* at, const u8* end)
{
    const u8* lineEnd = line_end(at, end);
    const u8* p = at;
    while (p < lineEnd && *p > 32 && *p < 127 && *p != ':')
        ++p;
    return p > at && p < lineEnd && *p == ':';
}

u32 split_mail(PARTS* parts)
{
    if (mbox_separator(parts->source, parts->length))
        return split_mbox(parts);
    /* A body saved without its header: Base64 lines alone. */
    if (mail_base64_text(parts->source, parts->length, 0)) {
        char name[24];
        const SPAN all = {parts->source, parts->length};
        return add_decoded(parts, name, numbered(name, "part", 1), all, 'b', 0);
    }
    if (!opens_with_field(parts->source, parts->source + parts->length))
        return KIT_OK;
    const u32 r = add_entity(parts, parts->source, parts->source + parts->length, 0);
    /* What was listed before memory ran out is still walked. */
    return r == KIT_E_NO_MEMORY && parts->count != 0 ? KIT_OK : r;
}
