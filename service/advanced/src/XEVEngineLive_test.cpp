// The engine control with the real binding: the build's stand-in library loaded with dlopen,
// a real EngineXEVDaemon child journaling what reaches it, and the real configuration store.

#include "Tivor/Base/Logger.h"
#include "Tivor/Verdane/XEVEngine.h"
#include "Tivor/Verdane/XEVEngineAPI.h"
#include "XevTestSupport.h"

#include "hx/test/LogCapture.h"
#include "hx/test/XevDaemon.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using namespace hx::test::advanced;
using hx::test::advanced::withoutDate;
using hx::test::XevDaemon;
using Tivor::Verdane::XEVEngine;
using Tivor::Verdane::XEVEngineAPI;
namespace Keys = Tivor::Configuration;

namespace {

// Lets expected journal lines be written with spaces where the journal has tabs. It replaces every
// space, so paths are appended after the call and keep theirs.
std::string tabs(std::string line)
{
    for (auto& c : line)
        if (c == ' ')
            c = '\t';
    return line;
}

const char* const Muid = "00112233-4455-6677-8899-aabbccddeeff";

// Gives each test a reset configuration, no old journal and a new identity. The daemon is started
// by the test itself, because some tests need its absence or another ini. A test's engine is a
// local variable, so it is destroyed before the fixture's daemon.
class XEVEngineLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetConfiguration();
        hx::test::makeFolders(xevFolder());
        ::unlink((xevFolder() + "journal.log").c_str());
        identity = std::make_shared<FixedIdentity>();
    }

    static std::string xevFolder() { return dataFolder() + "xev/"; }

    // The text in sim is appended to the journaling ini, so it has to be whole lines, such as
    // "fail_config=5\n".
    void startDaemon(const std::string& sim = "")
    {
        daemon = std::make_unique<XevDaemon>(xevFolder(), XevDaemon::journalIni() + sim);
    }

    // The default argument is evaluated at each call, so each engine made this way owns a newly
    // loaded binding.
    std::unique_ptr<XEVEngine> makeEngine(std::unique_ptr<XEVEngineAPI> api = std::make_unique<XEVEngineAPI>())
    {
        return std::make_unique<XEVEngine>(std::move(api), configuration(), identity, Tivor::Logger::instance());
    }

    // The journal without the event lines' changing dates.
    std::vector<std::string> journal() const { return daemon->journal(); }

    // rfind with position 0 can match at the start of the line alone, which makes it a prefix
    // test. It reads through daemon, so startDaemon must have run.
    bool journalHas(const std::string& prefix) const
    {
        for (const auto& line : journal())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    std::shared_ptr<FixedIdentity> identity;
    std::unique_ptr<XevDaemon> daemon;
};

// Checks the whole journal of a start: thirteen lines from CREATE to START, then the two status
// events, fifteen in all.
TEST_F(XEVEngineLive, Start)
{
    startDaemon();
    // The capture has to exist before makeEngine, because the binding logs its load from its
    // constructor.
    hx::test::LogCapture log("verdane");
    auto engine = makeEngine();
    EXPECT_TRUE(log.contains("DEBUG Loading XEV library by path : " + XEVEngineAPI::defaultLibraryPath()));
    // The application path already ends in a slash and defaultLibraryPath adds "/xev/", hence the
    // double slash, which the file system treats as one.
    EXPECT_NE(XEVEngineAPI::defaultLibraryPath().find("//xev/libEngineXEVClient.so"), std::string::npos);
    ASSERT_TRUE(engine->initialize());
    // Option 1 comes last despite its number. With no proxy, options 8 to 10 are still sent, as
    // null, whereas option 7 is sent as an empty string.
    const std::vector<std::string> start = {
        "CREATE",
        tabs("CONFIG 2 ") + xevFolder(),
        tabs("CONFIG 3 ") + Muid,
        tabs("CONFIG 4 acc-7"),
        tabs("CONFIG 5 dev-1"),
        tabs("CONFIG 6 0"),
        "CONFIG\t7\t",
        tabs("CONFIG 8 (null)"),
        tabs("CONFIG 9 (null)"),
        tabs("CONFIG 10 (null)"),
        tabs("CONFIG 11 hxtest"),
        tabs("CONFIG 1 (null)"),
        "START",
    };
    const auto lines = journal();
    // Fatal on a mismatch, since the range and the indexes below would run past the end of a
    // shorter journal.
    ASSERT_EQ(lines.size(), start.size() + 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(start.size())), start);
    // "Starting Verdane Agent" is read at index 13 and "Running" at index 14, right after the
    // START line.
    for (const char* status : {"Starting Verdane Agent", "Running"}) {
        const auto& got = lines[start.size() + (std::string(status) == "Running" ? 1 : 0)];
        EXPECT_EQ(withoutDate(got, 2), std::string("LOG\t1639\t3\t0;") + status + ";<date>;0.1.0.13;acc-7;" + Muid +
                                           ";hxtest;Linux_6.1.0-test;;Linux_x86_64;");
    }
    EXPECT_TRUE(log.contains("INFO Started XEVEngine sucessfully."));
    engine->deinitialize();
}

