/*
 * Runs the packager as a child process on files in temporary folders, and judges it by exit
 * status, printed text and the bytes it leaves behind. Expected outputs are spelled out byte by
 * byte or taken from the kit's modules, and signature sets are also read back with the kit's own
 * reader. Refused input is checked from two sides, the status and the absence of an output file.
 * The tests share no files, as each makes its own folder, so they can run in any order.
 */
#include "CoordTestSupport.h"
#include "KitFiles.h"

#include <gtest/gtest.h>

extern "C" {
#include "sigset.h"
}

#include <filesystem>
#include <utility>

using namespace coord_test;

namespace {

// One run of the packager with what it must print and leave. The file names stand in sorted order
// and include the three inputs that the loop puts in the folder, so a stray temporary file fails
// the row too.
struct Case {
    const char* what;
    std::vector<std::string> args; // "<d>" stands for the temporary folder
    int status;
    std::string out; // "<d>" as above
    std::string errStart;
    std::vector<std::string> filesLeft;
};

// The search starts again from the front after each replacement, so it ends as long as the
// folder's own path does not contain the marker.
std::string expand(std::string text, const std::string& dir)
{
    for (size_t at = text.find("<d>"); at != std::string::npos; at = text.find("<d>"))
        text.replace(at, 3, dir);
    return text;
}

// The rows separate two kinds of failure: status 2 with the usage text for a command line that
// cannot be used, and status 1 with a reason for work that was started and failed.
TEST(Enginepack, CommandTable)
{
    const std::string kit = kKitDir;
    const Case cases[] = {
        {"store", {"store", "--magic", "0x10000003", "--kinds", "0x001", "--type", "9", "--date", "0x20", "<d>/body", "<d>/"},
            0, "<d>/0x10000003.SIG\n", "", {"0x10000003.SIG", "body", "text", "trunc.dll"}},
        {"store without a slash", {"store", "--magic", "0x10000015", "--kinds", "0x14", "--type", "0", "--date", "1", "<d>/body", "<d>"},
            0, "<d>/0x10000015.MNGR\n", "", {"0x10000015.MNGR", "body", "text", "trunc.dll"}},
        {"kinds without extension", {"store", "--magic", "1", "--kinds", "0", "--type", "0", "--date", "1", "<d>/body", "<d>"},
            1, "", "hx_enginepack: kinds 0x0 have no extension (0x80000005)", {"body", "text", "trunc.dll"}},
        {"missing option", {"store", "--magic", "1", "--kinds", "1", "--type", "0", "<d>/body", "<d>"}, 2, "",
            "usage:", {"body", "text", "trunc.dll"}},
        {"bad number", {"store", "--magic", "x1", "--kinds", "1", "--type", "0", "--date", "1", "<d>/body", "<d>"}, 2,
            "", "usage:", {"body", "text", "trunc.dll"}},
        {"container", {"container", "<d>/c.plg", kit + "MSVCRT.DLL", kit + "VORN80.DLL"}, 0, "", "",
            {"body", "c.plg", "text", "trunc.dll"}},
        {"text module", {"container", "<d>/c.plg", kit + "MSVCRT.DLL", "<d>/text"}, 1, "",
            "hx_enginepack: <d>/text is not a PE32 i386 image", {"body", "text", "trunc.dll"}},
        {"truncated module", {"container", "<d>/c.plg", "<d>/trunc.dll"}, 1, "",
            "hx_enginepack: <d>/trunc.dll is not a PE32 i386 image", {"body", "text", "trunc.dll"}},
        {"container without modules", {"container", "<d>/c.plg"}, 2, "", "usage:", {"body", "text", "trunc.dll"}},
        {"check of a text file", {"check", "<d>/text"}, 1, "footer 0xC0000008\n", "", {"body", "text", "trunc.dll"}},
        {"check without file", {"check"}, 2, "", "usage:", {"body", "text", "trunc.dll"}},
        {"sign without key", {"sign", "<d>/body", "<d>/out"}, 2, "", "usage:", {"body", "text", "trunc.dll"}},
        {"sign with an unreadable key", {"sign", "--key", "<d>/none.pem", "<d>/body", "<d>/out"}, 1, "",
            "hx_enginepack: cannot read <d>/none.pem", {"body", "text", "trunc.dll"}},
        {"sign with text for a key", {"sign", "--key", "<d>/text", "<d>/body", "<d>/out"}, 1, "",
            "hx_enginepack: <d>/text: the key is not a P-256 private key", {"body", "text", "trunc.dll"}},
        {"unknown command", {"pack"}, 2, "", "usage:", {"body", "text", "trunc.dll"}},
        {"no command", {}, 2, "", "usage:", {"body", "text", "trunc.dll"}},
    };
    const Bytes module = readBytes(kit + "RARADAV.DLL");
    // Guards the 700-byte cut below: the module has to be longer, both to keep the range valid and
    // to make the cut a real truncation.
    ASSERT_GT(module.size(), 1024u);
    for (const Case& c : cases) {
        // A fresh folder for each row keeps one row's output from showing up in the next row's
        // listing.
        TempDir dir;
        writeBytes(dir.path + "/body", textBytes("123456789"));
        writeBytes(dir.path + "/text", textBytes("not a module at all, only some text that is long enough"));
        // The start of a genuine module is kept, so that this file differs from an accepted one by
        // its missing end and not by its format.
        writeBytes(dir.path + "/trunc.dll", Bytes(module.begin(), module.begin() + 700));
        std::vector<std::string> argv = {kPackager};
        for (const auto& a : c.args)
            argv.push_back(expand(a, dir.path));
        const ChildResult result = runChild(argv);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, expand(c.out, dir.path)) << c.what;
        // rfind from position 0 can match at the very start or nowhere, which makes it a prefix
        // test. An empty errStart matches whatever was printed, so the rows that leave it empty
        // say nothing about the error stream.
        EXPECT_EQ(result.err.rfind(expand(c.errStart, dir.path), 0), 0u) << c.what << ": " << result.err;
        EXPECT_EQ(folderNames(dir.path), c.filesLeft) << c.what;
    }
}

