// The verdict cache in a real hx_service on a provisioned data folder: its worker thread,
// the Cache routes through hx_api_probe, and the cache file it leaves at the end.

#include <hx/test/Installation.h>

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

// Returns 0 when the task folder cannot be opened, so a service that has already ended counts as
// having no such thread. The kernel keeps at most 15 characters of a thread name, which
// "ProxyWorkerMain" fills exactly; a longer name would not match.
int threadsNamed(pid_t pid, const std::string& name)
{
    int found = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (folder == nullptr)
        return 0;
    while (const dirent* entry = ::readdir(folder)) {
        // A thread may end between the listing and this open; its read then fails and it is not
        // counted.
        std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
        std::string text;
        if (std::getline(comm, text) && text == name)
            ++found;
    }
    ::closedir(folder);
    return found;
}

TEST(VerdictCacheEndToEnd, RoutesAndTheFileLeftAtTheEnd)
{
    Installation installation;
    installation.configure("all:2");
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);
    // The worker logs this line after start-up, so the thread count below must wait for it.
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Started QIVProxy monitoring"));
    EXPECT_EQ(threadsNamed(service->pid(), "ProxyWorkerMain"), 1);

    ChildResult result = installation.probe({"call", "Cache", "clearCache"});
    EXPECT_NE(result.out.find("result=0800\n"), std::string::npos) << result.out << result.err;
    // The escape is the Cyrillic letter that looks like a Latin c. The logged text has to carry
    // the same letter, and retyping the word in plain ASCII would find nothing.
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Deleting all ca\u0441he"));
    result = installation.probe({"call", "Cache", "dumpCache"});
    EXPECT_NE(result.out.find("result=1001\n"), std::string::npos) << result.out << result.err;

    service->sendSignal(SIGTERM);
    // All later checks read what the service left behind, so they need its exit first; the log is
    // then complete.
    const ChildResult ended = service->wait(15s);
    EXPECT_TRUE(ended.exited && ended.exitCode == 0) << ended.signal << ended.err;
    const std::string log = installation.log();
    for (const char* line : {"Terminating QIVProxy", "Ended QIVProxy monitoring",
                             "successfully saved on the disk (0) items", "QIVProxy is deinitialized"})
        EXPECT_NE(log.find(line), std::string::npos) << line;

    const std::string file = installation.path("etc/cache.bin");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 16);
    // The mask keeps the set-id and sticky bits too, so the mode must be exactly read and write
    // for the owner.
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    const ChildResult raw = runChild({programPath("hx_conftool"), "--secrets", installation.path("etc/hx_secrets.json"),
                                      "decrypt", "--raw", file});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    TempDir scratch;
    writeFile(scratch / "plain.bin", raw.out);
    ChildOptions options;
    // protoc decodes the binary message from its standard input, hence the detour through a
    // scratch file.
    options.stdinPath = scratch / "plain.bin";
    const ChildResult decoded = runChild({"/usr/bin/protoc", "-I", sourceDir() + "/proto/qiv_cache",
                                          "--decode=Tivor.Proto.QIVCacheResult", "qiv_cache.proto"},
                                         options);
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
    // The whole output is compared, so a single stored item would fail the test.
    EXPECT_EQ(decoded.out, "sequence: 1\n");
}

} // namespace