TEST_F(XEVEngineLive, ApplicationEvent)
{
    startDaemon();
    setFlag(Keys::module_vd_product_first_installation, true);
    auto engine = makeEngine();
    ASSERT_TRUE(engine->initialize());
    std::vector<std::string> events;
    // Keeps the lines of event 29 and cuts the tabbed prefix, so that the stored text begins with
    // "29;".
    for (const auto& line : journal())
        if (line.rfind("LOG\t1639\t3\t29;", 0) == 0)
            events.push_back(line.substr(std::string("LOG\t1639\t3\t").size()));
    ASSERT_EQ(events.size(), 1u);
    // Sixteen separators mean seventeen fields, with empty ones counted.
    EXPECT_EQ(std::count(events[0].begin(), events[0].end(), ';'), 16);
    EXPECT_NE(events[0].find(";0;0;;0.1.0.13;acc-7;"), std::string::npos) << events[0];
    EXPECT_EQ(journal().back().rfind("LOG\t1639\t3\t29;", 0), 0u) << "the event comes after Running";
    EXPECT_FALSE(flag(Keys::module_vd_product_first_installation));
    EXPECT_FALSE(flag(Keys::module_vd_product_upgrade));
    engine->deinitialize();
}

// The daemon is told to answer logs with an error. The start must then fail and release its
// instance, and both flags must stay set so that a later start can still report the event.
TEST_F(XEVEngineLive, UndeliveredApplicationEvent)
{
    startDaemon("log_result=C0000100\n");
    setFlag(Keys::module_vd_product_first_installation, true);
    setFlag(Keys::module_vd_product_upgrade, true);
    auto engine = makeEngine();
    EXPECT_FALSE(engine->initialize());
    EXPECT_TRUE(flag(Keys::module_vd_product_first_installation));
    EXPECT_TRUE(flag(Keys::module_vd_product_upgrade));
    EXPECT_EQ(journal().back(), "RELEASE");
}

TEST_F(XEVEngineLive, Reconfiguration)
{
    startDaemon();
    // The proxy is complete before the start, so the later pass has real values to send instead of
    // nulls.
    setFlag(Keys::proxy_enabled, true);
    setText(Keys::proxy_host, "proxy.lan");
    setNumber(Keys::proxy_port, 3128);
    setText(Keys::proxy_user, "u");
    setText(Keys::proxy_password, "s3cret");
    hx::test::LogCapture verdane("verdane");
    hx::test::LogCapture config("config");
    auto engine = makeEngine();
    ASSERT_TRUE(engine->initialize());
    // Marks where the start's lines end, so the comparison below covers just what the changes
    // caused.
    const size_t started = journal().size();

    // The transaction id is the key that makes the engine send its proxy options again. Adding one
    // to the stored number makes sure the new value differs.
    setNumber(Keys::proxy_transaction_id, configuration().getUInt64(Keys::IConfigurationManager::PROFILE_DEFAULT, Keys::proxy_transaction_id, false) + 1);
    // Each change of the level sends option 1 again. The first comes before engine trace is on and
    // gives null; the second comes after setEngineTrace and gives the log folder. Swapping these
    // lines would change the expected journal.
    setText(Keys::logger_level, "all:6");
    setEngineTrace(true);
    setText(Keys::logger_level, "all:0");
    setText(Keys::product_license_zazodizoz_id, "acc-8");
    const auto lines = journal();
    // The journal shows option 10 as "<redacted>", which proves that a password arrived without
    // showing it.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(started), lines.end()),
              (std::vector<std::string>{tabs("CONFIG 8 proxy.lan:3128"), tabs("CONFIG 9 u"),
                                        tabs("CONFIG 10 <redacted>"), tabs("CONFIG 1 (null)"),
                                        tabs("CONFIG 1 ") + dataFolder() + "log", tabs("CONFIG 4 acc-8")}));
    // Without this check the search below would also pass if the password option had not been
    // traced at all.
    ASSERT_TRUE(verdane.contains("TRACE   ENGINE_PROXY_CREDENTIALS_PASSWORD"));
    for (const auto* capture : {&verdane, &config})
        for (const auto& line : capture->lines())
            EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    engine->deinitialize();
}

