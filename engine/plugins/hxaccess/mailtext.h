/* Line ends and Base64 text as mail readers take them, shared by the identification module and
 * the mail splitter: a line ends at CR LF, at LF or at CR alone (mail written on systems of
 * either kind, or mixed by relays), and a file that is nothing but Base64 lines is a body of its
 * own. Everything here reads outside input and never looks past `end`. */
#ifndef HX_KIT_MAILTEXT_H
#define HX_KIT_MAILTEXT_H

#include "access.h"

/* Where the line at `at` stops: its CR or LF, or `end`. */
static inline const u8* mail_line_stop(const u8* at, const u8* end)
{
    while (at < end && *at != '\n' && *at != '\r')
        ++at;
    return at;
}

/* The start of the line after the one at `at` (CR LF counts as one line end), or `end`. */
static inline const u8* mail_next_line(const u8* at, const u8* end)
{
    at = mail_line_stop(at, end);
    if (at < end && *at == '\r' && at + 1 < end && at[1] == '\n')
        return at + 2;
    return at < end ? at + 1 : end;
}

static inline int mail_base64_char(u8 c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

/* Whether the bytes are Base64 lines alone, as a body saved without its header is: lines of the
 * alphabet as encoders wrap them (two or more, all but the last of one length between 16 and 76
 * that is a whole number of groups), padding only at the very end, white space only around the
 * lines, and letters of both cases and a digit or sign among them, so that a text of one
 * repeated word is not taken for code. `cut`: the bytes are the head of a longer file, whose
 * last line may be cut anywhere. */
static inline int mail_base64_text(const u8* at, u32 length, int cut)
{
    const u8* end = at + length;
    u32 first = 0;
    u32 lines = 0;
    int padded = 0;
    int shortSeen = 0;
    int upper = 0;
    int lowerCase = 0;
    int other = 0;
    for (const u8* line = at; line < end; line = mail_next_line(line, end)) {
        const u8* stop = mail_line_stop(line, end);
        u32 n = (u32)(stop - line);
        while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t'))
            --n;
        if (n == 0)
            continue;
        if (padded || shortSeen)
            return 0; /* a line after the padding, or after a shorter line */
        u32 data = 0;
        for (; data < n && mail_base64_char(line[data]); ++data) {
            upper |= line[data] >= 'A' && line[data] <= 'Z';
            lowerCase |= line[data] >= 'a' && line[data] <= 'z';
            other |= !(line[data] >= 'A' && line[data] <= 'Z') && !(line[data] >= 'a' && line[data] <= 'z');
        }
        u32 pad = data;
        while (pad < n && line[pad] == '=')
            ++pad;
        if (pad != n || pad - data > 2)
            return 0;
        padded = pad != data;
        const int open = cut && stop == end; /* the head ends inside this line */
        if (lines == 0) {
            first = n;
            if (first < 16 || first > 76 || (first % 4 != 0 && !open))
                return 0;
        } else if (n != first) {
            if (n > first || (n % 4 != 0 && !open))
                return 0;
            shortSeen = 1;
        }
        ++lines;
    }
    return lines >= 2 && upper && lowerCase && other;
}

#endif
