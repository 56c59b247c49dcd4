// The test file inside every archive and mail form, found by an on-demand scan of the product as
// installed: a real hx_service with its engine daemon and the installed engine with the kit.
// Each detection's event names the member under its container and says the container went to
// the quarantine; members the engine could not take out are events of their own, never clean.
// The corpora are written at run time by tests/tools/corpus/container_corpus.py and, for the
// forms only a mail reader's reading finds, tests/tools/corpus/mail_corpus.py.
#include "EndToEnd.h"

#include <Poco/JSON/Parser.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace hx::test;
using namespace hx::test::e2e;

constexpr int32_t FileName = 0x5E000005;
constexpr int32_t PerformedAction = 0x5E000108;
constexpr int32_t OriginalPath = 0x1E000003;
constexpr int32_t EventText = 0x1E000018;
constexpr const char* Quarantined = "3";

// Each form that holds the test file, and the member its event names under the container.
struct Found {
    const char* container;
    const char* member;
};
const Found kFound[] = {
    {"stored.zip", "dir/eicar.com"},
    {"deflated.zip", "dir/eicar.com"},
    {"deflate64.zip", "dir/eicar.com"},
    {"nested.zip", "middle.zip/inner.zip/dir/eicar.com"},
    {"eicar.com.gz", "content"},
    {"descriptor.zip", "dir/eicar.com"},
    {"zip64.zip", "dir/eicar.com"},
    {"prefixed.zip", "dir/eicar.com"},
    {"commented.zip", "dir/eicar.com"},
    {"base64.eml", "eicar.com"},
    {"quoted.eml", "part1"},
    {"uuencoded.eml", "eicar.com"},
    {"binhex.eml", "eicar.com"},
    {"rfc822.eml", "part2/eicar.com"},
    {"mailbox.mbox", "message3/eicar.com"},
    {"compound.doc", "Payload"},
    {"stub16.zip", "dir/eicar.com"},
    {"stub-program.zip", "dir/eicar.com"},
    {"stub-program-adjusted.zip", "dir/eicar.com"},
    {"stub-text.zip", "dir/eicar.com"},
    {"stub-zip-tool.zip", "dir/eicar.com"},
    {"false-end.zip", "dir/eicar.com"},
    {"extra.gz", "content"},
    {"named-commented.gz", "eicar.com"},
    {"header-crc.gz", "eicar.com"},
    {"members.gz", "eicar.com"},
    {"zero-padded.gz", "content"},
};

struct Event {
    std::string type;
    std::map<int32_t, std::string> properties;
};

class ContainersEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(dir / "test.com", kitTestString());
        writeCorpus("container_corpus.py", tree);
    }

    void writeCorpus(const std::string& script, const std::string& folder)
    {
        makeFolders(folder);
        const ChildResult written = runChild(
            {"/usr/bin/python3", sourceDir() + "/tests/tools/corpus/" + script, folder, dir / "test.com"}, {}, 60s);
        ASSERT_EQ(written.exitCode, 0) << written.err;
    }

    // One scan of the corpus to its end with the configuration the installation laid down (the
    // archive switch of the on-demand profile as given), then the service is stopped so that
    // the databases can be read.
    void scanCorpus(bool archives, const std::string& scanned)
    {
        auto json = Poco::JSON::Parser()
                        .parse(readConfiguration(installation.data(), installation.conf() + ".install"))
                        .extract<Poco::JSON::Object::Ptr>();
        Poco::JSON::Object::Ptr node = json->getObject("on_demand");
        for (const char* name : {"engine", "fs", "analyze", "archive", "content", "enable"})
            node = node->getObject(name);
        ASSERT_TRUE(node->getValue<bool>("user_value")) << "the on-demand profile ships with archives on";
        node->set("user_value", archives);
        installation.storeConfiguration(json);
        std::unique_ptr<ChildProcess> service = installation.startWithApi({}, WithDaemon);
        ASSERT_TRUE(service);
        ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "QivapiDaemon started with PID", 60s));
        Client client(installation, "client-a");
        client.listen({"NtfScanStateChanged"});
        EXPECT_EQ(toHex(client.ask("Scan", "start",
                                   encodeText("MsgArgsScanConfig", "Configuration { ScanPaths: \"" + scanned +
                                                                       "\" ScanType: SCAN_TYPE_CUSTOM }"))
                            .result()),
                  "0801");
        for (;;) {
            const auto state = client.waitFor(StateType, 120s);
            ASSERT_TRUE(state) << installation.log();
            if (toHex(state->data()) == "080110031a00")
                break;
        }
        ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Job deleted, jobs remaining: 0", 60s));
        stopService(service);
    }

    std::vector<Event> events() const
    {
        std::vector<Event> found;
        const std::string rows = sql(installation, "etc/event_report.db", "reports.db_key",
                                     "SELECT notification_type || ' ' || hex(notification_ntf) FROM "
                                     "tivor_notifications WHERE scan_id=1 ORDER BY id;");
        std::istringstream lines(rows);
        for (std::string type, hex; lines >> type >> hex;) {
            Tivor::ServiceAPI::NtfEvent message;
            EXPECT_TRUE(message.ParseFromString(fromHex(hex))) << type;
            Event event{type, {}};
            for (const auto& property : message.properties())
                event.properties[property.key()] = property.value();
            found.push_back(event);
        }
        return found;
    }

    // The events of a type by the file they name.
    std::map<std::string, Event> byName(const std::string& type) const
    {
        std::map<std::string, Event> named;
        for (Event& event : events())
            if (event.type == type)
                named[event.properties[FileName]] = event;
        return named;
    }

    // The names of a table of events, for a failure's message.
    static std::string names(const std::map<std::string, Event>& events)
    {
        std::string text = "events named:";
        for (const auto& [name, event] : events)
            text += "\n  " + event.type + " " + name;
        return text + "\n";
    }

    std::set<std::string> quarantined() const
    {
        std::istringstream lines(
            sql(installation, "etc/quarantine_metadata.db", "storage.db_key", "SELECT fileName FROM quarantined_info;"));
        std::set<std::string> names;
        for (std::string name; std::getline(lines, name);)
            names.insert(name);
        return names;
    }

    Installation installation;
    TempDir dir;
    const std::string tree = dir / "corpus";
};

// The installed on-demand profile enters archives: every form is found, its event names the
// member and says the container was quarantined, and the quarantine holds the containers.
TEST_F(ContainersEndToEnd, AScanFindsTheTestFileInEveryFormAndQuarantinesTheContainers)
{
    scanCorpus(true, tree);
    if (HasFatalFailure())
        return;
    const std::map<std::string, Event> detections = byName("archive");
    const std::set<std::string> inQuarantine = quarantined();
    for (const Found& form : kFound) {
        SCOPED_TRACE(form.container);
        const std::string container = tree + "/" + form.container;
        const auto found = detections.find(container + "/" + form.member);
        ASSERT_NE(found, detections.end()) << names(detections) << installation.log();
        auto properties = found->second.properties;
        EXPECT_EQ(properties[PerformedAction], Quarantined);
        EXPECT_EQ(properties[OriginalPath], container);
        EXPECT_FALSE(fileExists(container));
        EXPECT_EQ(inQuarantine.count(form.container), 1u);
    }
    EXPECT_EQ(inQuarantine.count("eicar.com"), 1u);
    EXPECT_EQ(byName("file").count(tree + "/eicar.com"), 1u);

    // Members not taken out are named with why; their containers stay where they are.
    const std::map<std::string, Event> left = byName("NOT_ANALYSED");
    const std::pair<const char*, const char*> shut[] = {
        {"encrypted.zip/dir/eicar.com", "encrypted, not analysed"},
        {"aes.zip/dir/eicar.com", "encrypted, not analysed"},
        {"bzip2.zip/dir/eicar.com", "not analysed (not opened)"},
        // A GZIP member is judged by what it inflates to, never by its trailer's claim.
        {"claims4g.gz/content", "not analysed (not opened)"},
        {"inflates-past-64m.gz/content", "not analysed (too large)"},
        {"trailing.gz/data after the compressed content", "not analysed (not opened)"},
    };
    for (const auto& [member, text] : shut) {
        SCOPED_TRACE(member);
        const std::string path = member;
        const std::string container = tree + "/" + path.substr(0, path.find('/'));
        const auto found = left.find(tree + "/" + path);
        ASSERT_NE(found, left.end()) << names(left);
        auto properties = found->second.properties;
        EXPECT_EQ(properties[EventText], text);
        EXPECT_EQ(properties[OriginalPath], container);
        EXPECT_TRUE(fileExists(container));
    }
    // The container the depth limit kept the walk out of.
    const std::string deep = tree + "/nest50.zip/";
    const auto tooDeep = left.lower_bound(deep);
    ASSERT_TRUE(tooDeep != left.end() && tooDeep->first.rfind(deep, 0) == 0) << names(left);
    EXPECT_EQ(tooDeep->second.properties.at(EventText), "not analysed (too deep)");
    EXPECT_TRUE(fileExists(tree + "/nest50.zip"));
    for (const char* segment : {"split.z01", "split.z02", "split.zip", "split-member.zip", "split-comment.zip"}) {
        SCOPED_TRACE(segment);
        const auto split = left.find(tree + "/" + segment + "/split archive");
        ASSERT_NE(split, left.end()) << names(left);
        EXPECT_EQ(split->second.properties.at(EventText), "not analysed (not opened)");
        EXPECT_TRUE(fileExists(tree + "/" + segment));
    }
}

