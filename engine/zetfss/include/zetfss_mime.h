/*
 * libZetfss's mail stack: the 6-bit transfer encodings (Base64, UU, XX, BinHex 4.0), the RFC 2047
 * Q decoder, and the mail header field readers. Everything here reads outside input: lines end at
 * their first CR, LF or NUL, and every output buffer has a stated maximum.
 */
#ifndef ZETFSS_MIME_H
#define ZETFSS_MIME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ZETFSS_EXPORT
#define ZETFSS_EXPORT __attribute__((visibility("default")))
#endif

/* Alphabets and their reverse maps (0xFF: not in the alphabet). */
ZETFSS_EXPORT extern const char B64table[65];
ZETFSS_EXPORT extern const char UUtable[65];
ZETFSS_EXPORT extern const char XXtable[65];
ZETFSS_EXPORT extern const char BHtable[65];
ZETFSS_EXPORT extern const unsigned char B64xlat[256];
ZETFSS_EXPORT extern const unsigned char UUxlat[256];
ZETFSS_EXPORT extern const unsigned char XXxlat[256];
ZETFSS_EXPORT extern const unsigned char BHxlat[256];
/* Characters of a full UU or XX line holding n bytes (n = 0..63). */
ZETFSS_EXPORT extern const unsigned char UUxlen[64];
ZETFSS_EXPORT extern const uint16_t BH_CRC_table[256];
ZETFSS_EXPORT extern const char HEXCHAR[17];

/* Line classes of MMValidData; 0 asks for all of them. */
#define MM_CLASS_B64 0x08u
#define MM_CLASS_BINHEX 0x10u
#define MM_CLASS_UU 0x20u
#define MM_CLASS_XX 0x40u
#define MM_CLASS_TABLE 0x80u
#define MM_CLASS_ALL 0xF8u

/* The classes for which the line is valid. `table` is the caller's 64-character alphabet (class
 * 0x80) or null; `binhexMarker`, when given and >= 0, asks for a leading ":" and receives the
 * position of the closing ":" (-1 when there is none). */
ZETFSS_EXPORT uint32_t MMValidData(uint32_t classes, const char* line, const char* table, int32_t* binhexMarker);

/* Decodes groups of four characters through `xlat`. With `leftover`, an incomplete group is kept:
 * its characters move to the start of `text` and their count is stored. */
ZETFSS_EXPORT int32_t MMDecodeLine(char* text, int32_t* leftover, unsigned char* output, const unsigned char* xlat);

/* RFC 2047 Q: "_" is a space, "=XX" a byte; stops at `stop` when given. Answers the byte count. */
ZETFSS_EXPORT int32_t Decode_Q(const char* text, char* output, const char* stop);
/* Removes spaces and tabs in place (up to `stop` when given); answers the length up to there. */
ZETFSS_EXPORT int32_t MMCollapseWS(char* text, const char* stop);

/* The run-length state of a BinHex stream: the previous byte and a pending 0x90 marker. */
typedef struct BHState {
    int32_t previous;
    int32_t marker;
} BHState;

/* Undoes BinHex run-length coding of `size` bytes into at most `maximum` bytes; answers the count. */
ZETFSS_EXPORT int32_t BHdecomp(
    BHState* state, const unsigned char* input, int32_t size, unsigned char* output, int32_t maximum);
/* Reads the BinHex header after the first ":" of `text`: n + 20 for a name of n bytes (name into
 * `name`, 64 bytes), the fork lengths; -1 when short, malformed or its CRC does not match. */
ZETFSS_EXPORT int32_t ParseHeaderBinhex(const char* text, char* name, uint32_t* dataLength, uint32_t* resourceLength);
/* The position after an optional "(This file must be converted with BinHex x.y)" comment and the
 * empty lines around it. */
ZETFSS_EXPORT const char* SkipCommentBinhex(const char* text);

/* Room for the joined lines of a BinHex header. */
#define MM_BINHEX_HEADER_ROOM 192
/* Joins the BinHex lines from `firstLine` (which starts with ":") into `header` until the closing
 * ":" or more than 115 characters; 0 when a line on the way is not BinHex. */
ZETFSS_EXPORT int ScanHeaderBinhex(
    struct COORD_CLID* engine, struct CMP_StreamI* stream, const char* firstLine, char* header);
/* ScanHeaderBinhex from a copy of the first line's first 255 bytes. */
ZETFSS_EXPORT int Scan_Binhex_header(
    struct COORD_CLID* engine, struct CMP_StreamI* stream, const char* firstLine, char* header);

/* Output size of the Base64/UU/XX writer. */
ZETFSS_EXPORT uint32_t Size_of_B64_UUE_XXE(
    uint32_t size, int32_t lengthCharacter, uint32_t bytesPerLine, const char* endOfLine);

