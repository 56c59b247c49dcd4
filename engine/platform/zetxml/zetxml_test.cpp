/*
 * Calls the XML wrappers as a user of the module would: parse or build a document, walk its
 * libxml2 nodes directly, and take text out. Text handed out by the content and dump calls belongs
 * to the caller and goes back through XML_Free, while XML_FreeDoc releases a document with all
 * nodes linked into it.
 */
#include "zetxml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>

namespace {

const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// Copies the text before freeing it. The "<null>" marker keeps a missing answer distinct from an
// element that is merely empty.
std::string content(const xmlNode* node)
{
    xmlChar* text = XML_NodeGetContent(node);
    std::string result = text != nullptr ? reinterpret_cast<const char*>(text) : "<null>";
    XML_Free(text);
    return result;
}

xmlDocPtr parse(const std::string& text)
{
    return XML_ParseMemory(text.data(), static_cast<int>(text.size()));
}

TEST(Zetxml, BlankTextBetweenElementsIsDropped)
{
    xmlDocPtr doc = parse("<r>\n  <a>1</a>\n  <b> 2 </b>\n</r>");
    ASSERT_NE(doc, nullptr);
    xmlNodePtr root = XML_DocGetRootElement(doc);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(XML_Strcmp(root->name, X("r")), 0);
    // With blanks kept, the first child would be the line break before <a>, not the element.
    xmlNodePtr a = root->children;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, XML_ELEMENT_NODE);
    EXPECT_EQ(XML_Strcmp(a->name, X("a")), 0);
    ASSERT_NE(a->next, nullptr);
    EXPECT_EQ(XML_Strcmp(a->next->name, X("b")), 0);
    EXPECT_EQ(a->next->next, nullptr);
    EXPECT_EQ(content(a->next), " 2 "); // text inside an element is kept as it is
    // The root's content joins the text of its descendants: "1" followed by " 2 ".
    EXPECT_EQ(content(root), "1 2 ");
    XML_FreeDoc(doc);
}

TEST(Zetxml, TextThatIsNotXmlGivesNoDocument)
{
    EXPECT_EQ(parse("not xml at all"), nullptr);
    // Mismatched tags yield no document at all, not a partly repaired one.
    EXPECT_EQ(parse("<a><b></a>"), nullptr);
    EXPECT_EQ(XML_ParseMemory(nullptr, 3), nullptr);
    EXPECT_EQ(XML_DocGetRootElement(nullptr), nullptr);
}

TEST(Zetxml, EntitiesAreNotExpandedAndNothingIsFetched)
{
    char path[] = "/tmp/zetxml_secretXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "SECRET", 6), 6);
    close(fd);
    // x points to a file that exists and is readable during the parse, so its text missing from
    // the result is not down to a missing file.
    const std::string text = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + std::string(path)
        + "\"><!ENTITY y \"inner\">]><r>&x;|&y;</r>";
    xmlDocPtr doc = parse(text);
    unlink(path);
    ASSERT_NE(doc, nullptr);
    const std::string got = content(XML_DocGetRootElement(doc));
    EXPECT_EQ(got.find("SECRET"), std::string::npos) << got;
    XML_FreeDoc(doc);
}

TEST(Zetxml, BuildsAndDumpsADocument)
{
    // A null version becomes 1.0, which the dump's first line confirms.
    xmlDocPtr doc = XML_NewDoc(nullptr);
    xmlNodePtr root = XML_NewNode(nullptr, X("Report"));
    // From here the document owns the root, so freeing the document is enough.
    XML_DocSetRootElement(doc, root);
    xmlNodePtr child = XML_NewChild(root, nullptr, X("Name"), nullptr);
    ASSERT_NE(child, nullptr);
    // The raw < is stored as text; the dump writes it as &lt; and parsing that again gives back
    // a<b.
    XML_NodeSetContent(child, X("a<b"));
    xmlChar* text = nullptr;
    int length = 0;
    XML_DocDumpMemory(doc, &text, &length);
    ASSERT_NE(text, nullptr);
    const std::string dumped(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    EXPECT_NE(dumped.find("<?xml version=\"1.0\"?>"), std::string::npos);
    EXPECT_NE(dumped.find("<Report><Name>a&lt;b</Name></Report>"), std::string::npos) << dumped;
    XML_Free(text);
    XML_FreeDoc(doc);
    xmlDocPtr again = parse(dumped);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(content(XML_DocGetRootElement(again)), "a<b");
    XML_FreeDoc(again);
}

} // namespace