// The mail forms through the same scan: each one holding the test file is quarantined by the
// member it names, the run that cannot be decoded is reported with why and stays, and no form
// the scan wrote is passed over as clean.
TEST_F(ContainersEndToEnd, AScanQuarantinesEveryMailFormOrReportsItNotAnalysed)
{
    const std::string mail = dir / "mail";
    writeCorpus("mail_corpus.py", mail);
    if (HasFatalFailure())
        return;
    struct Row {
        const char* container;
        const char* member;
        const char* notAnalysed; // the event's text when the member is not taken out
    };
    const Row rows[] = {
        {"boundary-prefix.eml", "eicar.com", nullptr},
        {"nested-prefix.eml", "eicar.com", nullptr},
        {"cr-only.eml", "eicar.com", nullptr},
        {"lf-only.eml", "eicar.com", nullptr},
        {"mixed-eol.eml", "eicar.com", nullptr},
        {"no-boundary-parameter.eml", "eicar.com", nullptr},
        {"binhex-in-text.eml", "eicar.com", nullptr},
        {"uuencode-in-epilogue.eml", "eicar.com", nullptr},
        {"uuencode-in-preamble.eml", "eicar.com", nullptr},
        {"begin-base64-in-text.eml", "eicar.com", nullptr},
        {"delimiter-whitespace.eml", "eicar.com", nullptr},
        {"close-delimiter-whitespace.eml", "eicar.com", nullptr},
        {"uuencode-in-html-pre.eml", "eicar.com", nullptr},
        {"base64-only.b64", "part1", nullptr},
        {"many-runs.eml", "eicar.com", nullptr},
        {"uuencode-cut.eml", "eicar.com", nullptr},
        {"uuencode-foreign.eml", "eicar.com", "not analysed (not opened)"},
    };
    // A form the corpus gains without a row here would go unchecked.
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(mail))
        written.insert(entry.path().filename().string());
    std::set<std::string> tabled;
    for (const Row& row : rows)
        tabled.insert(row.container);
    ASSERT_EQ(written, tabled);

    scanCorpus(true, mail);
    if (HasFatalFailure())
        return;
    const std::map<std::string, Event> detections = byName("archive");
    const std::map<std::string, Event> left = byName("NOT_ANALYSED");
    const std::set<std::string> inQuarantine = quarantined();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.container);
        const std::string container = mail + "/" + row.container;
        const std::string member = container + "/" + row.member;
        if (row.notAnalysed == nullptr) {
            const auto found = detections.find(member);
            ASSERT_NE(found, detections.end()) << names(detections) << names(left) << installation.log();
            auto properties = found->second.properties;
            EXPECT_EQ(properties[PerformedAction], Quarantined);
            EXPECT_EQ(properties[OriginalPath], container);
            EXPECT_FALSE(fileExists(container));
            EXPECT_EQ(inQuarantine.count(row.container), 1u);
        } else {
            const auto found = left.find(member);
            ASSERT_NE(found, left.end()) << names(detections) << names(left);
            auto properties = found->second.properties;
            EXPECT_EQ(properties[EventText], row.notAnalysed);
            EXPECT_EQ(properties[OriginalPath], container);
            EXPECT_TRUE(fileExists(container));
            EXPECT_EQ(inQuarantine.count(row.container), 0u);
        }
    }
}

