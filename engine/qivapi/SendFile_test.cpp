// Sample submission through the real sample channel over a recording stand-in of the
// communication library: the question first, and the upload only when the service does
// not have the file.
#include "LoadedQivapi.h"

#include <cstring>

namespace Tivor::QivapiTest {
namespace {

// Submits files through Qivapi_SendFile and checks the text that a recording communication library
// has kept of the calls made to it. SetUp writes the settings, loads the library set with the
// recorder, makes an instance and looks up two recorder functions: script sets the answers in
// advance, record returns what was logged. A test therefore calls script before sendFile, and
// record after it.
constexpr char kMd5[] = "D5D5D5D5D5D5D5D5D5D5D5D5D5D5D5D5";

class SendFileTest : public LoadedQivapiTest {
protected:
    void SetUp() override
    {
        LoadedQivapiTest::SetUp();
        writeFile(iniPath, std::string("[QIVAPI]\n\tmuid=") + kTestMachineId + "\nsrf_url=http://127.0.0.1:9/ruzo\n");
        LibraryFiles files;
        files.recordingCommunication = true;
        load(files);
        clid = newInstance();
        ASSERT_NE(clid, nullptr);
        // RTLD_NOLOAD finds the recorder that is already loaded and never loads one itself, so
        // script and record act on the same state as the engine's calls.
        comm = ::dlopen((libDir + "/libqivcomm.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(comm, nullptr);
        record = reinterpret_cast<const char* (*)()>(::dlsym(comm, "HXCOMM_Record"));
        script = reinterpret_cast<void (*)(int32_t, int32_t, uint32_t, uint32_t)>(::dlsym(comm, "HXCOMM_Script"));
        ASSERT_NE(record, nullptr);
        ASSERT_NE(script, nullptr);
        file = dir + "/sample.exe";
        writeFile(file, "MZ sample");
    }
    void TearDown() override
    {
        // Either pointer can be null when an assertion ended SetUp early, and TearDown still runs
        // then. The instance is freed before the base class takes over, as the call needs the
        // loaded library.
        if (comm != nullptr)
            ::dlclose(comm);
        if (clid != nullptr)
            fn<decltype(&Qivapi_FreeAntiMalwareSystem)>("Qivapi_FreeAntiMalwareSystem")(clid);
        LoadedQivapiTest::TearDown();
    }
    ZETRESULT send(QIVAPI_ITEM item)
    {
        QIVAPI_DETECTION_INFO info{};
        info.origin = 30;
        info.engine = 1;
        std::strcpy(info.engine_version, "1.0");
        std::strcpy(info.resident_type, "SCANNER");
        return fn<decltype(&Qivapi_SendFile)>("Qivapi_SendFile")(clid, item, &info);
    }
    ZETRESULT sendFile()
    {
        QIVAPI_ITEM item = openFile(clid, file);
        EXPECT_NE(item, nullptr);
        const ZETRESULT r = send(item);
        fn<decltype(&Qivapi_CloseItem)>("Qivapi_CloseItem")(clid, &item);
        return r;
    }

    QIVAPI_CLID clid = nullptr;
    void* comm = nullptr;
    const char* (*record)() = nullptr;
    void (*script)(int32_t, int32_t, uint32_t, uint32_t) = nullptr;
    std::string file;
};

TEST_F(SendFileTest, AWantedSampleIsAskedForThenSent)
{
    // Compared with the next test only the last number differs: 0 lets the upload follow, 1 holds
    // it back.
    script(0, 0, 1, 0);
    ASSERT_EQ(sendFile(), ZET_OK);
    const std::string lines = record();
    const std::string identity = std::string("MUID=") + kTestMachineId + "\nIDProduct=3403\nVersion=1.0.0.0000\nIDModule=0\n";
    const std::string question = identity + "VAZOrigin=30\nFunction=3\ntimeout=15\nMD5Checksum=" + kMd5 + "\nstart\n";
    EXPECT_EQ(lines.find(question), 0u) << lines;
    const std::size_t sent = lines.find(identity + "VAZOrigin=30\nFunction=1\ntimeout=15\nMD5Checksum=", 1);
    ASSERT_NE(sent, std::string::npos) << lines;
    // The packet's MD5 differs from the file's; both are upper-case digits.
    const std::string rest = lines.substr(sent);
    // "MD5Checksum=" is 12 characters long, so the 32 digits of the packet's MD5 start right after
    // it. A value equal to kMd5 would mean the sample's digest had been sent in place of the
    // packet's.
    const std::size_t md5At = rest.find("MD5Checksum=") + 12;
    const std::string packetMd5 = rest.substr(md5At, 32);
    EXPECT_EQ(packetMd5.find_first_not_of("0123456789ABCDEF"), std::string::npos) << packetMd5;
    EXPECT_NE(packetMd5, kMd5);
    EXPECT_NE(rest.find(std::string("\nMD5=") + kMd5 + "\nfichero=<"), std::string::npos) << rest;
}

TEST_F(SendFileTest, TheServiceHavingTheFileHoldsThePacketBack)
{
    script(0, 0, 1, 1);
    ASSERT_EQ(sendFile(), ZET_OK);
    EXPECT_EQ(std::string(record()).find("Function=1"), std::string::npos) << record();
}

TEST_F(SendFileTest, AFailedQuestionStillAnswersZeroAndABufferItemIsRefused)
{
    script(-256, 0, 0, 0);
    // A failed question does not show in the result, so ZET_OK is no proof that anything was sent.
    EXPECT_EQ(sendFile(), ZET_OK);

    static const char bytes[] = "buffer";
    INFO_ITEM info{};
    info.Type = QIVAPI_ITEM_BUFFER;
    info.ItemData.InfoBuffer.cbSize = sizeof(INFO_BUFFER);
    info.ItemData.InfoBuffer.Buffer = const_cast<char*>(bytes);
    info.ItemData.InfoBuffer.Size = sizeof bytes;
    QIVAPI_ITEM item = nullptr;
    ASSERT_EQ(fn<decltype(&Qivapi_OpenItem)>("Qivapi_OpenItem")(clid, &info, &item), ZET_OK);
    // Opening a buffer item works; it is sending it that is refused. The script still fails the
    // question, but that alone gives ZET_OK, so the error has another cause, the item itself.
    EXPECT_EQ(send(item), ZET_E_BAD_FORMAT);
    fn<decltype(&Qivapi_CloseItem)>("Qivapi_CloseItem")(clid, &item);
}

} // namespace
} // namespace Tivor::QivapiTest