// An empty client id alone must stop the start. In the message (1) marks the check that failed and
// (0) those that passed, and the journal must hold no CREATE.
TEST_F(XEVEngineLive, InvalidConfiguration)
{
    startDaemon();
    setText(Keys::product_license_zazodizoz_id, "");
    hx::test::LogCapture log("verdane");
    auto engine = makeEngine();
    EXPECT_FALSE(engine->initialize());
    EXPECT_TRUE(log.contains("ERROR Cannot initialize engine due to invalid configuration: verdane disabled:(0) no "
                             "device id:(0) no client id:(1) no muid:(0)"));
    EXPECT_TRUE(log.contains("INFO Requiured XEVEngine config not availble. Skipping."));
    EXPECT_FALSE(journalHas("CREATE"));
}

// Option 5 is refused after CREATE, so the instance exists and has to be released, while START
// must not be reached.
TEST_F(XEVEngineLive, RefusedOption)
{
    startDaemon("fail_config=5\n");
    hx::test::LogCapture log("verdane");
    auto engine = makeEngine();
    EXPECT_FALSE(engine->initialize());
    EXPECT_TRUE(log.contains("ERROR Failed to set xev config option ENGINE_DEVICE_ID with value dev-1"));
    EXPECT_FALSE(journalHas("START"));
    EXPECT_EQ(journal().back(), "RELEASE");
}

// The real library's entry points, called through a table that records the releases.
struct RealLibrary {
    // Opened at the first use and kept for the process. A binding made from a table holds no
    // handle and so does not close this one.
    static inline void* handle = nullptr;
    // table() fills this in; recordRelease calls through it and must not run earlier.
    static inline ReleaseEngine_t release = nullptr;
    static inline int releases = 0;

    // Has the signature of ReleaseEngine so it can take its place in the table. A plain function
    // has no object to keep state in, hence the static members.
    static XEV_ERROR recordRelease(XEV_ENGINE_HANDLE engine)
    {
        ++releases;
        return release(engine);
    }

    // Five pointers go straight to the library; the release goes through recordRelease, which
    // counts it and passes it on.
    static XEVEngineAPI::FunctionTable table()
    {
        if (handle == nullptr)
            handle = ::dlopen(XEVEngineAPI::defaultLibraryPath().c_str(), RTLD_LAZY | RTLD_LOCAL);
        XEVEngineAPI::FunctionTable functions;
        functions.CreateEngine = reinterpret_cast<CreateEngine_t>(::dlsym(handle, "CreateEngine"));
        release = reinterpret_cast<ReleaseEngine_t>(::dlsym(handle, "ReleaseEngine"));
        functions.ReleaseEngine = recordRelease;
        functions.SetConfiguration = reinterpret_cast<SetConfiguration_t>(::dlsym(handle, "SetConfiguration"));
        functions.StartEngine = reinterpret_cast<StartEngine_t>(::dlsym(handle, "StartEngine"));
        functions.addLog = reinterpret_cast<addLog_t>(::dlsym(handle, "addLog"));
        functions.sendFile = reinterpret_cast<sendFile_t>(::dlsym(handle, "sendFile"));
        return functions;
    }
};

// With no daemon there is no journal to show a RELEASE, so the release is counted in the process
// instead. The failed start must release exactly once and leave the engine uninitialized.
TEST_F(XEVEngineLive, NoDaemon)
{
    hx::test::LogCapture log("verdane");
    auto engine = makeEngine(std::make_unique<XEVEngineAPI>(RealLibrary::table()));
    // The counter is static, so it is set back before the one start that is measured.
    RealLibrary::releases = 0;
    EXPECT_FALSE(engine->initialize());
    EXPECT_TRUE(log.contains("ERROR Failed to start XEVEngine. Error code: c0000101"));
    EXPECT_EQ(RealLibrary::releases, 1);
    EXPECT_FALSE(engine->isInitialized());
}

