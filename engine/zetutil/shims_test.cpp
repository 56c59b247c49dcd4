// Paths, file locks, the fixed platform answers, the environment table, XML
// navigation, notifications, the log hook and library start-up.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ResultCodes.h"
#include "zetalloc.h"
#include "zetutil.h"
#include "zetplat.h"
#include "zetxml.h"

namespace {

// One row of the split table: a path and the four parts expected from it. In each row the parts
// joined in order give back the path exactly, so splitting loses no separator, colon or dot.
struct Split {
    const char* path;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
};

TEST(Paths, Split)
{
    // The extension starts at the last dot of the last component: file.tar.gz gives file.tar and
    // .gz, while the dot in dir.d/file belongs to the directory and is ignored. A name that only
    // has a leading dot is all extension, and a trailing dot is an extension of its own. Both
    // slash styles end a directory.
    const Split cases[] = {
        {"D:\\dir\\file.tar.gz", "D:", "\\dir\\", "file.tar", ".gz"},
        {"/home/.profile", "", "/home/", "", ".profile"},
        {"dir.d/file", "", "dir.d/", "file", ""},
        {"plain", "", "", "plain", ""},
        {"", "", "", "", ""},
        {"c:name.", "c:", "", "name", "."},
    };
    for (const Split& c : cases) {
        char* drive = nullptr;
        char* directory = nullptr;
        char* name = nullptr;
        char* extension = nullptr;
        // The parts are read through the four pointers while the holder is alive. Only the holder
        // is released afterwards, never a part by itself.
        SPLITPATH_UTF8* holder = OSUtil_splitpathExUTF8(c.path, &drive, &directory, &name, &extension);
        ASSERT_NE(holder, nullptr) << c.path;
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(directory, c.directory) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(extension, c.extension) << c.path;
        OSUtil_splitpathExUTF8_free(holder);

        // The same rows go through the variant that fills caller buffers. It takes no sizes, so
        // every buffer has to be ZETPLAT_MAX_PATH long.
        char b1[ZETPLAT_MAX_PATH], b2[ZETPLAT_MAX_PATH], b3[ZETPLAT_MAX_PATH], b4[ZETPLAT_MAX_PATH];
        OSUtil_splitpathUTF8(c.path, b1, b2, b3, b4);
        EXPECT_STREQ(b1, c.drive);
        EXPECT_STREQ(b2, c.directory);
        EXPECT_STREQ(b3, c.name);
        EXPECT_STREQ(b4, c.extension);
    }
    char* name = nullptr;
    // A null out pointer means that the part is not wanted, and the matching field of the holder
    // stays null.
    SPLITPATH_UTF8* holder = splitpathExUTF8("a/b.c", nullptr, nullptr, &name, nullptr);
    ASSERT_NE(holder, nullptr);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(holder->drive, nullptr) << "parts not asked for are not made";
    splitpathExUTF8_free(holder);
    // With no part asked for there is no holder either, so a null result here is not an allocation
    // failure.
    EXPECT_EQ(splitpathExUTF8("a/b.c", nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(Paths, Join)
{
    struct Case {
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
        const char* expected;
    };
    // Joining adds what is missing between parts: a colon after D, a backslash after dir, a dot
    // before txt. A part that already has its colon, slash or dot is kept as it is, so dir/ does
    // not gain a backslash. Null and empty parts both add nothing.
    const Case cases[] = {
        {"D", "dir", "f", "txt", "D:dir\\f.txt"},
        {"D:", "dir/", "f", ".txt", "D:dir/f.txt"},
        {nullptr, "\\a\\", "f", nullptr, "\\a\\f"},
        {"", "", "", "", ""},
        {nullptr, nullptr, "n", "e", "n.e"},
    };
    for (const Case& c : cases) {
        char* path = nullptr;
        // This form allocates the path and returns 0 on success; the caller releases it with
        // Pfree.
        ASSERT_EQ(OSUtil_makepathExUTF8(&path, c.drive, c.directory, c.name, c.extension), 0);
        EXPECT_STREQ(path, c.expected);
        Pfree(path);
        char buffer[ZETPLAT_MAX_PATH];
        OSUtil_makepathUTF8(buffer, c.drive, c.directory, c.name, c.extension);
        EXPECT_STREQ(buffer, c.expected);
    }
    EXPECT_NE(makepathExUTF8(nullptr, "D", "d", "n", "e"), 0);
}

// Gives each test its own new folder and removes it afterwards. A test must list the files it
// makes in created_, because rmdir only removes an empty folder.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zetutil_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        // Files go before the folder. A name that was never created only makes unlink fail, which
        // is ignored.
        for (const std::string& f : created_)
            unlink(f.c_str());
        rmdir(folder_.c_str());
    }
    std::string folder_;
    std::vector<std::string> created_;
};

TEST_F(TempFolder, TemporaryNamesAreNewPrivateFiles)
{
    char first[4096];
    char second[4096];
    // The return value is the number passed in, or 1 when that number is 0; 0 is kept for failure,
    // as the missing folder below shows.
    ASSERT_EQ(OSUtil_GetTempFileNameUTF8(folder_.c_str(), "hx", 0, first), 1u);
    ASSERT_EQ(OSUtil_GetTempFileNameUTF8(folder_.c_str(), "hx", 7, second), 7u);
    // Registered before the remaining checks, so that the files are removed even if a later ASSERT
    // leaves the test early.
    created_ = {first, second};
    EXPECT_STRNE(first, second);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(std::string(first).rfind(folder_ + "/hx", 0), 0u) << first;
    struct stat st { };
    ASSERT_EQ(stat(first, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(OSUtil_GetTempFileNameUTF8((folder_ + "/missing").c_str(), "hx", 0, first), 0u);
}

TEST_F(TempFolder, ExclusiveFileLocks)
{
    const std::string path = folder_ + "/lock";
    created_ = {path};
    close(open(path.c_str(), O_CREAT | O_WRONLY, 0600));
    int fd = 0;
    ASSERT_EQ(OSUtil_UnixFileLock(path.c_str(), &fd), 0);
    ASSERT_GE(fd, 0);
    // flock locks belong to the open file description, so a second open of the same path conflicts
    // even inside one process. That lets the test probe the lock without a child process.
    const int other = open(path.c_str(), O_RDONLY);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "held by the first descriptor";
    EXPECT_EQ(OSUtil_UnixFileUnlock(&fd), 0);
    EXPECT_EQ(fd, -1);
    // The same probe now succeeds, which shows that the lock was really dropped and not just the
    // descriptor variable reset.
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    // A descriptor of -1 is accepted, so unlocking twice is harmless.
    EXPECT_EQ(OSUtil_UnixFileUnlock(&fd), 0);
    // Locking a file that cannot be opened still returns 0. The caller learns that it holds no
    // lock only from the descriptor being -1.
    EXPECT_EQ(OSUtil_UnixFileLock((folder_ + "/missing").c_str(), &fd), 0);
    EXPECT_EQ(fd, -1);
}

TEST(Platform, FixedAnswers)
{
    struct Case {
        const char* what;
        int (*call)();
        int expected;
    };
    // Most calls answer 0, the five registry calls answer -1, and the two calls that get or set a
    // security descriptor answer 2. The label in each row is printed on a mismatch, since a
    // function pointer would not tell which row failed.
    const Case cases[] = {
        {"IsWow32Process", OSUtil_IsWow32Process, 0},
        {"IsThisWow32Process", OSUtil_IsThisWow32Process, 0},
        {"EnableWow32FsRedirection", OSUtil_EnableWow32FsRedirection, 0},
        {"DisableWow32FsRedirection", OSUtil_DisableWow32FsRedirection, 0},
        {"RevertWow32FsRedirection", OSUtil_RevertWow32FsRedirection, 0},
        {"CreateDefaultSecurityDescriptor", OSUtil_CreateDefaultSecurityDescriptor, 0},
        {"IsDefaultSecurityDescriptor", OSUtil_IsDefaultSecurityDescriptor, 0},
        {"p_GetAdvapiHandle", OSUtil_p_GetAdvapiHandle, 0},
        {"SetTokenInformation", OSUtil_SetTokenInformation, 0},
        {"GetTokenInformation", OSUtil_GetTokenInformation, 0},
        {"OpenProcessToken", OSUtil_OpenProcessToken, 0},
        {"p_SetVistaVirtualizationBase", OSUtil_p_SetVistaVirtualizationBase, 0},
        {"p_GetVistaVirtualization", OSUtil_p_GetVistaVirtualization, 0},
        {"p_SetVistaVirtualization", OSUtil_p_SetVistaVirtualization, 0},
        {"DisableVistaVirtualization", OSUtil_DisableVistaVirtualization, 0},
        {"RevertVistaVirtualization", OSUtil_RevertVistaVirtualization, 0},
        {"GetModuleHandleA", OSUtil_GetModuleHandleA, 0},
        {"QueryPerformanceCounter", OSUtil_QueryPerformanceCounter, 0},
        {"QueryPerformanceFrequency", OSUtil_QueryPerformanceFrequency, 0},
        {"OutputDebugStringA", OSUtil_OutputDebugStringA, 0},
        {"RegOpenKeyExA", OSUtil_RegOpenKeyExA, -1},
        {"RegOpenKeyExW", OSUtil_RegOpenKeyExW, -1},
        {"RegQueryValueExA", OSUtil_RegQueryValueExA, -1},
        {"RegQueryValueExW", OSUtil_RegQueryValueExW, -1},
        {"RegCloseKey", OSUtil_RegCloseKey, -1},
        {"SCDSC_IsAclSupported", SCDSC_IsAclSupported, 0},
        {"SCDSC_GetSecurityDescriptor", SCDSC_GetSecurityDescriptor, 2},
        {"SCDSC_SetSecurityDescriptor", SCDSC_SetSecurityDescriptor, 2},
        {"zetSymInitialize", zetSymInitialize, 0},
        {"zetSymSetSearchPath", zetSymSetSearchPath, 0},
        {"zetSymReloadAll", zetSymReloadAll, 0},
        {"zetSymGetSymbol", zetSymGetSymbol, 0},
        {"ResolveImport", ResolveImport, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    // Starts at 9 so that reading 0 afterwards proves the call wrote to it.
    uint32_t type = 9;
    EXPECT_EQ(OSUtil_GetDriveTypeUTF8("/", &type), 0);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(OSUtil_GetFileAttributesUTF8("/"), -1);
    EXPECT_EQ(OSUtil_IsFileProtected("/"), 0);
    EXPECT_EQ(OSUtil_IsFileRedirectedByFs("/"), 0);
    EXPECT_EQ(recCreateDir("/x"), 0);
    // The call reports success for a path with a non-ASCII name under a folder that does not
    // exist. The access check after it confirms that success here does not mean a directory was
    // made.
    EXPECT_EQ(OSUtil_CreateDirectory("/nonexistent/\xC3\xB1"), 0);
    EXPECT_EQ(access("/nonexistent", F_OK), -1) << "nothing is created";
    EXPECT_EQ(OSUtil_CreateDirectory(nullptr), 1);
    EXPECT_EQ(OSUtil_GetOSType(), 4u);
    EXPECT_EQ(OSUtil_GetOSVersion(), 0x4000u);
    EXPECT_STREQ(OSUtil_GetOSVersionString(), GetOSVersionString());
    EXPECT_EQ(ENV_LoadVariableEnvironment(), ZET_W_NOT_SUPPORTED);
}

TEST(Platform, LibrariesAndModulePaths)
{
    void* handle = OSUtil_LoadLibraryExUTF8("libZetxml.so");
    ASSERT_NE(handle, nullptr);
    // The address found through the handle equals the one this program is linked to, so the load
    // returned the library already in the process and not a second copy.
    EXPECT_EQ(OSUtil_GetProcAddress(handle, "XML_ParseMemory"), reinterpret_cast<void*>(&XML_ParseMemory));
    EXPECT_EQ(OSUtil_GetProcAddress(handle, "no_such_symbol"), nullptr);
    char path[4096];
    EXPECT_EQ(OSUtil_GetModuleFileNameUTF8(handle, path, sizeof path), 0);
    EXPECT_NE(std::string(path).find("libZetxml.so"), std::string::npos) << path;
    EXPECT_EQ(OSUtil_FreeLibrary(handle), 0);
    EXPECT_EQ(OSUtil_LoadLibraryExUTF8("libNoSuchLibrary.so"), nullptr);
    EXPECT_EQ(OSUtil_LoadLibraryExUTF8(nullptr), nullptr);

    // A bare name is opened beside libZetutil.so, never through the search path.
    Dl_info self{};
    // dladdr gives the file of the library that contains this function. Cutting that path at its
    // last slash leaves the folder in which the bare name below must be found.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&OSUtil_LoadLibraryExUTF8), &self), 0);
    const std::string zetutilFolder = std::string(self.dli_fname).substr(0, std::string(self.dli_fname).rfind('/'));
    void* beside = OSUtil_LoadLibraryExUTF8("libZetplat.so");
    ASSERT_NE(beside, nullptr);
    ASSERT_EQ(OSUtil_GetModuleFileNameUTF8(beside, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), zetutilFolder + "/libZetplat.so");
    EXPECT_EQ(OSUtil_FreeLibrary(beside), 0);
    // The ordinary loader search could find this library, so a null result shows that there is no
    // fallback to it.
    EXPECT_EQ(OSUtil_LoadLibraryExUTF8("libdl.so.2"), nullptr) << "a system library is not beside it";

    // A null handle stands for the running program. Its path without the last component must equal
    // the kernel folder, which therefore comes without a trailing slash.
    ASSERT_EQ(OSUtil_GetModuleFileNameUTF8(nullptr, path, sizeof path), 0);
    const std::string program = path;
    ASSERT_EQ(OSUtil_GetTivorKernelFilePathUTF8(path, sizeof path), 0);
    EXPECT_EQ(program.substr(0, program.rfind('/')), path);
    // One byte cannot hold the path, and the call answers 1 instead of cutting it short. A null
    // buffer gets the same answer.
    EXPECT_EQ(OSUtil_GetModuleFileNameUTF8(nullptr, path, 1), 1);
    EXPECT_EQ(OSUtil_GetTivorKernelFilePathUTF8(nullptr, 100), 1);
}

// Builds the packed table that the lookups read: one count byte, then 512 bytes per entry, with
// the value in the first 256 and the name in the second. Entry 1 thus has its value at offset 513
// and its name at 769. The zero fill terminates the strings, so names and values must stay under
// 256 bytes, and the count must fit in one byte.
std::vector<unsigned char> envTable(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<unsigned char> table(1 + entries.size() * 512, 0);
    table[0] = static_cast<unsigned char>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // Pairs are written as name and value, but the table stores the value first.
        std::memcpy(&table[1 + i * 512], entries[i].second.c_str(), entries[i].second.size());
        std::memcpy(&table[1 + i * 512 + 256], entries[i].first.c_str(), entries[i].first.size());
    }
    return table;
}

TEST(Environment, LookupAndCopyRules)
{
    // Home and home differ only in case, which checks both that case is ignored and that the
    // earlier entry wins.
    const auto table = envTable({{"PATH", "/bin"}, {"Home", "12345"}, {"home", "second"}});
    char buffer[16] = {};
    // The value 12345 needs six bytes with its terminator, so a size of 5 is refused and 6 is
    // enough. On success the size is set to the length without the terminator.
    uint32_t size = 5;
    EXPECT_EQ(WIN32_EnvGetVarName(table.data(), buffer, "HOME", &size), ZET_E_NO_MEMORY);
    EXPECT_EQ(size, 5u);
    size = 6;
    EXPECT_EQ(WIN32_EnvGetVarName(table.data(), buffer, "HOME", &size), ZET_OK);
    EXPECT_STREQ(buffer, "12345") << "the first entry of that name";
    EXPECT_EQ(size, 5u);
    // The size is both input and output, so it has to be reset to the full capacity before each
    // lookup.
    size = sizeof buffer;
    EXPECT_EQ(ENV_EnvGetVarName(table.data(), buffer, "path", &size), ZET_OK);
    EXPECT_STREQ(buffer, "/bin");
    size = sizeof buffer;
    EXPECT_EQ(WIN32_EnvGetVarName(table.data(), buffer, "TEMP", &size), ZET_E_NOT_FOUND);
    EXPECT_EQ(WIN32_EnvGetVarName(nullptr, buffer, "PATH", &size), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(WIN32_EnvGetVarName(table.data(), nullptr, "PATH", &size), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(WIN32_EnvGetVarName(table.data(), buffer, "PATH", nullptr), ZET_E_INVALID_PARAMETER);
}

TEST(XmlNavigation, FollowsNamesAndSiblings)
{
    // The line breaks and spaces become text nodes between the elements, so the navigation has to
    // skip siblings that are not elements. The second a checks that a search does not run on into
    // another parent.
    const std::string text
        = "<root>\n <x/>\n <a>\n  <b>1</b>\n  <c/>\n  <b>2</b>\n  <b>3</b>\n </a>\n <a><b>other</b></a>\n</root>";
    xmlDocPtr doc = XML_ParseMemory(text.data(), static_cast<int>(text.size()));
    ASSERT_NE(doc, nullptr);
    xmlNodePtr root = XML_DocGetRootElement(doc);
    // Turns a missing node into a visible marker, so that a failed lookup shows up as a text
    // mismatch and not as a crash. The content is a separate allocation and is freed once copied.
    auto content = [](void* node) {
        if (node == nullptr)
            return std::string("<none>");
        xmlChar* c = XML_NodeGetContent(static_cast<xmlNode*>(node));
        std::string s = reinterpret_cast<const char*>(c);
        XML_Free(c);
        return s;
    };
    // The number counts from 1 among the siblings that match the last name, and a null pointer
    // ends the list of names. Inside the first a, number 3 skips c and reaches the b that holds 3.
    EXPECT_EQ(content(GetXmlNode(root, 3, "a", "b", nullptr)), "3");
    EXPECT_EQ(content(GetXmlNode(root, 1, "a", "b", nullptr)), "1");
    EXPECT_EQ(content(GetXmlNode(root, 2, "a", "b", nullptr)), "2");
    // The first a has only three b children; the b in the second a is not counted as a fourth.
    EXPECT_EQ(GetXmlNode(root, 4, "a", "b", nullptr), nullptr);
    EXPECT_EQ(GetXmlNode(root, 1, "a", "z", nullptr), nullptr);
    EXPECT_EQ(content(GetXmlNode(root, 2, "a", nullptr)), "other");
    void* a = FindChildrenNodeXml(root, "a");
    ASSERT_NE(a, nullptr);
    // The search starts after the given node, so passing the first a yields the second one, and
    // passing that yields null.
    EXPECT_EQ(content(FindNextNode(a, "a")), "other");
    EXPECT_EQ(FindNextNode(FindNextNode(a, "a"), "a"), nullptr);
    XML_FreeDoc(doc);
}

struct Counter {
    int calls = 0;
};

// The context holds the bytes of a pointer to the counter, not the counter itself, so the pointer
// is copied out before it is followed.
int countCall(UTILNOT_NOTIFICATION* record)
{
    Counter* counter = nullptr;
    std::memcpy(&counter, record->context, sizeof counter);
    ++counter->calls;
    return 0;
}

// The address passed is that of the parameter, which is gone after the return. This works only
// because the record keeps its own copy of the bytes.
UTILNOT_NOTIFICATION* makeRecord(uint32_t wait, Counter* counter)
{
    UTILNOT_NOTIFICATION* record = nullptr;
    EXPECT_EQ(NOT_InitNotification(wait, countCall, &counter, sizeof counter, &record), ZET_OK);
    return record;
}

TEST(Notifications, WithTheWaitFlagTheLastOfEndAndDecrementCalls)
{
    Counter counter;
    UTILNOT_NOTIFICATION* record = makeRecord(1, &counter);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(NOT_IncrementPendings(record), ZET_OK);
    EXPECT_EQ(NOT_IncrementPendings(record), ZET_OK);
    // Two operations are pending when the end is declared, so the callback waits. The next
    // decrement leaves one pending, and the one after that reaches zero and calls it.
    EXPECT_EQ(NOT_EndEntryPendings(record), ZET_OK);
    EXPECT_EQ(counter.calls, 0);
    EXPECT_EQ(NOT_DecrementPendings(record), ZET_OK);
    EXPECT_EQ(counter.calls, 0);
    EXPECT_EQ(NOT_DecrementPendings(record), ZET_OK);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(NOT_DecrementPendings(record), ZET_OK);
    EXPECT_EQ(counter.calls, 1) << "nothing pending: nothing to remove";
    // After the end a record with the wait flag takes no new work, and the refused call leaves the
    // pending count at 0. Declaring the end twice is refused as well.
    EXPECT_EQ(NOT_IncrementPendings(record), ZET_E_INVALID_STATE);
    EXPECT_EQ(record->pending, 0);
    EXPECT_EQ(NOT_EndEntryPendings(record), ZET_E_INVALID_STATE);
    EXPECT_EQ(NOT_CloseNotification(record), ZET_OK);

    Counter immediate;
    record = makeRecord(1, &immediate);
    EXPECT_EQ(NOT_EndEntryPendings(record), ZET_OK);
    EXPECT_EQ(immediate.calls, 1) << "ended with nothing pending";
    NOT_CloseNotification(record);
}

TEST(Notifications, WithoutTheWaitFlagEveryDecrementCalls)
{
    Counter counter;
    // With the flag at 0 the callback runs on the decrement, before any end is declared, and the
    // later end adds no second call.
    UTILNOT_NOTIFICATION* record = makeRecord(0, &counter);
    EXPECT_EQ(NOT_IncrementPendings(record), ZET_OK);
    EXPECT_EQ(NOT_DecrementPendings(record), ZET_OK);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(NOT_EndEntryPendings(record), ZET_OK);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(NOT_IncrementPendings(record), ZET_OK) << "only the wait flag refuses work after the end";
    NOT_CloseNotification(record);
}

TEST(Notifications, Contexts)
{
    UTILNOT_NOTIFICATION* record = nullptr;
    const char context[] = "abcdefgh";
    EXPECT_EQ(NOT_InitNotification(1, nullptr, context, 8, &record), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(NOT_InitNotification(1, countCall, nullptr, 8, &record), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(NOT_InitNotification(1, countCall, context, 0, &record), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(NOT_InitNotification(1, countCall, context, 8, nullptr), ZET_E_INVALID_PARAMETER);
    ASSERT_EQ(NOT_InitNotification(1, countCall, context, 8, &record), ZET_OK);
    uint32_t length = 0;
    // A null buffer asks only for the length, which is how a caller can size its buffer.
    EXPECT_EQ(NOT_GetContext(record, nullptr, &length), ZET_OK);
    EXPECT_EQ(length, 8u);
    char half[4];
    // Four bytes cannot hold eight. The call fails but stores the needed size in length, which is
    // why the next call can pass length on unchanged.
    length = 4;
    EXPECT_EQ(NOT_GetContext(record, half, &length), ZET_E_NO_MEMORY);
    EXPECT_EQ(length, 8u);
    char full[8];
    EXPECT_EQ(NOT_GetContext(record, full, &length), ZET_OK);
    EXPECT_EQ(std::memcmp(full, context, 8), 0);
    EXPECT_EQ(NOT_GetContext(nullptr, full, &length), ZET_E_INVALID_PARAMETER);
    // Null with length 0 clears the context and is valid; null with any other length is refused.
    EXPECT_EQ(UTILNOT_StoreNotificationContext(record, nullptr, 0), ZET_OK);
    EXPECT_EQ(UTILNOT_GetNotificationContext(record, nullptr, &length), ZET_OK);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(UTILNOT_StoreNotificationContext(record, nullptr, 3), ZET_E_INVALID_PARAMETER);
    NOT_CloseNotification(record);
}

TEST(LogHook, WithoutALogModuleEveryMessageAnswersMinusOne)
{
    EXPECT_EQ(GetLogFunction(), nullptr);
    EXPECT_EQ(LogMessage(5, 1, "x"), -1);
    EXPECT_EQ(LogMessage(5, 6, 0, nullptr), -1);
}

TEST(Startup, EntryPointsRunTheirSteps)
{
    // The library already ran its start-up when it was loaded; the entry points repeat it safely.
    EXPECT_EQ(DllMain(nullptr, 1, nullptr), 1);
    // Init and free run as a pair, and the code-page lookup below still has to work after the
    // free.
    ZETUTIL_InitDll();
    ZETUTIL_FreeDll();
    EXPECT_EQ(charconv_GetCP("utf-8"), 65001);
    // The context is created by the first call and handed back to the second, which ends its use.
    PELOAD_CONTEXT* context = nullptr;
    ASSERT_EQ(PeloadInitialize(&context), ZET_OK);
    EXPECT_EQ(PeloadFinalize(context), ZET_OK);
}

} // namespace