// Stores one file and checks it three times: as written, with its last byte changed, and with a
// byte of the body changed as well. The last of these has to fail.
TEST(Enginepack, CheckReportsIntegrity)
{
    TempDir dir;
    writeBytes(dir.path + "/body", textBytes("123456789"));
    const ChildResult stored = runChild({kPackager, "store", "--magic", "0x10000003", "--kinds", "0x001", "--type",
        "9", "--date", "0x20", dir.path + "/body", dir.path + "/"});
    ASSERT_EQ(stored.status, 0);
    const std::string file = dir.path + "/0x10000003.SIG";
    ChildResult checked = runChild({kPackager, "check", file});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, "ok\n");
    Bytes bytes = readBytes(file);
    bytes[bytes.size() - 1] = 0x00; // a fill byte
    writeBytes(file, bytes);
    checked = runChild({kPackager, "check", file});
    EXPECT_EQ(checked.out, "ok\n");
    // The changed fill byte is still in place, but the check just before passed with it, so the
    // failure below comes from this one flipped bit.
    bytes[4] ^= 0x01; // a body byte
    writeBytes(file, bytes);
    checked = runChild({kPackager, "check", file});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, "integrity 0xC000000B\n");
}

// The modules are given in the opposite order to the one in the command table, so a packager that
// sorted its input would fail here.
TEST(Enginepack, ContainerHoldsTheModulesInOrder)
{
    TempDir dir;
    const std::string out = dir.path + "/c.plg";
    ASSERT_EQ(runChild({kPackager, "container", out, kKitDir + "VORN80.DLL", kKitDir + "MSVCRT.DLL"}).status, 0);
    const Bytes bytes = readBytes(out);
    const Bytes first = readBytes(kKitDir + "VORN80.DLL");
    const Bytes second = readBytes(kKitDir + "MSVCRT.DLL");
    // The header takes 8 bytes and the two table entries 8 each, so the first image begins at 24.
    ASSERT_EQ(bytes.size(), 8 + 16 + first.size() + second.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes {'P', 'l', 'g', 0, 2, 0, 0, 0}));
    EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 24 + static_cast<long>(first.size())), first);
    // Comparing from the end shows that nothing follows the last image and, together with the
    // total size, that no gap lies between the two.
    EXPECT_EQ(Bytes(bytes.end() - static_cast<long>(second.size()), bytes.end()), second);
}

