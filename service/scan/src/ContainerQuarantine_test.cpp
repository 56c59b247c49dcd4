// An archive whose members are detected, through a real hx_service and the installed engine
// with the kit: the on-demand scan analyses archives, so it finds both members and the
// decision counts them as infected, whatever their number.
#include "EndToEnd.h"

#include <memory>
#include <string>

namespace {

using namespace hx::test;
using namespace hx::test::e2e;

TEST(ContainerQuarantine, AnArchiveWithTwoInfectedMembersIsQuarantinedByAScan)
{
    Installation installation;
    TempDir dir;
    const std::string corpus = dir / "corpus";
    const std::string tree = dir / "tree";
    makeFolders(corpus);
    makeFolders(tree);
    writeFile(dir / "test.com", kitTestString());
    const ChildResult made = runChild(
        {"/usr/bin/python3", sourceDir() + "/tests/tools/corpus/container_corpus.py", corpus, dir / "test.com"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string archive = tree + "/twice.zip";
    writeFile(archive, readFile(corpus + "/twice.zip"), 0644);
    writeFile(tree + "/clean.txt", "clean data", 0644);

    installation.configure("all:1");
    installation.setUserSwitch("on_demand", "engine.fs.analyze.archive.content.enable", true);
    std::unique_ptr<ChildProcess> service = installation.startWithApi({}, WithDaemon);
    ASSERT_TRUE(service);
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "QivapiDaemon started with PID", 60s));
    Client client(installation, "client-archive");
    client.listen({"NtfScanStateChanged"});
    ASSERT_NO_FATAL_FAILURE(firstScanToItsEnd(client, installation, tree));
    ASSERT_TRUE(eventually([&] { return !fileExists(archive); }, 30s)) << installation.log();
    EXPECT_EQ(readFile(tree + "/clean.txt"), "clean data");
    stopService(service);

    EXPECT_EQ(sql(installation, "etc/quarantine_metadata.db", "storage.db_key",
                  "SELECT fileName, excluded FROM quarantined_info WHERE fileName IS NOT NULL;"),
              "twice.zip|0\n");
}

} // namespace
