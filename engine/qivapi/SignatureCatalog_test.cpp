// The signature catalog's positional parse over the real libZetxml, the local catalog
// file, name stamps and types, the signature date and the filter for names that
// become paths.
#include "LoadedQivapi.h"
#include "src/SignatureCatalog.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::QivapiTest {
namespace {

// Runs the signature catalog code on hand-made input and checks the structures, files and return
// codes it leaves. patchXml, fileXml and catalogXml nest into one document, which parse() hands to
// XML_ParseCatalog; the local catalog tests instead write a text file into the sigs directory,
// where the library looks for it and for the .sig files it names. catalog lives for a whole test
// and keeps its content between parse() calls, while readLocal() clears local before each read.
struct Freer {
    void operator()(void* p) const { std::free(p); }
};

std::string patchXml(const std::string& name, bool withUrl = true)
{
    return "<PATCH><PatchName>" + name + "</PatchName><PatchMD5>0123456789abcdef0123456789abcdef</PatchMD5>"
        + (withUrl ? "<PatchURL>http://p/</PatchURL>" : "") + "</PATCH>";
}

std::string fileXml(int id, const std::string& name, const std::string& patches = "<PATCHES/>")
{
    return "<FILE><FILEID>" + std::to_string(id) + "</FILEID><SubType>" + std::to_string(id) + "</SubType><FILENAME>"
        + name + "</FILENAME><URL>http://u/</URL><DATE>20250103</DATE><HOUR>000000</HOUR>"
        + "<MD5>00112233445566778899aabbccddeeff</MD5>" + patches + "</FILE>";
}

// The layout the parse reads by position: root, solution list, solution (id, version,
// body), the body's first child holding the file list as its second child; TYPE is
// sought among the body's children.
std::string catalogXml(const std::string& files, int product = 3403, int version = 1)
{
    // Two TYPE elements are present with different values: 1 inside FILES and 7 directly in BODY.
    // A parse that took the first one in the document would report 1. The line breaks put blank
    // text between the outer elements, which must not shift the positions.
    return "<CATALOG>\n  <SOLUTIONS>\n    <SOLUTION>\n      <SOLUTIONID>" + std::to_string(product)
        + "</SOLUTIONID>\n      <SOLUTIONVERSION>" + std::to_string(version)
        + "</SOLUTIONVERSION>\n      <BODY><FILES><TYPE>1</TYPE><LIST>" + files
        + "</LIST></FILES><TYPE>7</TYPE></BODY>\n    </SOLUTION>\n  </SOLUTIONS>\n</CATALOG>";
}

class SignatureCatalogTest : public InstanceQivapiTest {
protected:
    void SetUp() override
    {
        InstanceQivapiTest::SetUp();
        // calloc starts both structures at zero, so Count is 0 until something is read, and its
        // memory has to go back through free, which is what Freer does.
        catalog.reset(static_cast<QIVSIG_CATALOG*>(std::calloc(1, sizeof(QIVSIG_CATALOG))));
        local.reset(static_cast<QIVSIG_LOCAL_CATALOG*>(std::calloc(1, sizeof(QIVSIG_LOCAL_CATALOG))));
        sigs = dir + "/sigs";
        ASSERT_EQ(::mkdir(sigs.c_str(), 0700), 0);
    }
    ZETRESULT parse(const std::string& text)
    {
        return fn<decltype(&XML_ParseCatalog)>("XML_ParseCatalog")(clid, text.data(),
                                                                  static_cast<std::uint32_t>(text.size()), catalog.get());
    }
    ZETRESULT readLocal()
    {
        std::memset(local.get(), 0, sizeof(QIVSIG_LOCAL_CATALOG));
        return fn<decltype(&ReadLocalCatalog)>("ReadLocalCatalog")(local.get());
    }
    std::string signatureDate(ZETRESULT* result)
    {
        QIVAPI_UPDATE_INFO info{};
        std::uint32_t size = sizeof info;
        *result = fn<decltype(&Qivapi_GetConfigSystem)>("Qivapi_GetConfigSystem")(QIVAPI_SYSTEM_INFO_UPDATE, &info,
                                                                                  &size);
        return info.SignatureDate;
    }