/* Strings of the header readers. Case folding covers A-Z only. Copies come from Pmalloc (free
 * with Pfree); null gives null. The "_2" forms take a second argument that is already lower
 * case: an upper-case letter in it is a programming error and stops the program. */
ZETFSS_EXPORT char* _MM_strndup(const char* text, size_t length);
ZETFSS_EXPORT char* _MM_strdup(const char* text);
ZETFSS_EXPORT int _MM_stricmp(const char* a, const char* b);
ZETFSS_EXPORT int _MM_strnicmp(const char* a, const char* b, size_t n);
ZETFSS_EXPORT int _MM_stricmp_2(const char* text, const char* lower);
ZETFSS_EXPORT int _MM_strnicmp_2(const char* text, const char* lower, size_t n);
ZETFSS_EXPORT const char* _MM_stristr_2(const char* text, const char* lower);

/* Field readers. Outputs hold at most `maximum` - 1 bytes and a NUL; what does not fit is read
 * and dropped. `malformed` may be null. */
typedef const char* (*MMValueReader)(const char* text, char* output, size_t maximum, int* malformed);

ZETFSS_EXPORT const char* ParseField(const char* line);
ZETFSS_EXPORT const char* ParseEntityName(const char* name, const char* line, size_t length);
ZETFSS_EXPORT const char* ParseComment(const char* text, int* malformed);
ZETFSS_EXPORT const char* SkipCommentWSP(const char* text);
ZETFSS_EXPORT const char* ParseQuote(char* output, const char* text, size_t maximum, int* malformed);
ZETFSS_EXPORT const char* ParseToken(const char* specials, const char* text, char* output, size_t maximum);
ZETFSS_EXPORT const char* ParseVariable(const char* stops, const char* text, char* output, size_t maximum);
ZETFSS_EXPORT const char* ParseValue(char* output, const char* text, size_t maximum);
ZETFSS_EXPORT const char* ParseValueDefault(const char* text, char* output, size_t maximum, int* malformed);
ZETFSS_EXPORT const char* ParseName(const char* text, char* output, size_t maximum, int* malformed);
ZETFSS_EXPORT const char* ParseBoundary(const char* text, char* output, size_t maximum, int* malformed);
ZETFSS_EXPORT const char* parse_type(const char* type, const char* text, size_t length);
ZETFSS_EXPORT int parse_ctype(
    const char* text, const char* type, size_t typeLength, const char* subtype, size_t subtypeLength);

/* The sections of one RFC 2231 parameter, collected by ParseParameterRFC2231. */
typedef struct MMSections MMSections;
ZETFSS_EXPORT MMSections* MMSectionsNew(void);
ZETFSS_EXPORT void MMSectionsFree(MMSections* sections);

/* One header line whole: its name (up to white space or ":", 255 bytes), its value up to ";"
 * (comments removed, 255 bytes) and its parameters, in order (null when there are none; a name
 * alone has a null value). A line without ":" after its name gives an empty record. Pmalloc'd;
 * null when memory runs out. */
struct Array;
typedef struct MMParameter {
    char* name;
    char* value;
} MMParameter;
typedef struct MMHeaderRecord {
    char* name;
    char* value;
    struct Array* parameters;
} MMHeaderRecord;
ZETFSS_EXPORT MMHeaderRecord* ParseHeaderMIME(const char* line);
ZETFSS_EXPORT void FreeHeaderMIME(MMHeaderRecord* record);
ZETFSS_EXPORT void FreeParameter(MMParameter* pair);

/* The address list (Pmalloc'd, or null) with "; " and the value appended: the list it becomes,
 * the old one freed; null, the old one kept, when memory runs out. */
ZETFSS_EXPORT char* ConcatAddrList(char* list, const char* value);

/* Room of ParseParameterList's output: the value, then the charset of an extended value. */
#define MM_PARAMETER_VALUE_ROOM 1024u
#define MM_PARAMETER_CHARSET_ROOM 256u

/* Reads the parameter after the separator at `text`; when its name is `wanted`, its value goes to
 * `sections` (or, without a list, to `found`, MM_PARAMETER_VALUE_ROOM bytes). Answers the byte
 * after the parameter. */
ZETFSS_EXPORT const char* ParseParameterRFC2231(
    const char* text, MMValueReader reader, const char* wanted, char* found, MMSections* sections, int* malformed);
/* The value of parameter `wanted` joined from its sections into `output` (value, then the charset
 * at MM_PARAMETER_VALUE_ROOM); null when the parameter is absent. */
ZETFSS_EXPORT const char* ParseParameterList(
    const char* parameters, MMValueReader reader, const char* wanted, char* output, int* charsetFlag, int* malformed);

/* Value specials of RFC 822 tokens. */
#define MM_SPECIALS "()<>@,;:[]\""

