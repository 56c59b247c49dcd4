// The library against the system's own archive tools: their archives read by ours,
// ours judged by theirs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "zetfcmp.h"

namespace {

using zftest::Bytes;

// The tests share one directory, which the fixture script fills once per suite. Tools run inside
// it, so they can name files relatively, while file() and path() add the directory themselves.
// Tests also write their results there, so a new output name must not replace a fixture that
// another test reads.
class Tools : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = zftest::tempDir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(zftest::run({"/bin/bash", ZETFCMP_FIXTURES, dir_}, dir_), 0);
    }
    // Runs from the root because dir_, the usual working directory, is what gets removed.
    static void TearDownTestSuite() { zftest::run({"/bin/rm", "-rf", dir_}, "/"); }
    static Bytes file(const std::string& name) { return zftest::readFile(dir_ + "/" + name); }
    static std::string path(const std::string& name) { return dir_ + "/" + name; }
    static int tool(std::vector<std::string> argv, const std::string& out = "/dev/null") {
        return zftest::run(argv, dir_, out);
    }
    static std::string dir_;
};
std::string Tools::dir_;

TEST_F(Tools, ReadsEveryArchiveTheToolsMake) {
    for (const char* name : {"stored.zip", "deflated.zip", "d64.zip"}) {
        // Starts at -1 so that the check for 0 also proves that extractAll stored a count.
        int failures = -1;
        auto items = zftest::extractAll(file(name), &failures);
        ASSERT_EQ(items.size(), 2u) << name;
        EXPECT_EQ(failures, 0) << name;
        for (const auto& [item, data] : items) EXPECT_EQ(data, file(item)) << name << " " << item;
    }
    auto piped = zftest::extractAll(file("piped.zip"));
    // Only the contents are compared here, not the item's name.
    ASSERT_EQ(piped.size(), 1u);
    EXPECT_EQ(piped[0].second, file("data.txt"));
}

TEST_F(Tools, CommentLimit) {
    EXPECT_EQ(zftest::extractAll(file("comment30000.zip")).size(), 1u);
    // The format's 16-bit length field allows comments of up to 65535 bytes, so refusing this
    // archive is a limit of the library, not of ZIP.
    EXPECT_EQ(zftest::extractAll(file("comment40000.zip")).size(), 0u);
}

TEST_F(Tools, GzipAgreesBothWays) {
    Bytes gz = file("data.txt.gz");
    Bytes plain = file("data.txt");
    Bytes back(plain.size());
    EXPECT_EQ(DecompressGZIP(gz.data(), static_cast<int32_t>(gz.size()), back.data(), static_cast<int32_t>(back.size())),
              static_cast<int32_t>(plain.size()));
    EXPECT_EQ(back, plain);

    // With no output buffer the call returns the size to allocate. The second call compresses and
    // returns the length really used, to which the buffer is then trimmed.
    Bytes out(static_cast<size_t>(CompressGZIP(plain.data(), static_cast<int32_t>(plain.size()), nullptr, 0)));
    int32_t n = CompressGZIP(plain.data(), static_cast<int32_t>(plain.size()), out.data(), static_cast<int32_t>(out.size()));
    ASSERT_GT(n, 0);
    out.resize(static_cast<size_t>(n));
    zftest::writeFile(path("ours.gz"), out);
    EXPECT_EQ(tool({"/usr/bin/gzip", "-dc", "ours.gz"}, path("ours.out")), 0);
    EXPECT_EQ(file("ours.out"), plain);

    VFILE* f = VOpen(nullptr, 0, "wb");
    LZWriter* w = lzopengzip(f, 9, "abcde");
    // Nothing was written, yet closing must still leave a complete gzip stream. The bytes are
    // copied after lzclose, which finishes the output, and before VClose, which ends the use of
    // f->data.
    lzclose(w);
    zftest::writeFile(path("empty.gz"), Bytes(f->data, f->data + VFilelength(f)));
    VClose(f);
    EXPECT_EQ(tool({"/usr/bin/gzip", "-t", "empty.gz"}), 0);
}

