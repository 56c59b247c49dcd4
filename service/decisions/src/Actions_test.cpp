/*
 * Tests the actions, mostly through execute, with recording doubles for the quarantine, the engine
 * upload, the scan engine and the source that gets the answers. Several tests walk a table of
 * cases: each builds a sample, runs an action by name and compares recorded calls, answers, log
 * lines or PERFORMED_ACTION with what the row expects. Where a case needs doubles of its own, it
 * builds a local Actions beside the fixture's. The tests for sending and disinfecting work on real
 * files in a temporary folder, so the system calls take part too.
 */
#include "Tivor/Decisions/Actions.h"

#include "FakeTechFactory.h"
#include "NotificationRecorder.h"
#include "RecordingInput.h"
#include "RecordingNeighbours.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/TechEngine/TechEngine.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Tivor;
using BLLibrary::DecisionContext;
using Configuration::IConfigurationManager;
using Testing::RecordingInput;

namespace {

constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;
// Has every bit set, so no action is held back by the filter.
constexpr uint32_t All = 0xFFFFFFFFu;
constexpr int EventId = 7;

class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // tmp is made with mode 0700 because send_to_analyze accepts no other mode for the folder
        // of its private copies.
        hx::test::makeDataFolder(dir.path());
        ::setenv("APP_DATAPATH", dir.path().c_str(), 1);
        ::mkdir(tmp().c_str(), 0700);
        input = std::make_unique<RecordingInput>();
        actions = std::make_unique<Actions>(ActionNeighbours{config, &quarantine, &upload, tmp(), &technologies});
    }

    std::string tmp() const { return dir / "tmp"; }

    // Nothing is expected to exist at the default path, which is enough for actions that only pass
    // the name on. Profile 2 keeps the sample off the prefetch branch of allow and deny.
    std::unique_ptr<Sample> fileSample(const std::string& path = "/nowhere/x")
    {
        auto sample = std::make_unique<Sample>(EventId, input.get());
        sample->set(Sample::TYPE, Sample::TypeFile);
        sample->set(Sample::FILENAME, path);
        sample->profile = 2;
        return sample;
    }

    // The context lives only for this call, so an asynchronous action has to work from its own.
    // Without params an allow or deny carries the value 0.
    bool run(const std::string& action, Sample& sample, uint32_t filterMap = All, bool async = false,
             const std::map<std::string, std::string>* params = nullptr)
    {
        DecisionContext context(&sample, actions.get(), nullptr, nullptr);
        context.filterMap = filterMap;
        context.async = async;
        context.params = params;
        return actions->execute(action, &context);
    }

    void set(const std::string& key, const std::string& value) { config.setString(P0, key, value, true, false); }

    hx::test::TempDir dir;
    Configuration::ConfigurationManager config{SecretStore::instance()};
    Testing::RecordingQuarantine quarantine;
    Testing::RecordingEngineUpload upload;
    Testing::FakeTechFactory technologies;
    std::unique_ptr<RecordingInput> input;
    // Declared last and so destroyed first: its pool is stopped while the quarantine and the input
    // that tasks may use still exist.
    std::unique_ptr<Actions> actions;
};

struct ExecuteCase {
    const char* action;
    uint32_t filterMap;
    bool async;
    bool result;
    const char* line;  // the line that shows how it went
};