    std::unique_ptr<QIVSIG_CATALOG, Freer> catalog;
    std::unique_ptr<QIVSIG_LOCAL_CATALOG, Freer> local;
    std::string sigs;
};

TEST_F(SignatureCatalogTest, FilesAndPatchesAreReadByPosition)
{
    const std::string patches = "<PATCHES>" + patchXml("exeid_20250102_120000.dif") + patchXml("nostamp.dif")
        + "</PATCHES>";
    ASSERT_EQ(parse(catalogXml(fileXml(1, "exeid_20250103_000000.zip", patches) + fileXml(9, "pe_plain"))), ZET_OK);
    EXPECT_EQ(catalog->Type, 7);
    ASSERT_EQ(catalog->Count, 2);
    const QIVSIG_CATALOG_FILE& first = catalog->Files[0];
    EXPECT_EQ(first.CatalogId, 1);
    EXPECT_STREQ(first.FileName, "exeid_20250103_000000.zip");
    EXPECT_STREQ(first.BaseName, "exeid_20250103_000000");
    EXPECT_STREQ(first.Url, "http://u/");
    EXPECT_STREQ(first.Md5, "00112233445566778899aabbccddeeff");
    ASSERT_EQ(first.PatchCount, 2);
    EXPECT_STREQ(first.Patches[0].Date, "20250102");
    EXPECT_STREQ(first.Patches[0].Hour, "120000");
    EXPECT_STREQ(first.Patches[1].Date, "00000000");
    EXPECT_STREQ(first.Patches[1].Hour, "000000");
    // A name without a dot has no base name; a file without patches has none.
    EXPECT_STREQ(catalog->Files[1].BaseName, "");
    EXPECT_EQ(catalog->Files[1].PatchCount, 0);
}

TEST_F(SignatureCatalogTest, AFileListStopsAtThirtyFiles)
{
    std::string files;
    for (int i = 1; i <= 31; ++i)
        files += fileXml(i, "exeid_" + std::to_string(i) + ".zip");
    // Thirty-one files go in and the parse still succeeds. The first thirty are kept in order, so
    // index 29 holds id 30 and the last file is dropped without an error.
    ASSERT_EQ(parse(catalogXml(files)), ZET_OK);
    EXPECT_EQ(catalog->Count, 30);
    EXPECT_EQ(catalog->Files[29].CatalogId, 30);
}

TEST_F(SignatureCatalogTest, APatchWithoutItsAddressIsPassedOverUnlessItEndsTheList)
{
    const std::string middle = "<PATCHES>" + patchXml("a_20250101_000000.dif", false)
        + patchXml("b_20250102_000000.dif") + "</PATCHES>";
    const std::string last = "<PATCHES>" + patchXml("b_20250102_000000.dif") + patchXml("a_20250101_000000.dif", false)
        + "</PATCHES>";
    // In file 1 the patch lacking its URL comes first and is skipped, leaving PatchCount 1. In
    // file 2 it comes last and the whole file is lost, so Count is 1 and not 2.
    ASSERT_EQ(parse(catalogXml(fileXml(1, "one.zip", middle) + fileXml(2, "two.zip", last))), ZET_OK);
    ASSERT_EQ(catalog->Count, 1);
    EXPECT_EQ(catalog->Files[0].CatalogId, 1);
    EXPECT_EQ(catalog->Files[0].PatchCount, 1);
    EXPECT_STREQ(catalog->Files[0].Patches[0].PatchName, "b_20250102_000000.dif");
}

TEST_F(SignatureCatalogTest, OtherProductsVersionsAndDocumentsKeepThePreviousCatalog)
{
    ASSERT_EQ(parse(catalogXml(fileXml(5, "kept.zip"))), ZET_OK);
    // The next three calls return ZET_OK though nothing is taken over, so the return code does not
    // tell a caller whether the catalog changed.
    EXPECT_EQ(parse(catalogXml(fileXml(6, "other.zip"), 9999)), ZET_OK);
    EXPECT_EQ(parse(catalogXml(fileXml(6, "other.zip"), 3403, 2)), ZET_OK);
    EXPECT_EQ(parse("not xml <"), ZET_OK);
    ASSERT_EQ(catalog->Count, 1);
    EXPECT_EQ(catalog->Files[0].CatalogId, 5);
    // A file list of files that all lack a field empties it.
    EXPECT_EQ(parse(catalogXml("<FILE><FILEID>1</FILEID></FILE>")), ZET_E_FAIL);
    EXPECT_EQ(catalog->Count, 0);
}

TEST_F(SignatureCatalogTest, StampsTypesAndNames)
{
    auto stamp = fn<decltype(&GetDateTime)>("GetDateTime");
    // The stamp is the 15 characters before the dot: 8 for the date, an underscore and 6 for the
    // hour. In "pe_20200101_120000.sig" the dot is at index 18, so the date starts at 3; in
    // "0200101_120000.sig" it is at 14, one too few.
    const struct {
        const char* name;
        int found;
        const char* date;
        const char* hour;
    } stamps[] = {
        {"pe_20200101_120000.sig", 1, "20200101", "120000"},
        {"20200101_120000.sig", 1, "20200101", "120000"},
        {".sig", 0, "00000000", "000000"},
        {"0200101_120000.sig", 0, "00000000", "000000"},
        {"pe_20200101-120000.sig", 0, "00000000", "000000"},
        {"nodot", 0, "00000000", "000000"},
    };
    for (const auto& row : stamps) {
        char date[9] = "x";
        char hour[7] = "x";
        EXPECT_EQ(stamp(row.name, date, hour), row.found) << row.name;
        EXPECT_STREQ(date, row.date) << row.name;
        EXPECT_STREQ(hour, row.hour) << row.name;
    }
    auto type = fn<decltype(&FindSubType)>("FindSubType");
    // Both this name and the next contain "pe_" and yet get different types, so that part alone
    // cannot decide the match.
    EXPECT_EQ(type("dcrcpe_x"), 0x10000006u);
    EXPECT_EQ(type("macro_pe_x"), 0x1000000Bu);
    EXPECT_EQ(type("exeid_20250102_000000.sig"), 0x10000001u);
    EXPECT_EQ(type("phishing_1"), 0x1D00000Bu);
    EXPECT_EQ(type("unknown"), 0u);

    auto safe = fn<decltype(&IsSafeUpdateName)>("IsSafeUpdateName");
    for (const char* good : {"exeid_20250103_000000.zip", "a-b.c", "X9"})
        EXPECT_EQ(safe(good), 1) << good;
    // A slash or ".." could lead out of the directory. A space or a line break would also upset
    // the local catalog, whose lines are four fields split by spaces.
    for (const char* bad : {"../x.zip", "a/b", ".hidden", "a..b", "a b.sig", "", "a\\b", "x\n"})
        EXPECT_EQ(safe(bad), 0) << bad;
}

TEST_F(SignatureCatalogTest, LocalCatalogListsOnlyFilesThatExist)
{
    writeFile(sigs + "/pe_20200101_000000.sig", "set");
    // Each line is name, type, date and hour, and the name goes without .sig. Only the first has
    // its file on disk, so the second line is left out.
    writeFile(sigs + "/.localCatalog.txt", "pe_20200101_000000 9 20200101 000000\n"
                                           "gone_20200101_000000 1 20200101 000000\n");
    ASSERT_EQ(readLocal(), ZET_OK);
    EXPECT_EQ(local->Loaded, 1u);
    ASSERT_EQ(local->Count, 1);
    EXPECT_EQ(local->Entries[0].SubType, 9);
    EXPECT_STREQ(local->Entries[0].Name, "pe_20200101_000000");

    // Written back: entries in force only, through a new file.
    local->Entries[0].Result = 0;
    // Entry 1 starts as a copy of a good entry and then gets Result 4, which keeps it out of the
    // file. Count goes to 2 so that it is part of the list at all.
    local->Entries[1] = local->Entries[0];
    std::strcpy(local->Entries[1].Name, "refused");
    local->Entries[1].Result = 4;
    local->Count = 2;
    ASSERT_EQ(fn<decltype(&WriteLocalCatalog)>("WriteLocalCatalog")(local.get()), ZET_OK);
    EXPECT_EQ(slurp(sigs + "/.localCatalog.txt"), "pe_20200101_000000 9 20200101 000000\n");
    struct stat st {};
    ASSERT_EQ(::stat((sigs + "/.localCatalog.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SignatureCatalogTest, ADamagedLocalCatalogIsDeleted)
{
    writeFile(sigs + "/pe_20200101_000000.sig", "set");
    writeFile(sigs + "/.localCatalog.txt", "pe_20200101_000000 9 20200101 000000\nthree words only\n");
    EXPECT_EQ(readLocal(), ZET_E_FAIL);
    // The good first line is already in Entries when the short second one fails the read, so Count
    // is 1. Loaded, not Count, says whether the read succeeded.
    EXPECT_EQ(local->Loaded, 0u);
    EXPECT_EQ(local->Count, 1);
    EXPECT_NE(::access((sigs + "/.localCatalog.txt").c_str(), F_OK), 0);
    EXPECT_EQ(readLocal(), ZET_E_FAIL);
}

TEST_F(SignatureCatalogTest, SignatureDateIsTheNewestEntry)
{
    ZETRESULT result = 0;
    EXPECT_EQ(signatureDate(&result), "00/00/0000 00:00:00");
    EXPECT_EQ(result, ZET_E_FAIL);
    writeFile(sigs + "/a.sig", "");
    writeFile(sigs + "/b.sig", "");
    // The first entry wins although the second has the later hour, because the date is compared
    // first. The .sig files are empty, as only their existence matters here.
    writeFile(sigs + "/.localCatalog.txt", "a 1 20200101 120000\nb 9 20191231 235959\n");
    EXPECT_EQ(signatureDate(&result), "01/01/2020 12:00:00");
    EXPECT_EQ(result, ZET_OK);
    // A stamp that is not all digits is no date, however it sorts; it also never reaches the
    // catalog query.
    writeFile(sigs + "/c.sig", "");
    // "2099&x=1" has the eight characters of a date and sorts after "20200101", so a plain text
    // comparison would pick this entry.
    writeFile(sigs + "/.localCatalog.txt", "a 1 20200101 120000\nc 2 2099&x=1 999999\nb 9 20191231 235959\n");
    EXPECT_EQ(signatureDate(&result), "01/01/2020 12:00:00");
}

} // namespace
} // namespace Tivor::QivapiTest
