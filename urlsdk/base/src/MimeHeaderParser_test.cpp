/*
 * Exercises the header parser on literal texts: how the end of the headers is found or supplied,
 * how lookup treats folding and case, and how edits change the text. Edits are checked against the
 * whole resulting string, so a misplaced line end or a disturbed neighbour shows up as well as the
 * intended change.
 */
#include "drx/MimeHeaderParser.h"

#include <gtest/gtest.h>

#include <cstring>

using drx::CMimeHeaderParser;

namespace {

// Passing an explicit length means the parser does not depend on a terminator.
CMimeHeaderParser parsed(const std::string& text, bool complete = false)
{
    CMimeHeaderParser p;
    p.Assign(text.data(), static_cast<uint32_t>(text.size()), complete);
    return p;
}

} // namespace

TEST(MimeHeaderParser, AssignCompleteCutsBodyAndAppendsMissingEnd)
{
    // The cases stop the scan at different points: inside a line, after a carriage return, at a
    // line start, and on the empty line. Text starting with an empty line is cut to "\r\n", losing
    // the header behind it.
    struct Case {
        const char* in;
        const char* text;
        bool crlf;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nA: 1\r\n\r\nbody", "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n", true},
        {"A: 1\nB: 2\n", "A: 1\nB: 2\n\n", false},
        {"A: 1\nB: 2", "A: 1\nB: 2\n\n", false},
        {"A: 1\r\nB: 2", "A: 1\r\nB: 2\r\n\r\n", true},
        {"A: 1\r\nB: 2\r", "A: 1\r\nB: 2\r\n\r\n", true},
        {"A: 1\r\n\r", "A: 1\r\n\r\n", true},
        {"\r\nA: 1\r\n", "\r\n", true},
        {"", "\r\n", true},
    };
    for (const Case& c : cases) {
        CMimeHeaderParser p = parsed(c.in, true);
        EXPECT_EQ(p.GetText(), c.text) << c.in;
        EXPECT_EQ(p.IsCRLF(), c.crlf) << c.in;
    }
}

TEST(MimeHeaderParser, FindAndGet)
{
    // Assigned without complete, so "After" stays in the text and must be hidden by the empty line
    // alone.
    CMimeHeaderParser p = parsed("Content-Type: text/xml\r\nContent-Length : 12\r\nSubject: a\r\n b\r\n"
                                 "X: v;\r\ncharset=x\r\nEmpty:\r\nTrail: t  \r\n\r\nAfter: 1\r\n");
    struct Case {
        const char* name;
        bool found;
        const char* value;
    } cases[] = {
        {"content-length", true, "12"}, {"Content", false, ""},  {"CONTENT-TYPE", true, "text/xml"},
        {"Subject", true, "a b"},       {"X", true, "v; charset=x"}, {"Empty", true, ""},
        {"Trail", true, "t  "},         {"After", false, ""},     {"charset=x", false, ""},
    };
    for (const Case& c : cases) {
        // A failed get has to leave the caller's string as it was, hence the preset value.
        std::string value = "untouched";
        EXPECT_EQ(p.get(c.name, value), c.found) << c.name;
        EXPECT_EQ(value, c.found ? c.value : "untouched") << c.name;
    }
    // The unindented line after ";" is still a header of its own when iterating.
    std::vector<std::string> names;
    for (auto it = p.begin(); it != p.end(); ++it)
        names.push_back(it.GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "Content-Length", "Subject", "X", "charset=x",
                                               "Empty", "Trail"}));
    EXPECT_EQ(p.find_last().GetName(), "Trail");
}

TEST(MimeHeaderParser, SetInsertAndErase)
{
    CMimeHeaderParser p = parsed("A: 1\r\nHost: old\r\nB: 2\r\n\r\n");
    p.set("Host", "new");
    EXPECT_EQ(p.GetText(), "A: 1\r\nHost: new\r\nB: 2\r\n\r\n");
    // A name not yet present goes behind the last header but before the empty line.
    p.set("Content-Length", "5");
    EXPECT_EQ(p.GetText(), "A: 1\r\nHost: new\r\nB: 2\r\nContent-Length: 5\r\n\r\n");
    // The first call puts X: 1 at the top; the second inserts after that new first header, giving
    // 1 and then 2.
    p.insert(p.begin(), "X", "1", true);
    p.insert(p.begin(), "X", "2", false);
    EXPECT_EQ(p.GetText(), "X: 1\r\nX: 2\r\nA: 1\r\nHost: new\r\nB: 2\r\nContent-Length: 5\r\n\r\n");
    // Lower-case "x" matches "X", and without all only the first of the two goes.
    p.erase("x", false);
    EXPECT_EQ(p.GetText(), "X: 2\r\nA: 1\r\nHost: new\r\nB: 2\r\nContent-Length: 5\r\n\r\n");
    // The X headers are now first and last, so erasing all must carry on past the others.
    p.insert(p.find_last(), "X", "3", false);
    p.erase("X", true);
    EXPECT_EQ(p.GetText(), "A: 1\r\nHost: new\r\nB: 2\r\nContent-Length: 5\r\n\r\n");
    p.erase("Content-Length", true);
    p.erase("Missing", true);
    EXPECT_EQ(p.GetText(), "A: 1\r\nHost: new\r\nB: 2\r\n\r\n");

    CMimeHeaderParser empty;
    // With no closing empty line in the text, none is added; the inserted line just gets its own
    // line end.
    empty.insert(empty.begin(), "Line: x", -1, true);
    EXPECT_EQ(empty.GetText(), "Line: x\r\n");
    CMimeHeaderParser lf = parsed("A: 1\n\n");
    // The value's own space follows the one written after the colon, so two appear. The line end
    // follows the text's bare line feeds.
    lf.set("Host", " h");
    EXPECT_EQ(lf.GetText(), "A: 1\nHost:  h\n\n");
    // A folded header goes with its continuation lines.
    CMimeHeaderParser folded = parsed("S: a\r\n b\r\nT: 1\r\n\r\n");
    folded.erase("s", false);
    EXPECT_EQ(folded.GetText(), "T: 1\r\n\r\n");
}