TEST_F(ActionsTest, ExecuteLooksUpFiltersAndChoosesTheThread)
{
    // The maps are sums of the table's bits: 9 is 0x1 + 0x8 and admits DEFAULT but not IGNORE
    // (0x10), 4092 is 0xFFC and lacks the bits of allow and deny, 2049 is 0x801 and holds
    // REDIRECT's 0x800. QUARANTINE with map 3 is asynchronous and still skipped, which shows that
    // the filter is tested before the thread is chosen. Names are matched with case.
    const ExecuteCase cases[] = {
        {"INTERCEPTION_ACTION_ALLOW", All, false, true, "DEBUG Running action(INTERCEPTION_ACTION_ALLOW) synchronously"},
        {"DEFAULT", 9, false, true, "DEBUG Running action(DEFAULT) synchronously"},
        {"IGNORE", 9, false, false, "DEBUG Skipping action(IGNORE) due to filter map(9)"},
        {"INTERCEPTION_ACTION_DENY", 4092, false, false,
         "DEBUG Skipping action(INTERCEPTION_ACTION_DENY) due to filter map(4092)"},
        {"QUARANTINE", 3, true, false, "DEBUG Skipping action(QUARANTINE) due to filter map(3)"},
        {"REDIRECT", 2049, false, true, "DEBUG Running action(REDIRECT) synchronously"},
        {"interception_action_allow", All, false, false, "ERROR Action interception_action_allow is not supported"},
        {"ASK", All, true, true,
         "ERROR Skipping async request for action(ASK), because it must run only synchronously"},
        {"DISINFECT", All, true, true,
         "ERROR Skipping async request for action(DISINFECT), because it must run only synchronously"},
        {"ADD_TO_REPORT", All, true, true, "DEBUG Running action(ADD_TO_REPORT) asynchronously"},
        {"SEND_TO_ANALYZE", 1024, true, true, "DEBUG Running action(SEND_TO_ANALYZE) asynchronously"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " map " + std::to_string(c.filterMap));
        hx::test::LogCapture log("ADM");
        auto sample = fileSample();
        EXPECT_EQ(run(c.action, *sample, c.filterMap, c.async), c.result);
        EXPECT_TRUE(log.contains(c.line)) << testing::PrintToString(log.lines());
        // A refused async request is not a skipped action: besides the error there must be the
        // line of the synchronous run.
        if (std::string(c.line).find("must run only synchronously") != std::string::npos) {
            EXPECT_TRUE(log.contains("Running action(" + std::string(c.action) + ") synchronously"));
        }
    }
}

TEST_F(ActionsTest, AnAsynchronousActionWorksOnACopyOnAPoolThread)
{
    // With add succeeding the handler writes "3" into the sample it was given, so a handler that
    // worked on the original would show in the checks below.
    quarantine.addResult = true;
    auto sample = fileSample("/nowhere/copied");
    ASSERT_TRUE(run("QUARANTINE", *sample, All, true));
    // execute returns before the pool thread is done and gives nothing to wait on, so the test
    // polls. Five seconds bound a failing run; a good one goes on at the first recorded call.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (quarantine.calls().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(quarantine.calls(), (std::vector<std::string>{"add /nowhere/copied false false"}));
    // The copy was quarantined; the walk's own sample knows nothing of it.
    EXPECT_FALSE(sample->contains(Sample::PERFORMED_ACTION));
    EXPECT_FALSE(sample->contains(Sample::ASYNC));
}

struct OperationCase {
    const char* name;
    const char* action;
    const char* type;
    int profile;
    bool onDemand;
    bool responded;
    // In the rows below an answer is the event id, 0 for allow or 1 for deny, the value from
    // parse_value, the redirect address and a last field left empty.
    std::vector<RecordingInput::Answer> answers;
    std::vector<std::string> notifications;
    std::vector<std::string> quarantineCalls;
    const char* performed;  // PERFORMED_ACTION afterwards
};

