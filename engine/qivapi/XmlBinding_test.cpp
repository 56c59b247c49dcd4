// The XML binding's parsers over the real libZetxml: extended-query answers into
// the name cache, and the node accessors.
#include "LoadedQivapi.h"
#include "src/Internal.h"

namespace Tivor::QivapiTest {
namespace {

// Feeds answer text to XML_ParseIEXM on the base fixture's instance and reads the outcome back
// through Qivapi_GetConfigClid, so what the tests check of the name cache passes through the
// library's exported functions.
class XmlBindingTest : public InstanceQivapiTest {
protected:
    ZETRESULT parse(const std::string& answer)
    {
        return fn<decltype(&XML_ParseIEXM)>("XML_ParseIEXM")(clid, answer.data(),
                                                            static_cast<std::uint32_t>(answer.size()));
    }
    // The cached name of id, or "?" when the cache has none.
    std::string nameOf(std::uint32_t id)
    {
        // The query carries a count of one and a pointer to entry, so the call writes the name
        // into this local. Failures of the call also come out as "?".
        QIVAPI_IEXM entry{};
        entry.DetectionId = id;
        QIVAPI_CLID_INFO_IEXM query{1, &entry};
        const ZETRESULT r = fn<decltype(&Qivapi_GetConfigClid)>("Qivapi_GetConfigClid")(clid, 2, &query);
        return r == ZET_OK ? std::string(entry.MalwareName) : std::string("?");
    }
};

TEST_F(XmlBindingTest, FirstNameOfAnIdentifierStays)
{
    // A duplicate identifier is no error: the call still gives ZET_OK and the later name is
    // dropped.
    EXPECT_EQ(parse("<R><Malware><IDDetection>5</IDDetection><Name>first</Name></Malware>"
                    "<Malware><IDDetection>5</IDDetection><Name>second</Name></Malware></R>"),
              ZET_OK);
    EXPECT_EQ(nameOf(5), "first");
}

TEST_F(XmlBindingTest, IdentifierWithoutAFollowingNameIsNotAdded)
{
    // The name has to come after its identifier: 6 stands behind the name "x" and does not inherit
    // it.
    EXPECT_EQ(parse("<R><Malware><IDDetection>5</IDDetection><Name>x</Name><IDDetection>6</IDDetection></Malware></R>"),
              ZET_OK);
    EXPECT_EQ(nameOf(5), "x");
    EXPECT_EQ(nameOf(6), "?");
}

TEST_F(XmlBindingTest, IdentifierTextIsReadAsItsLeadingNumber)
{
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 12abc" is stored under 12.
    EXPECT_EQ(parse("<R><Malware><IDDetection>  12abc</IDDetection><Name>twelve</Name></Malware></R>"), ZET_OK);
    EXPECT_EQ(nameOf(12), "twelve");
}

TEST_F(XmlBindingTest, TextThatIsNotXmlChangesNothing)
{
    EXPECT_EQ(parse("not <xml"), ZET_OK);
    EXPECT_EQ(parse(""), ZET_OK);
    // Identifier 0 has this name although no answer supplied one, so it takes identifier 1 to show
    // that nothing was added.
    EXPECT_EQ(nameOf(0), "Suspicious File");
    EXPECT_EQ(nameOf(1), "?");
}

TEST_F(XmlBindingTest, SingleLookupComparesTheIdentifierText)
{
    const std::string answer = "<R><Malware><IDDetection>7</IDDetection><Name>seven</Name></Malware></R>";
    char name[QIVAPI_PATH_SIZE + 1] = {};
    auto lookup = fn<decltype(&XML_ParseIEXM_IdDetection)>("XML_ParseIEXM_IdDetection");
    EXPECT_EQ(lookup(clid, answer.data(), static_cast<std::uint32_t>(answer.size()), 7, name), ZET_OK);
    EXPECT_STREQ(name, "seven");
    EXPECT_EQ(lookup(clid, answer.data(), static_cast<std::uint32_t>(answer.size()), 8, name), ZET_E_FAIL);
    // A null instance has a result of its own, distinct from the ZET_E_FAIL of an identifier that
    // is not in the answer.
    EXPECT_EQ(lookup(nullptr, answer.data(), static_cast<std::uint32_t>(answer.size()), 7, name), ZET_E_NO_MEMORY);
}

TEST_F(XmlBindingTest, NodeAccessors)
{
    void* xml = ::dlopen((libDir + "/libZetxml.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(xml, nullptr);
    auto parseMemory = reinterpret_cast<decltype(&XML_ParseMemory)>(::dlsym(xml, "XML_ParseMemory"));
    auto rootOf = reinterpret_cast<decltype(&XML_DocGetRootElement)>(::dlsym(xml, "XML_DocGetRootElement"));
    auto freeDoc = reinterpret_cast<decltype(&XML_FreeDoc)>(::dlsym(xml, "XML_FreeDoc"));
    const std::string text = "<R><FILEID>3</FILEID><FILEID>4</FILEID><NAME>abcdef</NAME></R>";
    xmlDoc* doc = parseMemory(text.data(), static_cast<int>(text.size()));
    ASSERT_NE(doc, nullptr);
    // The accessors start at this first child and go along its siblings. The nodes belong to doc,
    // which must therefore outlive each lookup.
    const xmlNode* first = rootOf(doc)->children;
    const XmlTable* table = static_cast<QivapiInstance*>(clid)->xml;
    std::int32_t value = 0;
    // With siblings 3 and 4 of the same name the last one wins, unlike the name cache, which keeps
    // the first.
    EXPECT_EQ(fn<decltype(&GetIntNodeValue)>("GetIntNodeValue")(table, first, "FILEID", &value), ZET_OK);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(fn<decltype(&GetIntNodeValue)>("GetIntNodeValue")(table, first, "NONE", &value), ZET_E_FAIL);
    char out[4] = {};
    const xmlNode* found = nullptr;
    auto getText = fn<decltype(&GetStrNodeValue)>("GetStrNodeValue");
    // The size of 3 counts characters without the NUL, so the buffer needs four bytes.
    EXPECT_EQ(getText(table, first, "NAME", out, 3, &found), ZET_OK);
    EXPECT_STREQ(out, "abc");  // cut to the size, with its NUL in the byte after
    EXPECT_NE(found, nullptr);
    // A miss also resets found, which still held the node of the previous lookup.
    EXPECT_EQ(getText(table, first, "MISSING", out, 3, &found), ZET_E_FAIL);
    EXPECT_EQ(found, nullptr);
    freeDoc(doc);
    ::dlclose(xml);
}

} // namespace
} // namespace Tivor::QivapiTest