/* The name of a UU "begin" line into `name` (256 bytes); 1 when there is one, its offset from
 * the line's start in `offset`. */
ZETFSS_EXPORT int Parse_begin_mode_filename(char* name, const char* line, int32_t* offset);

/* One segment of a header text: plain bytes (letter 0), an RFC 2047 word ("B", "Q") or an
 * RFC 2231 value ("*"), its bytes decoded but never converted to another charset. */
typedef struct EncodedWord {
    struct EncodedWord* next;
    char* charset;
    char letter;
    char* text;
    int32_t length;
} EncodedWord;

/* A header text with its decoded form and segments. */
typedef struct Ctext {
    char* charset;
    char* text;
    char* decoded;
    EncodedWord* segments;
    int32_t decodedFlag;
} Ctext;

ZETFSS_EXPORT EncodedWord* encoded_word_get(
    const char* charset, size_t charsetLength, char letter, const char* text, size_t length);
ZETFSS_EXPORT EncodedWord* word_chain_cat(EncodedWord** head, EncodedWord** tail, EncodedWord* segment);
ZETFSS_EXPORT void EncodedWordFreeChain(EncodedWord* head);
ZETFSS_EXPORT EncodedWord* QtextParse(const char* text);
/* The text with its encoded words decoded (Pmalloc, free with Pfree); `length` may be null. */
ZETFSS_EXPORT char* QtextDecode_UTF(const char* text, int32_t* length);

ZETFSS_EXPORT void CtextReset(Ctext* ctext);
ZETFSS_EXPORT void CtextRemove(Ctext* ctext);
ZETFSS_EXPORT void CtextSettext(const char* text, Ctext* ctext, const char* charset);
ZETFSS_EXPORT void CtextUpdate(const char* text, Ctext* ctext, const char* charset);
ZETFSS_EXPORT void CtextAppend(Ctext* ctext, const char* text, const char* charset);
ZETFSS_EXPORT Ctext* CtextDecode_UTF(Ctext* ctext);
ZETFSS_EXPORT Ctext* CtextDecode(Ctext* ctext);
ZETFSS_EXPORT EncodedWord* Ctext_Next(const EncodedWord* segment);
ZETFSS_EXPORT const char* Ctext_Charset(const EncodedWord* segment);
ZETFSS_EXPORT const char* Ctext_Buffer(const EncodedWord* segment, int32_t* length);
/* Clears a text and length pair, such as Ctext_Buffer's answer. */
ZETFSS_EXPORT void XtextReset(const char** text, int32_t* length);

/* Writers and run tests over the byte streams of zetfss_streams.h. */
struct CMP_StreamS;
struct CMP_StreamI;
struct COORD_CLID;
struct ZETFWDAT_OBJECT;

/* Base64 (mode 0), UU (1) or XX (2) of `size` input bytes, `bytesPerLine` per line (at most 189
 * with a length character); `alphabet` null for the mode's own. 6: the input ran short; 7: the
 * output failed; 9: bad arguments. */
ZETFSS_EXPORT uint32_t Encode_B64_UUE_XXE(struct COORD_CLID* engine, struct CMP_StreamS* pair, uint32_t size,
    uint32_t mode, uint32_t bytesPerLine, const char* endOfLine, const char* alphabet);
/* Quoted-printable of the whole input, lines at most 76 characters. */
ZETFSS_EXPORT uint32_t Encode_QP(struct CMP_StreamS* pair, struct COORD_CLID* engine, const char* endOfLine);

/* Whether the lines from `firstLine` (already read from `stream`) on form a Base64 run, or a UU
 * run (`xlat` UUxlat), an XX run (XXxlat) or one of a caller's alphabet (`table`). `boundaries`
 * is a null-ended list of boundaries (without "--"), or null. */
ZETFSS_EXPORT int Scan_B64(void* scan, struct COORD_CLID* engine, struct CMP_StreamI* stream, const char* firstLine,
    const char* const* boundaries);
ZETFSS_EXPORT int Scan_UU(struct COORD_CLID* engine, void* scan, struct CMP_StreamI* stream, const char* firstLine,
    const char* const* boundaries, const unsigned char* xlat, const char* table);

/* Container recognition. The extension of the file whose first decoded bytes are `data`, or
 * null. */