TEST_F(ActionsTest, OperationsByKindOfSample)
{
    quarantine.restoreResult = true;
    const std::string path = "/nowhere/x";
    // "<non existed>" is what Sample::get gives for a key that was not set. The quarantine row
    // ends with it because the double's add does not report success here, so "3" is not written;
    // the restore row gets "4" because restoreResult is true. Both prefetch rows expect no answer
    // at all, but only deny leaves a "5".
    const OperationCase cases[] = {
        {"allow", "INTERCEPTION_ACTION_ALLOW", "file", 2, false, false, {{EventId, 0, 0, "", {}}}, {}, {}, "6"},
        {"allow prefetch", "INTERCEPTION_ACTION_ALLOW", "file", 5, false, false, {}, {}, {}, "<non existed>"},
        {"allow on demand", "INTERCEPTION_ACTION_ALLOW", "file", 3, true, false, {}, {}, {}, "<non existed>"},
        {"allow answered", "DEFAULT", "file", 2, false, true, {}, {}, {}, "<non existed>"},
        {"restore", "INTERCEPTION_ACTION_ALLOW", "quarantine", 3, true, false, {}, {}, {"restore " + path}, "4"},
        {"deny", "INTERCEPTION_ACTION_DENY", "file", 2, false, false, {{EventId, 1, 0, "", {}}}, {}, {}, "5"},
        {"deny prefetch", "INTERCEPTION_ACTION_DENY", "file", 5, false, false, {}, {}, {}, "5"},
        {"deny on demand", "INTERCEPTION_ACTION_DENY", "file", 3, true, false, {}, {}, {}, "5"},
        {"report", "ADD_TO_REPORT", "file", 2, false, false, {}, {"report"}, {}, "<non existed>"},
        {"show", "SHOW_TO_USER", "file", 2, false, false, {}, {"gui"}, {}, "<non existed>"},
        {"show on demand", "SHOW_TO_USER", "file", 3, true, false, {}, {}, {}, "<non existed>"},
        {"quarantine", "QUARANTINE", "file", 2, false, false, {}, {}, {"add " + path + " false false"}, "<non existed>"},
        {"quarantine url", "QUARANTINE", "url", 0, false, false, {}, {}, {}, "<non existed>"},
        {"exclude", "ADD_EXCLUSION", "file", 2, false, false, {}, {}, {"add " + path + " true true"}, "<non existed>"},
        {"exclude url", "ADD_EXCLUSION", "url", 0, false, false, {}, {}, {}, "<non existed>"},
        {"ask url", "ASK", "url", 0, false, false, {}, {}, {}, "<non existed>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New doubles for each row, so that the recorded calls and answers belong to that row
        // alone.
        Testing::RecordingQuarantine fresh;
        fresh.restoreResult = true;
        RecordingInput answers;
        Actions own(ActionNeighbours{config, &fresh, &upload, tmp()});
        // Has to be there before execute, because a posted notification reaches only the observers
        // registered at that moment.
        Testing::NotificationRecorder notifications;
        Sample sample(EventId, &answers);
        sample.set(Sample::TYPE, c.type);
        sample.set(Sample::FILENAME, path);
        sample.profile = c.profile;
        if (c.onDemand)
            sample.set(Sample::ONDEMAND, "true");
        if (c.responded)
            sample.markResponded();
        DecisionContext context(&sample, &own, nullptr, nullptr);
        // True in the URL rows as well, where the handler itself returns false: execute tells that
        // the action was run, not how it ended.
        EXPECT_TRUE(own.execute(c.action, &context));
        EXPECT_EQ(answers.answers(), c.answers);
        EXPECT_EQ(notifications.kinds(), c.notifications);
        EXPECT_EQ(fresh.calls(), c.quarantineCalls);
        EXPECT_EQ(sample.get(Sample::PERFORMED_ACTION), c.performed);
        // show_to_user sets POPUP only after its on-demand test, so the key is expected just in
        // the row that expects the "gui" event.
        EXPECT_EQ(sample.get(Sample::POPUP), std::string(c.notifications == std::vector<std::string>{"gui"}
                                                              ? "true"
                                                              : "<non existed>"));
    }
}

TEST_F(ActionsTest, AnswerValues)
{
    // 4294967295 is the largest 32-bit value and passes, one more gives 0 with an error. An empty
    // text and a missing key give the same 0 without an error, so only the log tells a bad value
    // from none.
    const struct {
        const char* text;  // null: no parameter
        uint32_t value;
        bool error;
    } cases[] = {
        {"1,500", 1500, false}, {"60000", 60000, false}, {"4294967295", 4294967295u, false},
        {"abc", 0, true},       {"4294967296", 0, true}, {",5", 0, true},
        {"", 0, false},         {nullptr, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(none)");
        hx::test::LogCapture log("ADM");
        std::map<std::string, std::string> params;
        if (c.text != nullptr)
            params["kernel_cache_ttl"] = c.text;
        Sample sample;
        // parse_value is static and reads nothing but params, so an empty sample and null actions
        // will do.
        DecisionContext context(&sample, nullptr, nullptr, nullptr);
        context.params = &params;
        EXPECT_EQ(Actions::parse_value(&context), c.value);
        EXPECT_EQ(log.contains("ERROR Failed to parse input value"), c.error);
    }
    // The same text once more through the whole action: it has to reach the source as the third
    // field of an allow answer.
    std::map<std::string, std::string> params{{"kernel_cache_ttl", "1,500"}};
    auto sample = fileSample();
    run("INTERCEPTION_ACTION_ALLOW", *sample, All, false, &params);
    EXPECT_EQ(input->answers(), (std::vector<RecordingInput::Answer>{{EventId, 0, 1500, "", {}}}));
}

TEST_F(ActionsTest, RedirectFillsTheBlockPage)
{
    set(Configuration::engine_url_redirection_template,
        "http://block.local/b?cat={Category}&lang={Lang}&u={URLBlocked}");
    config.setString(P0, Configuration::product_language, "eng", true, false);
    hx::test::LogCapture log("ADM");
    Sample sample(EventId, input.get());
    sample.set(Sample::TYPE, Sample::TypeUrl);
    sample.set(Sample::URL, "http://bad.test/x");
    sample.blockingCategory = 12;
    EXPECT_TRUE(run("REDIRECT", sample));
    const std::string address = "block.local/b?cat=12&lang=eng&u=http://bad.test/x";
    // A redirect is recorded as 1, like a deny, with the value 0 and the address in the fourth
    // field.
    EXPECT_EQ(input->answers(), (std::vector<RecordingInput::Answer>{{EventId, 1, 0, address, {}}}));
    EXPECT_TRUE(log.contains("INFO REDIRECT to:" + address));
    EXPECT_EQ(sample.get(Sample::PERFORMED_ACTION), "5");

    // Not a web request: nothing happens.
    auto file = fileSample();
    EXPECT_TRUE(run("REDIRECT", *file));
    // Still the one answer from the URL sample above, so the file sample got none.
    EXPECT_EQ(input->answers().size(), 1u);
    EXPECT_FALSE(file->contains(Sample::PERFORMED_ACTION));
}

// ---- send_to_analyze ------------------------------------------------------------------------

std::string field(const std::string& bytes, size_t offset)
{
    // Reads up to the first zero byte; offset is where the text field starts in the raw record.
    return std::string(bytes.c_str() + offset);
}

uint32_t word(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    // Copied and not read through a cast pointer, because a field inside a byte string need not be
    // aligned for uint32_t. The caller must leave four bytes after offset.
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// Returns void because gtest's ASSERT macros need that; a failed one leaves this helper only, not
// the test that called it.
void makeFileOfSize(const std::string& path, off_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length without writing data, so even a file of about 50 MB is made quickly and
    // reads as zeros.
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

TEST_F(ActionsTest, SendToAnalyzeFillsTheEngineRecords)
{
    config.setString(P0, Configuration::product_version, "1.2.3.4", true, false);
    const std::string path = dir / "detected.bin";
    hx::test::writeFile(path, "payload");
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand);
        // A new recorder for each pass, because the call list is compared as a whole.
        Testing::RecordingEngineUpload engine;
        Actions own(ActionNeighbours{config, &quarantine, &engine, tmp()});
        auto sample = fileSample(path);
        sample->set(Sample::MALWARE_TECHNOLOGY_ID, "7");
        if (onDemand)
            sample->set(Sample::ONDEMAND, "true");
        DecisionContext context(sample.get(), &own, nullptr, nullptr);
        EXPECT_TRUE(own.execute("SEND_TO_ANALYZE", &context));
        EXPECT_EQ(engine.calls(), (std::vector<std::string>{"acquire", "open", "send", "close", "release"}));
        // The offsets pin the layout of INFO_ITEM: Type at 0, a word at 4 that stays zero, cbSize
        // at 8, Path at 12 with 4096 bytes and Mode at 4108 with 8, which makes 4116. INFO_FILE
        // runs from 8 to the end, and 4116 - 8 = 4108 is the size expected in cbSize.
        ASSERT_EQ(engine.infoBytes.size(), 4116u);
        EXPECT_EQ(word(engine.infoBytes, 0), 1u);
        EXPECT_EQ(word(engine.infoBytes, 4), 0u);
        EXPECT_EQ(word(engine.infoBytes, 8), 4108u);
        EXPECT_EQ(field(engine.infoBytes, 12), path);
        EXPECT_EQ(field(engine.infoBytes, 4108), "rb");
        // Two words and two texts of 4096 bytes each: the version starts at 8, the resident type
        // at 8 + 4096 = 4104, and the record ends at 8200.
        ASSERT_EQ(engine.detectionBytes.size(), 8200u);
        EXPECT_EQ(word(engine.detectionBytes, 0), 30u);
        EXPECT_EQ(word(engine.detectionBytes, 4), 7u);
        EXPECT_EQ(field(engine.detectionBytes, 8), "1.2.3.4");
        EXPECT_EQ(field(engine.detectionBytes, 4104), onDemand ? "SCANNER" : "DISK_RESIDENT");
    }
}

struct SendCase {
    const char* name;
    // A negative size means that no file is made.
    off_t size;
    const char* technology;
    bool lends;
    uint32_t openResult;
    uint32_t sendResult;
    // Shows how far the action got: an empty list means that it ended before an instance was asked
    // for.
    std::vector<std::string> calls;
    const char* error;  // null: none
};

TEST_F(ActionsTest, SendToAnalyzeSizesAndFailures)
{
    const std::vector<std::string> whole = {"acquire", "open", "send", "close", "release"};
    // No limit is set in this test, so the configuration's own 51200 KB applies. The 1023 bytes on
    // top still divide down to 51200; one byte more gives 51201.
    const off_t limit = 51200 * 1024 + 1023;
    // After a failed open there is no item to close, but the instance still goes back, hence
    // release without close. A failed send goes through the whole list.
    const SendCase cases[] = {
        {"largest sent", limit, "7", true, 0, 0, whole, nullptr},
        {"one byte more", limit + 1, "7", true, 0, 0, {}, "ERROR File size exceeds limit of 51200"},
        {"no technology", 10, "<none>", true, 0, 0, {}, "ERROR Cannot send sample for analysis without technology id"},
        {"technology not a number", 10, "x7", true, 0, 0, {}, "Cannot send sample for analysis without technology id"},
        {"no instance", 10, "7", false, 0, 0, {"acquire"}, "ERROR Failed to get qivapi instance"},
        {"open fails", 10, "7", true, 5, 0, {"acquire", "open", "release"},
         "ERROR Qivapi_OpenItem returns bad exit code:(5)"},
        {"send throws", 10, "7", true, 0, 0xC0000014u, whole, "ERROR Qivapi_SendFile: exception occurred"},
        {"send fails", 10, "7", true, 0, 9, whole, "ERROR Qivapi_SendFile: generic error:(9)"},
        {"file gone", -1, "7", true, 0, 0, {}, "ERROR Failed to get file size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hx::test::LogCapture log("ADM");
        // All rows share this path, so what the row before left is removed first; the "file gone"
        // row depends on that.
        const std::string path = dir / "sent.bin";
        ::unlink(path.c_str());
        if (c.size >= 0)
            makeFileOfSize(path, c.size);
        Testing::RecordingEngineUpload engine;
        engine.lends = c.lends;
        engine.openResult = c.openResult;
        engine.sendResult = c.sendResult;
        Actions own(ActionNeighbours{config, &quarantine, &engine, tmp()});
        auto sample = fileSample(path);
        if (std::string(c.technology) != "<none>")
            sample->set(Sample::MALWARE_TECHNOLOGY_ID, c.technology);
        DecisionContext context(sample.get(), &own, nullptr, nullptr);
        // The result is not compared, because execute gives true in the failing rows too; the
        // calls and the log tell them apart.
        own.execute("SEND_TO_ANALYZE", &context);
        EXPECT_EQ(engine.calls(), c.calls);
        if (c.error != nullptr) {
            EXPECT_TRUE(log.contains(c.error)) << testing::PrintToString(log.lines());
        } else {
            EXPECT_EQ(log.count("ERROR"), 0u) << testing::PrintToString(log.lines());
        }
    }
}

TEST_F(ActionsTest, AQuarantinedItemIsSentFromAPrivateCopyThatIsGoneAfterwards)
{
    // Together with the "3" below this leads send_to_analyze into its quarantine branch. It has to
    // run as root: the copy is made only in a folder owned by uid 0, and the fixture creates tmp
    // as the current user.
    quarantine.knowsItem = true;
    // Nine letters, a zero byte and six letters make 16. The explicit length keeps the zero
    // inside, so a copy cut off at the first zero would be noticed.
    quarantine.itemContent = std::string("decrypted\0threat", 16);
    hx::test::LogCapture log("ADM");
    auto sample = fileSample("/was/here.exe");
    sample->set(Sample::MALWARE_TECHNOLOGY_ID, "3");
    sample->set(Sample::PERFORMED_ACTION, "3");
    EXPECT_TRUE(run("SEND_TO_ANALYZE", *sample));
    EXPECT_EQ(upload.calls(), (std::vector<std::string>{"acquire", "open", "send", "close", "release"}));
    // The double has to keep the content and the mode from the time of the upload, since the file
    // no longer exists here.
    EXPECT_EQ(upload.sentContent, quarantine.itemContent);
    EXPECT_EQ(upload.sentMode, 0600u);
    // rfind with position 0 can match only at the very start, so this tests that the path sent
    // lies in tmp.
    EXPECT_EQ(field(upload.infoBytes, 12).rfind(tmp() + "/", 0), 0u) << field(upload.infoBytes, 12);
    // The action ran synchronously, so the destructor that deletes the copy has finished by now.
    EXPECT_TRUE(std::filesystem::is_empty(tmp()));

    // Through the stand-in pool nothing is lent, and the copy goes all the same.
    Actions absent(ActionNeighbours{config, &quarantine, nullptr, tmp()});
    DecisionContext context(sample.get(), &absent, nullptr, nullptr);
    absent.execute("SEND_TO_ANALYZE", &context);
    EXPECT_TRUE(log.contains("ERROR Failed to get qivapi instance"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp()));
}

TEST_F(ActionsTest, AQuarantinedItemIsNeverWrittenWhereOthersCanReach)
{
    quarantine.knowsItem = true;
    quarantine.itemContent = "threat";
    // The link's target is itself a directory with mode 0700, so only a check of the link itself
    // can refuse it.
    const std::string elsewhere = dir / "elsewhere";
    ::mkdir(elsewhere.c_str(), 0700);
    const std::string link = dir / "linked";
    ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
    // The mode given to mkdir is cut by the umask, so chmod is needed to get exactly 0777.
    const std::string open = dir / "open";
    ::mkdir(open.c_str(), 0700);
    ::chmod(open.c_str(), 0777);
    // Each folder fails a different part of the check: the link is no directory to lstat, open has
    // the wrong mode, and missing cannot be looked up at all.
    for (const std::string& folder : {link, open, dir / "missing"}) {
        SCOPED_TRACE(folder);
        hx::test::LogCapture log("ADM");
        Testing::RecordingEngineUpload engine;
        Actions own(ActionNeighbours{config, &quarantine, &engine, folder});
        auto sample = fileSample("/was/here.exe");
        sample->set(Sample::MALWARE_TECHNOLOGY_ID, "3");
        sample->set(Sample::PERFORMED_ACTION, "3");
        DecisionContext context(sample.get(), &own, nullptr, nullptr);
        own.execute("SEND_TO_ANALYZE", &context);
        EXPECT_TRUE(log.contains(
            "ERROR Failed to create tmp file for quarantined item, skipping send_to_analyze action"));
        // Not even acquire is recorded, as the private copy has to be made before an instance is
        // borrowed.
        EXPECT_TRUE(engine.calls().empty());
    }
    // An empty folder shows that the refusal came before any file was created, both behind the
    // link and in the open folder.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_TRUE(std::filesystem::is_empty(open));
}

// ---- disinfect -------------------------------------------------------------------------------

struct DisinfectCase {
    const char* name;
    // What add reports for the backup; it decides whether a failed repair may end in deleting the
    // file.
    bool backup;
    bool analysed;
    const char* engineAction;  // what the engine writes into PERFORMED_ACTION; null: nothing
    bool swap;                 // the file is replaced by a symlink during the scan
    const char* performed;
    bool fileStays;
    const char* error;  // null: none
};

TEST_F(ActionsTest, DisinfectOutcomes)
{
    // A good backup first leaves "3" in the sample. In the repaired row the engine's "1" replaces
    // it, and after a deletion "2" does. An engine result of "0" counts as no repair even though
    // the scan succeeded. In the swapped row nothing is deleted, so the "3" stays, and without a
    // backup nothing was ever written.
    const DisinfectCase cases[] = {
        {"repaired", true, true, "1", false, "1", true, nullptr},
        {"failed after backup", true, false, nullptr, false, "2", false, "ERROR Disinfection failed. Filename("},
        {"engine acted on nothing", true, true, "0", false, "2", false, "deleting file..."},
        {"failed without backup", false, false, nullptr, false, "<non existed>", true,
         "ERROR Disinfection failed and no backup was made, file kept: "},
        {"swapped during the scan", true, false, nullptr, true, "3", true,
         "ERROR File changed during disinfection, not deleted: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hx::test::LogCapture log("ADM");
        const std::string path = dir / "infected.exe";
        const std::string victim = dir / "victim";
        ::unlink(path.c_str());
        hx::test::writeFile(path, "infected");
        hx::test::writeFile(victim, "someone else's");
        Testing::RecordingQuarantine store;
        store.backupResult = c.backup;
        Testing::FakeTechFactory scripted;
        Testing::TechOutcome outcome;
        outcome.analyzed = c.analysed;
        if (c.engineAction != nullptr)
            outcome.writes[Sample::PERFORMED_ACTION] = c.engineAction;
        // The hook puts a link in place of the file after it was pinned. The name then has another
        // inode and another type than the pinned file, so the deletion is refused.
        if (c.swap)
            outcome.during = [&](Sample&) {
                ::unlink(path.c_str());
                ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
            };
        scripted.script("engine", path, outcome);
        Actions own(ActionNeighbours{config, &store, &upload, tmp(), &scripted});
        auto sample = fileSample(path);
        DecisionContext context(sample.get(), &own, nullptr, nullptr);
        EXPECT_TRUE(own.execute("DISINFECT", &context));
        // false, true are the backup's flags. The call is expected once in each row, and the scan
        // follows even when the backup failed.
        EXPECT_EQ(store.calls(), (std::vector<std::string>{"add " + path + " false true"}));
        EXPECT_EQ(sample->get(Sample::PERFORMED_ACTION), c.performed);
        struct stat status {};
        // lstat looks at the name itself, so in the swapped row the link counts as the file that
        // stays.
        EXPECT_EQ(::lstat(path.c_str(), &status) == 0, c.fileStays);
        // Whatever the outcome, the file the link points to must survive.
        EXPECT_TRUE(hx::test::fileExists(victim));
        if (c.error != nullptr) {
            EXPECT_TRUE(log.contains(c.error)) << testing::PrintToString(log.lines());
        }
        // disinfect sets these three on its own copy of the configuration, whatever the sample
        // brings along.
        const QIVTechConfig used = scripted.lastEngineConfig();
        EXPECT_TRUE(used.disinfect);
        EXPECT_TRUE(used.useRuvela);
        EXPECT_FALSE(used.useCache);
    }
}

TEST_F(ActionsTest, DisinfectNeedsAFile)
{
    hx::test::LogCapture log("ADM");
    Sample url(EventId, input.get());
    url.set(Sample::TYPE, Sample::TypeUrl);
    // The handler refuses both samples with false, and execute still gives true; the log lines
    // below show the refusals.
    EXPECT_TRUE(run("DISINFECT", url));
    Sample nameless(EventId, input.get());
    nameless.set(Sample::TYPE, Sample::TypeFile);
    EXPECT_TRUE(run("DISINFECT", nameless));
    EXPECT_TRUE(log.contains("ERROR URL items must not be quarantined."));
    EXPECT_TRUE(log.contains("ERROR Cannot disinfect a sample without file name"));
    // No call at all shows that both checks come before the backup.
    EXPECT_TRUE(quarantine.calls().empty());
}

} // namespace