// Covers the list's syntax and the set's exact bytes together: a comment line, a blank line, a
// trailing comment and a hexadecimal identifier.
TEST(Enginepack, SignatureSetFromAList)
{
    TempDir dir;
    // The second entry sits right at the reach limit: 65532 + 4 = 65536 is still accepted.
    writeBytes(dir.path + "/list", textBytes("# the kit's own\n\n1 100 1 1 0 414243  # ABC\n0x10 2 3 4 65532 01020304\n"));
    const std::string out = dir.path + "/set.sig";
    const ChildResult built = runChild({kPackager, "sigset", dir.path + "/list", out});
    ASSERT_EQ(built.status, 0) << built.err;
    // What the plug-in's index of the set costs is said on the way.
    EXPECT_EQ(built.out.rfind("index: 2 patterns, ", 0), 0u) << built.out;
    // The 12-byte header counts 2 entries, so the comment and the blank line added none. The first
    // entry says length 3 and has one fill byte after "ABC"; the second needs no fill. Its offset
    // 65532 is 0xFFFC, stored as FC FF 00 00.
    const Bytes expected = {'H', 'X', 'S', 'G', 1, 0, 0, 0, 2, 0, 0, 0, //
        1, 0, 0, 0, 100, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'A', 'B', 'C', 0, //
        0x10, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xFC, 0xFF, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(readBytes(out), expected);
}

// The names of a list reach the set's table, and the kit's reader gives them back with the
// patterns as they were.
TEST(Enginepack, SignatureSetNamesWhatTheListNames)
{
    // Identifier 7 comes first and twice with the same name, which is allowed, and 3 has no name.
    // The blanks before a name and before a comment must not end up in the table.
    TempDir dir;
    writeBytes(dir.path + "/list", textBytes("7 100 101 1 0 5A5A   Second kind, with spaces  # a comment\n"
                                             "1 100 101 1 0 414243 Anti-virus test file (not a virus)\n"
                                             "7 100 101 1 2 5A5A5A Second kind, with spaces\n"
                                             "3 100 112 2 0 3333\n"));
    const std::string out = dir.path + "/set.sig";
    const ChildResult built = runChild({kPackager, "sigset", dir.path + "/list", out});
    ASSERT_EQ(built.status, 0) << built.err;
    const Bytes set = readBytes(out);
    // Two names for four entries: 7 is stored once, 3 is absent, and 1 comes first although the
    // list starts with 7. The 34-byte name gets two zeros to reach 36, while the 24-byte one gets
    // none.
    const Bytes table = {'H', 'X', 'N', 'M', 2, 0, 0, 0, //
        1, 0, 0, 0, 34, 0, 0, 0, 'A', 'n', 't', 'i', '-', 'v', 'i', 'r', 'u', 's', ' ', 't', 'e', 's', 't', ' ', 'f',
        'i', 'l', 'e', ' ', '(', 'n', 'o', 't', ' ', 'a', ' ', 'v', 'i', 'r', 'u', 's', ')', 0, 0, //
        7, 0, 0, 0, 24, 0, 0, 0, 'S', 'e', 'c', 'o', 'n', 'd', ' ', 'k', 'i', 'n', 'd', ',', ' ', 'w', 'i', 't', 'h',
        ' ', 's', 'p', 'a', 'c', 'e', 's'};
    // Keeps the subtraction from the end below within the set.
    ASSERT_GT(set.size(), table.size());
    EXPECT_EQ(Bytes(set.end() - static_cast<long>(table.size()), set.end()), table);

    u32 count = 0;
    u32 bytes = 0;
    ASSERT_EQ(sigset_measure(set.data(), static_cast<u32>(set.size()), &count, &bytes), KIT_OK);
    ASSERT_EQ(count, 4u);
    // The measuring call has to come first, because its count sizes the array that the reader
    // fills.
    std::vector<PATTERN> patterns(count);
    sigset_read(set.data(), patterns.data());
    std::vector<std::pair<u32, u32>> read;
    for (const PATTERN& p : patterns)
        read.emplace_back(p.identifier, p.length);
    // Patterns keep the order of the list, unlike the names, which are sorted by identifier.
    EXPECT_EQ(read, (std::vector<std::pair<u32, u32>> {{7, 2}, {1, 3}, {7, 3}, {3, 2}}));
    std::vector<std::pair<u32, std::string>> names;
    SIGSET_NAME name {};
    // A return of 0 ends the walk. Both calls fill the same record, so a name is copied out before
    // the next one is asked for.
    for (int more = sigset_first_name(set.data(), static_cast<u32>(set.size()), &name); more != 0;
         more = sigset_next_name(set.data(), &name))
        names.emplace_back(name.identifier, std::string(reinterpret_cast<const char*>(name.text), name.length));
    EXPECT_EQ(names, (std::vector<std::pair<u32, std::string>> {
                         {1, "Anti-virus test file (not a virus)"}, {7, "Second kind, with spaces"}}));

    // Without names the set is the one the readers before the table knew: it ends with its
    // last pattern and names nothing.
    writeBytes(dir.path + "/plain", textBytes("1 100 101 1 0 414243\n"));
    // Writes over the set of the first half, so the size below also shows that nothing of the
    // longer file remains.
    ASSERT_EQ(runChild({kPackager, "sigset", dir.path + "/plain", out}).status, 0);
    const Bytes plain = readBytes(out);
    // Header, one entry of six words, and three pattern bytes filled to four make 40 bytes, which
    // leaves no room for a names table.
    ASSERT_EQ(plain.size(), 12u + 24u + 4u);
    ASSERT_EQ(sigset_measure(plain.data(), static_cast<u32>(plain.size()), &count, &bytes), KIT_OK);
    EXPECT_EQ(sigset_first_name(plain.data(), static_cast<u32>(plain.size()), &name), 0);
}

// One item needs padding and the other is empty, which covers both ends of the rounding.
TEST(Enginepack, SignatureContainerPadsEveryItem)
{
    TempDir dir;
    writeBytes(dir.path + "/a", textBytes("ABCDE"));
    writeBytes(dir.path + "/b", Bytes {});
    const std::string out = dir.path + "/c.sc";
    // The first item gives its kinds in hexadecimal and the second in plain decimal; both forms
    // are accepted.
    const ChildResult built = runChild({kPackager, "sigcontainer", "--date", "20250101", "--kinds", "0x1", "--item",
        "7:0x1:" + dir.path + "/a", "--item", "9:2:" + dir.path + "/b", out});
    ASSERT_EQ(built.status, 0) << built.err;
    // The date 20250101 is 0x0134FDF5, stored from its low byte up. "ABCDE" keeps its size of 5
    // and gets three zeros, and the empty item ends right after its size word.
    const Bytes expected = {'H', 'X', 'S', 'C', 1, 0, 0, 0, 0xF5, 0xFD, 0x34, 0x01, 1, 0, 0, 0, 2, 0, 0, 0, //
        7, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 'A', 'B', 'C', 'D', 'E', 0, 0, 0, //
        9, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(readBytes(out), expected);
}

// Five rows break the command line itself: no date, no kinds, an item lacking a part, an item
// whose type is not a number, and no output name. The last is well formed but names a missing
// file, hence its status of 1 instead of 2.
TEST(Enginepack, SignatureContainerRefusesBadArgumentsAndWritesNothing)
{
    TempDir dir;
    writeBytes(dir.path + "/a", textBytes("A"));
    const std::string out = dir.path + "/c.sc";
    const std::string item = "7:1:" + dir.path + "/a";
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--kinds", "1", "--item", item, out}, 2},
        {{"--date", "1", "--item", item, out}, 2},
        {{"--date", "1", "--kinds", "1", "--item", "7:" + dir.path + "/a", out}, 2},
        {{"--date", "1", "--kinds", "1", "--item", "x:1:" + dir.path + "/a", out}, 2},
        {{"--date", "1", "--kinds", "1", "--item", item}, 2},
        {{"--date", "1", "--kinds", "1", "--item", "7:1:" + dir.path + "/missing", out}, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {kPackager, "sigcontainer"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(runChild(argv).status, c.status) << c.args.size();
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Checks fixed positions in the package with one plain member and one that is both keyed and
// withheld, so the defaults and the set flags are seen side by side.
TEST(Enginepack, PackageLaysOutMembersAfterTheHeader)
{
    TempDir dir;
    writeBytes(dir.path + "/a", textBytes("AB"));
    writeBytes(dir.path + "/b", Bytes {0x0F, 0xF0});
    const std::string out = dir.path + "/p.pkg";
    const ChildResult built = runChild({kPackager, "package", "--member", "1018:" + dir.path + "/a", "--member",
        "7:" + dir.path + "/b:key=5A:withheld", out});
    ASSERT_EQ(built.status, 0) << built.err;
    const Bytes bytes = readBytes(out);
    // Three entries for two members, the third being the zero one, so the data starts at 349.
    const size_t data = 226 + 41 * 3;
    ASSERT_EQ(bytes.size(), data + 4);
    // Puts a number together from single bytes because the fields lie at odd positions such as 81
    // and 267.
    const auto word = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    EXPECT_EQ(word(81), 0xBECAFEDAu);
    EXPECT_EQ(bytes[222] | bytes[223] << 8, 2);
    EXPECT_EQ(word(226), 1018u);
    EXPECT_EQ(word(230), data);
    EXPECT_EQ(word(234), 2u);
    EXPECT_EQ(bytes[226 + 16], 0);
    EXPECT_EQ(bytes[226 + 17], 0);
    // The second entry starts at 226 + 41 = 267. Its data offset is 2 further on, the length of
    // the first member.
    EXPECT_EQ(word(267), 7u);
    EXPECT_EQ(word(271), data + 2);
    EXPECT_EQ(bytes[267 + 16], 1);
    EXPECT_EQ(bytes[267 + 17], 0x5A);
    // The extra entry after the last stays zero.
    EXPECT_EQ(Bytes(bytes.begin() + 308, bytes.begin() + 349), Bytes(41, 0));
    // The first member has key 0 and appears as it was given. In the second, 0x0F becomes 0x55 and
    // 0xF0 becomes 0xAA under the key 0x5A.
    EXPECT_EQ(Bytes(bytes.begin() + data, bytes.end()), (Bytes {'A', 'B', 0x0F ^ 0x5A, 0xF0 ^ 0x5A}));
    // The refused forms are an identifier that is not a number, a key of 0 written out, and a key
    // too large for one byte.
    for (const std::string& bad : {"x:" + dir.path + "/a", "1:" + dir.path + "/a:key=0", "1:" + dir.path + "/a:key=1FF"}) {
        EXPECT_EQ(runChild({kPackager, "package", "--member", bad, dir.path + "/q"}).status, 2) << bad;
        EXPECT_FALSE(std::filesystem::exists(dir.path + "/q"));
    }
    // A package without members is refused as a usage error as well.
    EXPECT_EQ(runChild({kPackager, "package", dir.path + "/q"}).status, 2);
}

// Each row breaks one rule of the list and names the line at fault, so the order and wording of
// the checks in buildSignatureSet are pinned here. Changing a message there means changing it
// here.
TEST(Enginepack, SignatureListRefusesBadLines)
{
    struct Row {
        std::string list;
        const char* error;
    };
    const Row rows[] = {
        {"1 1 1 1 0 414\n", "line 1: odd number of hex digits"},
        {"# fine\n1 1 1 1 65533 41424344\n", "line 2: offset + length exceeds 65536"},
        {"1 1 x 1 0 41\n", "line 1: type \"x\" is not a number"},
        {"1 1 1 1 0\n", "line 1: expected 6 fields, found 5"},
        {"1 1 1 1 -1 41\n", "line 1: offset \"-1\" is not a number"},
        {"1 1 1 1 0 4G\n", "line 1: bad hex digit in the pattern"},
        {"1 1 1 1 0 41 \x01name\n", "line 1: the name holds a character other than printable ASCII"},
        {"1 1 1 1 0 41 tab\tinside\n", "line 1: the name holds a character other than printable ASCII"},
        {"1 1 1 1 0 41 caf\xC3\xA9\n", "line 1: the name holds a character other than printable ASCII"},
        {"1 1 1 1 0 41 " + std::string(65, 'N') + "\n", "line 1: the name is longer than 64 characters"},
        {"1 1 1 1 0 41 One\n2 1 1 1 0 42\n1 1 1 1 0 43 Other\n", "line 3: identifier 1 is already named \"One\""},
    };
    for (const Row& row : rows) {
        TempDir dir;
        writeBytes(dir.path + "/list", textBytes(row.list));
        const ChildResult built = runChild({kPackager, "sigset", dir.path + "/list", dir.path + "/set.sig"});
        EXPECT_EQ(built.status, 1) << row.list;
        // The whole message is compared, not just its start, and it begins with the path of the
        // list.
        EXPECT_EQ(built.err, "hx_enginepack: " + dir.path + "/list: " + row.error + "\n") << row.list;
        // With the list alone left in the folder, neither the set nor its temporary file was
        // written.
        EXPECT_EQ(folderNames(dir.path), (std::vector<std::string> {"list"})) << row.list;
    }
}

// Lays out a folder, lets the packager's own check pass each file, then rebuilds the bodies with
// the single commands and compares them.
TEST(Enginepack, LayoutWritesAWholeBaseFolder)
{
    TempDir dir;
    writeBytes(dir.path + "/list", textBytes("1 100 1 1 0 414243\n"));
    const std::string out = dir.path + "/opts";
    // The code modules are cut down to one by the option, while the manager modules are left to
    // their default.
    const ChildResult laid = runChild({kPackager, "layout", "--plugins", kKitDir, "--sigs", dir.path + "/list",
        "--date", "20250101", "--code", "HXACCESS.DLL", out});
    ASSERT_EQ(laid.status, 0) << laid.err;
    const std::vector<std::string> files
        = {"0x10000001.SIG", "0x1000000D.DAT", "0x10000015.CODE", "0x10000015.MNGR", "0x10000015.UTIL"};
    ASSERT_EQ(folderNames(out), files);
    for (const std::string& file : files) {
        const ChildResult checked = runChild({kPackager, "check", out + "/" + file});
        EXPECT_EQ(checked.out, "ok\n") << file;
    }
    // The bodies are what the single commands write; the footer follows them.
    const auto startsWith = [](const Bytes& file, const Bytes& body) {
        // Demanding a longer file shows that something follows the body, and it also keeps the
        // range built after it inside the file.
        return file.size() > body.size() && Bytes(file.begin(), file.begin() + static_cast<long>(body.size())) == body;
    };
    ASSERT_EQ(runChild({kPackager, "container", dir.path + "/code.plg", kKitDir + "HXACCESS.DLL"}).status, 0);
    EXPECT_TRUE(startsWith(readBytes(out + "/0x10000015.CODE"), readBytes(dir.path + "/code.plg")));
    std::vector<std::string> manager = {kPackager, "container", dir.path + "/mngr.plg"};
    // The default manager list has to match these modules in content and order, so a change to one
    // needs the same change to the other.
    for (const std::string& module : kitModules())
        manager.push_back(module);
    ASSERT_EQ(runChild(manager).status, 0);
    EXPECT_TRUE(startsWith(readBytes(out + "/0x10000015.MNGR"), readBytes(dir.path + "/mngr.plg")));
    ASSERT_EQ(runChild({kPackager, "sigset", dir.path + "/list", dir.path + "/set.sig"}).status, 0);
    EXPECT_TRUE(startsWith(readBytes(out + "/0x10000001.SIG"), readBytes(dir.path + "/set.sig")));
    // The data file's body is the empty container: the mark, its zero byte and a count of 0.
    EXPECT_TRUE(startsWith(readBytes(out + "/0x1000000D.DAT"), Bytes {'P', 'l', 'g', 0, 0, 0, 0, 0}));
}

// The output folder itself must not appear, which holds as long as writeLayout creates it after
// all the bodies are built.
TEST(Enginepack, LayoutRefusesBadInputAndWritesNothing)
{
    TempDir dir;
    writeBytes(dir.path + "/list", textBytes("1 100 1 1 0 414243\n"));
    writeBytes(dir.path + "/bad", textBytes("1 100 1 1 0 4142434\n"));
    const std::string list = dir.path + "/list";
    const std::string out = dir.path + "/opts";
    // The usage rows include a date of 0, which is turned down with status 2 like a missing one.
    // The missing module comes second in its list, so the error has to name that file and not the
    // readable one before it. For the text module, the temporary folder serves as the plug-in
    // folder and its list is named as a module.
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string errStart;
    } cases[] = {
        {"date 0", {"--plugins", kKitDir, "--sigs", list, "--date", "0", out}, 2, "usage:"},
        {"no date", {"--plugins", kKitDir, "--sigs", list, out}, 2, "usage:"},
        {"no list", {"--plugins", kKitDir, "--date", "1", out}, 2, "usage:"},
        {"no folder", {"--plugins", kKitDir, "--sigs", list, "--date", "1"}, 2, "usage:"},
        {"missing module", {"--plugins", kKitDir, "--sigs", list, "--date", "1", "--mngr", "RIRAVI.DLL,NONE.DLL", out}, 1,
            "hx_enginepack: cannot read " + kKitDir + "NONE.DLL"},
        {"not a module", {"--plugins", dir.path, "--sigs", list, "--date", "1", "--mngr", "list", out}, 1,
            "hx_enginepack: " + dir.path + "/list is not a PE32 i386 image"},
        {"bad list", {"--plugins", kKitDir, "--sigs", dir.path + "/bad", "--date", "1", out}, 1,
            "hx_enginepack: " + dir.path + "/bad: line 1: odd number of hex digits"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {kPackager, "layout"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ChildResult result = runChild(argv);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
        EXPECT_EQ(result.err.rfind(c.errStart, 0), 0u) << c.what << ": " << result.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
    }
}

} // namespace