TEST_F(Tools, UnzipAcceptsWhatTheWriterMakes) {
    Bytes data = file("data.txt");
    struct Case {
        const char* name;
        Bytes archive;
    } cases[] = {
        {"stored.out.zip", zftest::buildZip({{"a.txt", data}, {"b", {'1'}}}, 0)},
        {"deflated.out.zip", zftest::buildZip({{"a.txt", data}, {"b", {'1'}}}, 9)},
        {"described.out.zip", zftest::buildZip({{"a.txt", data}, {"b", {'1'}}}, 9, true)},
    };
    for (const auto& c : cases) {
        zftest::writeFile(path(c.name), c.archive);
        // unzip -t unpacks each entry and checks its CRC, so exit code 0 vouches for the contents
        // as well as the directory.
        EXPECT_EQ(tool({"/usr/bin/unzip", "-tq", c.name}), 0) << c.name;
    }
    void* a = nullptr;
    ArchiveCreate(&a, 1);
    ArchiveOptions(a, 1, 9);
    ArchiveAddFile(a, "info.xml", "<r/>", 4);
    ArchiveAddFile(a, "d41d8cd98f00b204e9800998ecf8427e.smp", data.data(), static_cast<int32_t>(data.size()));
    int32_t size = 0;
    // The size is asked for after the last file is added, and the packet is copied out before
    // ArchiveClose ends the handle.
    ArchiveGetBufferSize(a, &size);
    Bytes packet(static_cast<size_t>(size));
    ArchiveGetBuffer(a, packet.data(), size);
    ArchiveClose(a);
    zftest::writeFile(path("packet.zip"), packet);
    EXPECT_EQ(tool({"/usr/bin/unzip", "-tq", "packet.zip"}), 0);
    // With -p only the entry's bytes go to the output, so the result can be compared with data
    // directly.
    EXPECT_EQ(tool({"/usr/bin/unzip", "-p", "packet.zip", "d41d8cd98f00b204e9800998ecf8427e.smp"}, path("p.out")), 0);
    EXPECT_EQ(file("p.out"), data);
    EXPECT_EQ(tool({"/usr/bin/unzip", "-l", "packet.zip"}, path("l.out")), 0);
    Bytes listing = file("l.out");
    EXPECT_NE(std::string(listing.begin(), listing.end()).find("info.xml"), std::string::npos);
}

TEST_F(Tools, EditedArchivesStayValid) {
    Bytes z = file("stored.zip");
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so each edit gets all it
        // needs from the handle.
        uint32_t (*edit)(ArcFindHandle*);
        const char* expectListed;
        const char* expectGone;
    } cases[] = {
        {"updated.zip",
         [](ArcFindHandle* h) {
             uint32_t size = 0;
             GetSizeARC(h, &size);
             // Ten bytes longer than the current contents, so the edit must also update the
             // recorded sizes.
             Bytes more(size + 10, 'u');
             return UpdateARC(h, more.data(), static_cast<int32_t>(more.size()));
         },
         "data.txt", nullptr},
        {"renamed.zip", [](ArcFindHandle* h) { return RenameARC(h, "renamed.txt"); }, "renamed.txt", "data.txt"},
        {"deleted.zip", [](ArcFindHandle* h) { return DeleteARC(h); }, "noise.bin", "data.txt"},
    };
    for (const auto& c : cases) {
        ArcFindHandle* h = nullptr;
        ASSERT_EQ(FindFirstARC(z.data(), static_cast<int32_t>(z.size()), &h), 0u);
        ASSERT_EQ(c.edit(h), 0u) << c.name;
        int32_t size = 0;
        GetBufferSizeARC(h, &size);
        Bytes out(static_cast<size_t>(size));
        // The edited archive is fetched through the handle, so this must come before FindCloseARC.
        GetBufferARC(h, out.data(), size);
        FindCloseARC(h);
        zftest::writeFile(path(c.name), out);
        EXPECT_EQ(tool({"/usr/bin/unzip", "-tq", c.name}), 0) << c.name;
        EXPECT_EQ(tool({"/usr/bin/zipinfo", "-1", c.name}, path("info.out")), 0) << c.name;
        Bytes info = file("info.out");
        std::string listed(info.begin(), info.end());
        EXPECT_NE(listed.find(c.expectListed), std::string::npos) << c.name << ": " << listed;
        if (c.expectGone) {
            // zipinfo -1 prints one name per line. The added leading newline lets the first line
            // match too, and the newlines around the name make only a whole line count:
            // "mydata.txt" would not pass for "data.txt".
            EXPECT_EQ(("\n" + listed).find(std::string("\n") + c.expectGone + "\n"), std::string::npos) << c.name;
        }
    }
}

}  // namespace