// The children of this process: besides those it started, the console that FinderScan leaves
// running, which is ours once FinderScan ends, because this process is a subreaper.
std::vector<pid_t> adopted()
{
    std::vector<pid_t> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream listed(task.path() / "children");
        for (pid_t pid = 0; listed >> pid;)
            children.push_back(pid);
    }
    return children;
}

// The file managers' road: FinderScan hands the chosen containers to a real console, which asks
// the real service to scan them; each is found by its member and quarantined.
TEST_F(ContainersEndToEnd, ContainersChosenInTheFileManagerAreScannedThroughTheConsole)
{
    const std::string chosen = dir / "chosen";
    makeFolders(chosen);
    const Found forms[] = {{"deflated.zip", "dir/eicar.com"}, {"base64.eml", "eicar.com"}};
    for (const Found& form : forms)
        writeFile(chosen + "/" + form.container, readFile(tree + "/" + form.container), 0644);
    std::unique_ptr<ChildProcess> service = installation.startWithApi({}, WithDaemon);
    ASSERT_TRUE(service);
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "QivapiDaemon started with PID", 60s));

    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    makeFolders(dir / "home");
    makeFolders(dir / "runtime");
    ::chmod((dir / "runtime").c_str(), 0700);
    ChildOptions console = installation.environment();
    console.env.insert(console.env.end(),
                       {{"APP_PATH", std::filesystem::path(programPath("hx_gui")).parent_path().parent_path().string()},
                        {"HOME", dir / "home"},
                        {"XDG_RUNTIME_DIR", dir / "runtime"},
                        {"QT_QPA_PLATFORM", "offscreen"},
                        {"QT_QUICK_BACKEND", "software"},
                        // The offscreen platform plugin never frees its screen.
                        {"ASAN_OPTIONS", "detect_leaks=0"}});
    console.unsetEnv = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY", "LANGUAGE", "LC_ALL", "LC_MESSAGES"};
    std::vector<std::string> argv = {programPath("FinderScan")};
    for (const Found& form : forms)
        argv.push_back(chosen + "/" + form.container);
    const ChildResult handed = runChild(argv, console, 60s);
    EXPECT_EQ(handed.exitCode, 0) << handed.err;
    const bool ended = waitForTextInFile(installation.path("log/hx_service.log"), "Job deleted, jobs remaining: 0", 120s);
    for (const pid_t pid : adopted()) {
        if (pid == service->pid())
            continue;
        ::kill(pid, SIGTERM);
        int status = 0;
        const bool stopped = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20s);
        EXPECT_TRUE(stopped) << "the console " << pid << " outlived SIGTERM";
        if (!stopped) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    ASSERT_TRUE(ended) << installation.log();
    stopService(service);

    const std::map<std::string, Event> detections = byName("archive");
    const std::set<std::string> inQuarantine = quarantined();
    for (const Found& form : forms) {
        SCOPED_TRACE(form.container);
        const std::string container = chosen + "/" + form.container;
        const auto found = detections.find(container + "/" + form.member);
        ASSERT_NE(found, detections.end()) << names(detections) << installation.log();
        EXPECT_EQ(found->second.properties.at(PerformedAction), Quarantined);
        EXPECT_EQ(found->second.properties.at(OriginalPath), container);
        EXPECT_FALSE(fileExists(container));
        EXPECT_EQ(inQuarantine.count(form.container), 1u);
    }
}

// With the on-demand profile's archive switch off, no container is entered: the archives and
// mails are left alone and the plain file is still found.
TEST_F(ContainersEndToEnd, WithArchivesOffOnlyThePlainFileIsFound)
{
    scanCorpus(false, tree);
    if (HasFatalFailure())
        return;
    const std::set<std::string> inQuarantine = quarantined();
    EXPECT_EQ(inQuarantine, (std::set<std::string>{"eicar.com"}));
    for (const Found& form : kFound)
        EXPECT_TRUE(fileExists(tree + "/" + form.container)) << form.container;
    EXPECT_TRUE(byName("archive").empty());
    EXPECT_TRUE(byName("NOT_ANALYSED").empty());
}

} // namespace
