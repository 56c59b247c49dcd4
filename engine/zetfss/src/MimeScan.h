// The scan context of a mail archive: where the walk stands in the container, what the last
// header block declared, and the part found last with its names. The parser (MimeParser.cpp)
// fills it one step at a time; the rewriters work on the positions it leaves.
#pragma once

#include "zetfss_archive.h"

#include <cstddef>
#include <cstdint>

namespace zetfss {

constexpr int32_t kMimeLineRead = 255;
constexpr int32_t kMimeStreamBuffer = 2048;
constexpr int32_t kNameRecords = 5;

struct MimeScanPrivate;

} // namespace zetfss

struct MimeScan {
    CMP_StreamS stream;
    MMLineReader gets;
    int32_t part_start;
    int32_t next_start;
    int32_t data_start;
    int32_t data_end;
    int32_t boundary_pos;
    int32_t headers_start;
    int32_t content_type_pos;
    int32_t disposition_pos;
    int32_t cte_pos;
    int32_t name_header_pos;
    int32_t filename_header_pos;
    int32_t headers_end;
    int32_t body_start;
    int32_t begin_name_pos;
    int32_t msg_start;
    int32_t msg_headers_end;
    int32_t msg_body_start;
    int32_t first_boundary_pos;
    int32_t closing_boundary_pos;
    int32_t msg_end;
    int32_t scan_origin;
    int32_t error_pos;
    int32_t error_code;
    int32_t error_kind;
    int32_t message_replaced;
    FichComp* file;
    COORD_CLID* engine;
    char names[MIME_NAMES_ROOM];
    int32_t name_made_up;
    int32_t made_up_counter;
    int32_t size;
    char msg_eol[3];
    MsgHeader* headers_list;
    MsgHeader* first_header;
    unsigned char* uu_table;
    char* begin_name;
    int32_t begin_name_offset;
    int32_t binhex_header[3];
    Boundary* boundaries;
    int32_t boundary_depth;
    Boundary* outer_boundary;
    char* content_type;
    char* charset;
    char* disposition;
    char* content_id;
    Ctext name_text;
    Ctext filename_text;
    Ctext location_text;
    Ctext begin_text;
    Ctext made_up_text;
    int32_t declared_encodings;
    Ctext* name_list[5];
    Ctext* name_list_x[6];
    Ctext* location_ctext;
    int32_t name_count;
    int32_t kind;
    char part_eol_bytes[3];
    char* part_eol;
    int32_t resizable;
    // Deepest the boundary stack has been in this walk.
    int32_t deepest;
};

namespace zetfss {

// One scan step: the kind of the part found, 0 when the data ended without one.
int32_t findFileMime(MimeScan* scan, COORD_CLID* engine, bool nextStep);

// Whether `line` is a delimiter of the boundary `name` (`length` bytes): "--", the boundary, an
// optional "--" that closes, then only white space to the end of the line. A line that merely
// starts with the boundary is text, as mail readers take it.
bool delimiterLine(const char* line, const char* name, size_t length);

// The boundary stack, innermost first, never deeper than MIME_MAX_BOUNDARIES.
bool pushBoundary(MimeScan* scan, const char* name, int32_t subtype);
void popBoundary(MimeScan* scan);
void freeBoundaries(MimeScan* scan);
Boundary* copyBoundary(const Boundary* boundary, int32_t subtype);
void freeBoundary(Boundary* boundary);
int32_t subtypeCode(const char* subtype);

} // namespace zetfss