TEST_F(XEVEngineLive, Stop)
{
    startDaemon();
    hx::test::writeFile(dataFolder() + "sample.bin", "hello\n");
    auto engine = makeEngine();
    ASSERT_TRUE(engine->initialize());
    EXPECT_TRUE(engine->sendFile(dataFolder() + "sample.bin"));
    // The 6 is the size of the sample in bytes: five letters and the newline.
    EXPECT_EQ(journal().back(), "FILE\t" + dataFolder() + "sample.bin\t6\tb1946ac92492d2347c6235b4d2611184");
    // Level 0 goes out with code 1638, while the engine's own status lines carry 1639.
    EXPECT_TRUE(engine->log("1;x", XEVEngine::XEV_LOG_LEVEL_0));
    EXPECT_EQ(journal().back(), tabs("LOG 1638 3 1;x"));
    hx::test::LogCapture log("verdane");
    EXPECT_TRUE(engine->deinitialize());
    const auto lines = journal();
    // Guards the index below: size() - 2 is unsigned and would wrap round for a shorter journal.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("LOG\t1639\t3\t0;Stopping Verdane Agent;", 0), 0u) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "RELEASE");
    // After deinitialize both calls must fail in the engine itself. The unchanged journal size at
    // the end shows that nothing reached the daemon.
    EXPECT_FALSE(engine->log("1;x", XEVEngine::XEV_LOG_LEVEL_0));
    EXPECT_FALSE(engine->sendFile(dataFolder() + "sample.bin"));
    EXPECT_TRUE(log.contains("ERROR XEVEngine was not initialized. Skipping sending log."));
    EXPECT_TRUE(log.contains("ERROR XEVEngine was not initialized. Skipping sending file."));
    EXPECT_EQ(journal().size(), lines.size());
}

// With an empty ini the daemon serves the engine but writes no journal. The test therefore relies
// on return values and on the journal file not existing, which SetUp's unlink makes meaningful.
TEST_F(XEVEngineLive, ProvisionedIniJournalsNothing)
{
    daemon = std::make_unique<XevDaemon>(xevFolder(), "");
    auto engine = makeEngine();
    ASSERT_TRUE(engine->initialize());
    EXPECT_TRUE(engine->log("1;x", XEVEngine::XEV_LOG_LEVEL_1));
    EXPECT_FALSE(engine->sendFile(dataFolder() + "missing.bin"));
    EXPECT_TRUE(engine->deinitialize());
    EXPECT_FALSE(hx::test::fileExists(daemon->journalPath()));
}

// Walks the binding through its states: library not found, library open with one function missing,
// and fully loaded, then loaded again and unloaded twice.
TEST_F(XEVEngineLive, BindingStates)
{
    hx::test::LogCapture log("verdane");
    {
        const std::string missing = dataFolder() + "none/libEngineXEVClient.so";
        XEVEngineAPI api(missing);
        EXPECT_FALSE(api.isLoaded());
        EXPECT_TRUE(log.contains("ERROR Error " + missing + ": cannot open shared object file"));
        EXPECT_TRUE(log.contains(": loading dll " + missing));
    }
    // Running before the partial binding is tried, so a missing CREATE comes from the engine's
    // refusal and not from a missing daemon.
    startDaemon();
    {
        log.clear();
        // This library lacks sendFile. The binding stays loaded and keeps the other pointers, but
        // the engine must refuse to start on it.
        auto api = std::make_unique<XEVEngineAPI>(HX_XEV_CLIENT_5OF6);
        EXPECT_TRUE(log.contains("ERROR Failed to load some function from libEngineXEV"));
        EXPECT_TRUE(api->isLoaded());
        EXPECT_EQ(api->sendFile, nullptr);
        EXPECT_NE(api->addLog, nullptr);
        auto engine = makeEngine(std::move(api));
        EXPECT_FALSE(engine->initialize());
        EXPECT_FALSE(journalHas("CREATE"));
    }
    {
        log.clear();
        XEVEngineAPI api;
        ASSERT_TRUE(api.isLoaded());
        // Remembered to show that the skipped second load leaves the pointers as they were.
        const auto create = api.CreateEngine;
        // False here means that nothing was loaded by this call, not that the binding is unusable.
        EXPECT_FALSE(api.loadLibrary());
        EXPECT_TRUE(log.contains("DEBUG Skip load already loaded XEV library"));
        EXPECT_EQ(api.CreateEngine, create);
        EXPECT_TRUE(api.unloadLibrary());
        EXPECT_FALSE(api.isLoaded());
        EXPECT_EQ(api.CreateEngine, nullptr);
        // Unloading an empty binding counts as success, so repeated calls are harmless.
        EXPECT_TRUE(api.unloadLibrary());
        EXPECT_TRUE(log.contains("DEBUG Skip unloading not loaded XEV library"));
    }
}

} // namespace
