// The sample packet and its detection report, built by the real archive and XML modules
// over the scripted analysis system (whose MD5 of every file is sixteen 0xD5 bytes).
#include "LoadedQivapi.h"

#include <libxml/tree.h>

#include <cstring>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace Tivor::QivapiTest {
namespace {

// Builds a sample packet in the loaded library, unpacks it again and checks what it holds. Each
// test writes a file, has packet() open it and call QIVAPI_INT_CreateSendPacket, and gets back the
// path of a ZIP saved in the test directory. member() then pulls one entry out of that ZIP with a
// separate program, and readReport() turns info.xml into plain strings to compare. When a call
// gives no bytes, the path stays empty.
constexpr char kMd5[] = "D5D5D5D5D5D5D5D5D5D5D5D5D5D5D5D5";

// One member of a ZIP file, read by the system's unzip.
std::string member(const std::string& zip, const std::string& name)
{
    int out[2];
    if (::pipe(out) != 0)
        return "";
    // The child's standard output becomes the pipe, so the text that unzip -p prints arrives at
    // the parent. If unzip cannot be started, the child leaves with _exit, which runs none of the
    // test process's exit handlers, and the caller gets an empty string.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl("/usr/bin/unzip", "unzip", "-p", zip.c_str(), name.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    // Reading ends only when the last write end is closed, which is why the parent closed its own
    // copy first. The pipe is drained before waitpid, since a child with more output than the pipe
    // can hold would otherwise block for ever.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

class ReportTest : public InstanceQivapiTest {
protected:
    void SetUp() override
    {
        InstanceQivapiTest::SetUp();
        // RTLD_NOLOAD hands out a handle only if the library is already in the process, so the
        // base SetUp must run first. The handle counts as a reference, which TearDown gives back.
        xml = ::dlopen((libDir + "/libZetxml.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(xml, nullptr);
    }
    void TearDown() override
    {
        if (xml != nullptr)
            ::dlclose(xml);
        InstanceQivapiTest::TearDown();
    }
    ZETRESULT packet(const std::string& path, const QIVAPI_DETECTION_INFO& info, std::string& zip)
    {
        QIVAPI_ITEM item = openFile(clid, path);
        EXPECT_NE(item, nullptr);
        void* bytes = nullptr;
        std::uint32_t length = 0;
        const ZETRESULT r = fn<ZETRESULT (*)(void*, void*, const QIVAPI_DETECTION_INFO*, void**, std::uint32_t*)>(
            "QIVAPI_INT_CreateSendPacket")(clid, item, &info, &bytes, &length);
        // The buffer is released with the library's own Pfree once it is copied to disk. With no
        // buffer, zip is left as the caller passed it.
        if (bytes != nullptr) {
            zip = dir + "/packet.zip";
            writeFile(zip, std::string(static_cast<const char*>(bytes), length));
            fn<void (*)(void*)>("Pfree")(bytes);
        }
        fn<decltype(&Qivapi_CloseItem)>("Qivapi_CloseItem")(clid, &item);
        return r;
    }
    // The element names under the report's root, and the texts at File/ID and File/Name.
    void readReport(const std::string& text, std::vector<std::string>& children, std::string& id, std::string& name)
    {
        auto parse = reinterpret_cast<xmlDocPtr (*)(const char*, int)>(::dlsym(xml, "XML_ParseMemory"));
        auto root = reinterpret_cast<xmlNodePtr (*)(const xmlDoc*)>(::dlsym(xml, "XML_DocGetRootElement"));
        auto freeDoc = reinterpret_cast<void (*)(xmlDocPtr)>(::dlsym(xml, "XML_FreeDoc"));
        xmlDocPtr doc = parse(text.data(), static_cast<int>(text.size()));
        ASSERT_NE(doc, nullptr) << text;
        xmlNodePtr top = root(doc);
        ASSERT_NE(top, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(top->name), "QEInfo");
        for (xmlNodePtr child = top->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            children.emplace_back(reinterpret_cast<const char*>(child->name));
            if (children.back() != "File")
                continue;
            for (xmlNodePtr field = child->children; field != nullptr; field = field->next) {
                const std::string fieldName = reinterpret_cast<const char*>(field->name);
                const xmlNodePtr content = field->children;
                // An empty element has no child node and reads as "". Only the first child is
                // looked at, so a name must come back as one text node.
                const std::string value
                    = content != nullptr && content->content != nullptr ? reinterpret_cast<const char*>(content->content) : "";
                if (fieldName == "ID")
                    id = value;
                if (fieldName == "Name")
                    name = value;
            }
        }
        freeDoc(doc);
    }

    void* xml = nullptr;
};

QIVAPI_DETECTION_INFO detection(const char* resident)
{
    QIVAPI_DETECTION_INFO info{};
    info.origin = 30;
    info.engine = 1;
    std::strcpy(info.engine_version, "1.0");
    std::strcpy(info.resident_type, resident);
    return info;
}

TEST_F(ReportTest, PacketHoldsTheReportAndTheContentUnderItsMd5)
{
    const std::string file = dir + "/sample.exe";
    writeFile(file, "MZ sample content");
    std::string zip;
    ASSERT_EQ(packet(file, detection("SCANNER"), zip), ZET_OK);
    EXPECT_EQ(member(zip, std::string(kMd5) + ".smp"), "MZ sample content");
    std::vector<std::string> children;
    std::string id;
    std::string name;
    readReport(member(zip, "info.xml"), children, id, name);
    const std::vector<std::string> expected = {"Id",  "MUID", "QEInfo",    "Product",     "Sig",
                                               "OS", "Detection", "File", "RelatedRegs", "RelatedDirs"};
    EXPECT_EQ(children, expected);
    EXPECT_EQ(id, kMd5);
    EXPECT_EQ(name, file);
}

// A name with markup characters is a value like any other.
TEST_F(ReportTest, MarkupInAFileNameReadsBackWhole)
{
    // Left unescaped, the & and < would stop info.xml from being well formed.
    const std::string file = dir + "/a&b<c>.exe";
    writeFile(file, "x");
    std::string zip;
    ASSERT_EQ(packet(file, detection("SCANNER"), zip), ZET_OK);
    std::vector<std::string> children;
    std::string id;
    std::string name;
    readReport(member(zip, "info.xml"), children, id, name);
    EXPECT_EQ(name, file);
}

TEST_F(ReportTest, RefusalsLeaveNoPacket)
{
    const std::string file = dir + "/sample.exe";
    writeFile(file, "x");
    std::string zip;
    EXPECT_EQ(packet(file, detection(""), zip), ZET_E_INVALID_PARAMETER);
    EXPECT_TRUE(zip.empty());
    const char sigs[] = "/tmp/sigs";
    std::uint32_t size = sizeof sigs;
    ASSERT_EQ(fn<decltype(&Qivapi_SetConfigSystem)>("Qivapi_SetConfigSystem")(5, const_cast<char*>(sigs), &size),
              ZET_OK);
    // The same detection is accepted in the tests above; after the setting just made it is
    // refused.
    EXPECT_EQ(packet(file, detection("SCANNER"), zip), 0x80000006u);
    EXPECT_TRUE(zip.empty());
}

} // namespace
} // namespace Tivor::QivapiTest