ZETFSS_EXPORT const char* MMHeadlessExtension(const unsigned char* data, uint32_t size);
/* The 23 bytes at offset 86 of a Pegasus folder: "XXXXXXXX:XXXX:FOLXXXXX" in hexadecimal and a 0. */
ZETFSS_EXPORT int MMIsPegasusMark(const unsigned char* bytes, uint32_t size);
/* The first bytes of a mailbox whose separator lines carry no sender ("From ???@??? "). */
ZETFSS_EXPORT int MMIsAnonymousMailbox(const unsigned char* bytes, uint32_t size);
/* The tests on a container (an access element). */
ZETFSS_EXPORT int MMPegasusFolderTest(struct COORD_CLID* engine, struct ZETFWDAT_OBJECT* file);
ZETFSS_EXPORT int MMAnonymousMailboxTest(struct COORD_CLID* engine, struct ZETFWDAT_OBJECT* file);
/* Whether the text from the stream's position is nothing but Base64 of a known file; its
 * extension then. Without a match the stream is back where it was. */
ZETFSS_EXPORT int MMHeadlessBase64Test(struct COORD_CLID* engine, struct CMP_StreamI* stream, const char** extension);

/* Watching the lines of a walk for an HTML page: MMHtmlWatch answers 1 at the line that makes the
 * walk read with html_gets. */
typedef struct MMHtmlWatchState {
    int32_t inTag;
    int32_t done;
} MMHtmlWatchState;
ZETFSS_EXPORT int MMHtmlWatch(MMHtmlWatchState* state, const char* line);

/* Line readers with CMP_Stream_I_Gets' contract: a Pegasus folder's (0x1A ends a line) and an
 * HTML page's (tags removed, character references decoded). */
ZETFSS_EXPORT char* Pegasus_gets(struct COORD_CLID* engine, char* buffer, int32_t size, struct CMP_StreamI* stream);
ZETFSS_EXPORT char* html_gets(struct COORD_CLID* engine, char* buffer, int32_t size, struct CMP_StreamI* stream);
/* Decodes the character references of `line` in place; answers its new end. */
ZETFSS_EXPORT char* MMHtmlDecodeReferences(char* line);

/* A line reader with CMP_Stream_I_Gets' contract (null: CMP_Stream_I_Gets itself). */
typedef char* (*MMLineReader)(struct COORD_CLID* engine, char* buffer, int32_t size, struct CMP_StreamI* stream);
#define MM_FIELD_ROOM 1024
/* Reads one header field, its continuation lines joined, into `buffer` (MM_FIELD_ROOM bytes).
 * `already` is the length of a first line already in the buffer, or -1. A blank line comes back
 * as it is. `position`, when given, receives the stream position where the field starts. Answers
 * the end of the field text, or null at the end of the data. */
ZETFSS_EXPORT char* ScanHeaderLine(struct CMP_StreamI* stream, struct COORD_CLID* engine, MMLineReader reader,
    char* buffer, int32_t already, void* scan, int64_t* position);

/* Archive enumeration helpers. */
ZETFSS_EXPORT int32_t CmpSize(int32_t size);
/* The index just after the last "/" or "\\" of `name` (0 when there is none). */
ZETFSS_EXPORT int32_t cmp_splitname(const char* name);
/* The folder part of `path` followed by `name` into `output` (which may be `path`); 99 when it
 * does not fit `size` bytes. */
ZETFSS_EXPORT uint32_t CMP_ReplaceName(const char* path, const char* name, char* output, uint32_t size);
ZETFSS_EXPORT uint32_t CheckVulnerabMIME(void);
/* Wildcard match, case exact: "?" one character, "*" any run. 1 on a match. */
ZETFSS_EXPORT int IsConformePatron(const char* name, const char* pattern);
/* Appends the entry list `more` to `list` (NUL-ended entries ended by an empty one). */
ZETFSS_EXPORT void AddExt(char* list, const char* more);
/* Appends "/" to a path that is empty or does not end in one. */
ZETFSS_EXPORT void AddBarraInvertida(char* path);

/* Lists of found files: the head element's `previous` is the tail. Names are copies. */
typedef struct FileListElement {
    struct FileListElement* next;
    struct FileListElement* previous;
    char* name;
    char* secondName;
    uint32_t value;
    uint32_t size;
    uint32_t attributes;
} FileListElement;
typedef struct FileFindData {
    char* name;
    char* secondName;
    uint32_t size;
    uint32_t value;
    uint32_t attributes;
} FileFindData;
/* 0, or 1 when memory is short (nothing added). */
ZETFSS_EXPORT uint32_t PushElementInFileList(FileListElement** list, const char* name, const char* secondName,
    uint32_t value, uint32_t size, uint32_t attributes);
/* Takes the head off; 1 for an empty list. */
ZETFSS_EXPORT uint32_t PopElementFromFileList(FileListElement** list, FileListElement** element);
ZETFSS_EXPORT void FreeFileListElement(FileListElement** element);
ZETFSS_EXPORT void FreeFileList(FileListElement** list);
/* The record's names become copies of the element's (the old ones freed); 1 when a copy fails. */
ZETFSS_EXPORT uint32_t FileListToFindData(const FileListElement* element, FileFindData* data);

#ifdef __cplusplus
}
#endif

#endif
