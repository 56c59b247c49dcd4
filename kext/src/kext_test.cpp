#include "kext/kext.h"
#include "kext/configuration.h"
#include "kext/logger.h"

#include "FakeProvider.h"
#include "Tivor/Kctl/Records.h"
#include "Tivor/Kctl/ServiceSide.h"
#include "Tivor/Kpi/Locks.h"
#include "Tivor/Kpi/Log.h"
#include "Tivor/Kpi/Memory.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Tivor::Kctl;
using namespace Tivor::Kpi;
using namespace std::chrono_literals;

TEST(KextIds, WrapAfter24Bits)
{
    kext_set_last_id(0xFFFFFE);
    EXPECT_EQ(generate_id(), 0xFFFFFFu);
    EXPECT_EQ(generate_id(), 0u);
    EXPECT_EQ(generate_id(), 1u);
}

// The listeners over the fake provider, with the service's side on a real control socket.
class Listeners : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tivor::Kpi::setLogHook([this](const std::string& line) {
            if (line.find("option(32) value(65534)") != std::string::npos)
                trustedUidSet = true;
        });
        hx::test::makeFolders(run);
        setProvider(&provider);
        avpm_comm_set_run_folder(run);
        ASSERT_EQ(tivor_start(), 0);
        ASSERT_TRUE(client.connect(run));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (avpm_comm_is_active() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(client.send(Tag::Configuration, encodeConfigurationU32(1, 1, 1)));
        // The cases below must see the trusted uid: wait until the daemon side has it.
        logger_set_level(4);
        ASSERT_TRUE(client.send(Tag::Configuration, encodeConfigurationU32(1, 32, 65534)));
        while (!trustedUidSet && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        logger_set_level(0);
        ASSERT_TRUE(trustedUidSet);
    }
    void TearDown() override
    {
        client.close();
        tivor_stop();
        setProvider(nullptr);
        Tivor::Kpi::setLogHook(nullptr);
    }
    // Sends a setting and waits until the daemon side holds it.
    bool configured(uint32_t profile, uint32_t option, uint32_t value)
    {
        if (!client.send(Tag::Configuration, encodeConfigurationU32(profile, option, value)))
            return false;
        auto* handler = avpm_cfg_subscribe(profile, 0);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        uint32_t held = value + 1;
        while (held != value && std::chrono::steady_clock::now() < deadline) {
            avpm_cfg_value_u32(handler, option, &held, 1);
            std::this_thread::sleep_for(1ms);
        }
        return held == value;
    }
    // Runs the vnode listener on its own thread, as the caller's thread would be.
    std::future<int> open(Testing::FakeVnode& vnode, Testing::FakeContext& context, uint32_t action)
    {
        return std::async(std::launch::async, [&, action] { return provider.vnode(context, action, vnode); });
    }
    // An open that must be asked about, answered with action and value: the listener's result.
    int answered(Testing::FakeVnode& vnode, Testing::FakeContext& context, uint32_t action, uint32_t value,
                 uint32_t operation = VnodeReadData)
    {
        auto held = open(vnode, context, operation);
        std::string packet;
        EXPECT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet) << "not asked";
        const auto record = decodeEvent(packet);
        EXPECT_TRUE(record);
        if (record) {
            EXPECT_TRUE(client.send(Tag::Answer, encodeAnswer({record->id, action, value})));
        }
        return held.get();
    }

    hx::test::TempDir dir;
    const std::string run = dir / "run";
    std::atomic<bool> trustedUidSet{false};
    Testing::FakeProvider provider;
    ControlClient client;
};

TEST_F(Listeners, EdgeCasesAskNothing)
{
    struct Case {
        const char* name;
        uint32_t action;
        void (*change)(Testing::FakeVnode&, Testing::FakeContext&);
    } cases[] = {
        {"not a regular file", VnodeReadData, [](Testing::FakeVnode& v, Testing::FakeContext&) { v.regular = false; }},
        {"advisory access check", VnodeReadData | VnodeAccess, [](Testing::FakeVnode&, Testing::FakeContext&) {}},
        {"read with an attribute change", VnodeReadData | VnodeWriteAttributes,
         [](Testing::FakeVnode&, Testing::FakeContext&) {}},
        {"empty file", VnodeReadData, [](Testing::FakeVnode& v, Testing::FakeContext&) { v.attrs.size = 0; }},
        {"path cannot be got", VnodeReadData, [](Testing::FakeVnode& v, Testing::FakeContext&) { v.pathError = 5; }},
        {"path longer than the buffer", VnodeReadData,
         [](Testing::FakeVnode& v, Testing::FakeContext&) { v.fullPath = "/" + std::string(5000, 'p'); }},
        {"trusted uid", VnodeReadData, [](Testing::FakeVnode&, Testing::FakeContext& c) { c.userId = 65534; }},
        {"neither read, write nor execute", 0x1000, [](Testing::FakeVnode&, Testing::FakeContext&) {}},
    };
    for (const auto& c : cases) {
        Testing::FakeVnode vnode;
        Testing::FakeContext context;
        c.change(vnode, context);
        EXPECT_EQ(open(vnode, context, c.action).get(), ResultDefer) << c.name;
    }
    // A path of 2000 bytes is held: only the 1024 of the original would have let it pass.
    Testing::FakeVnode vnode;
    vnode.fullPath = "/" + std::string(2000, 'q');
    Testing::FakeContext context;
    auto held = open(vnode, context, VnodeReadData);
    std::string packet;
    ASSERT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet);
    const auto record = decodeEvent(packet);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, vnode.fullPath) << "a record came for one of the cases above";
    ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({record->id, 1, 0})));
    EXPECT_EQ(held.get(), ResultDeny);
}

// The request carries the descriptor of the held open, so the service can tell which file its
// verdict is for whatever the path names by then.
TEST_F(Listeners, TheOpenedFileTravelsWithTheRequest)
{
    hx::test::writeFile(dir / "opened", "opened");
    const int file = ::open((dir / "opened").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    Testing::FakeVnode vnode;
    vnode.fd = file;
    Testing::FakeContext context;
    auto held = open(vnode, context, VnodeReadData);
    std::string packet;
    int passed = -1;
    ASSERT_EQ(client.receive(packet, 5000, passed), ControlClient::Received::Packet);
    ASSERT_GE(passed, 0);
    struct stat sent {};
    struct stat got {};
    ASSERT_EQ(::fstat(file, &sent), 0);
    ASSERT_EQ(::fstat(passed, &got), 0);
    EXPECT_EQ(got.st_ino, sent.st_ino);
    ::close(passed);
    ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({decodeEvent(packet)->id, 1, 0})));
    EXPECT_EQ(held.get(), ResultDeny);

    // A path too long to name goes by the descriptor alone, with an empty path.
    vnode.fullPath = "/" + std::string(5000, 'p');
    vnode.attrs.fileId = 43;
    auto deep = open(vnode, context, VnodeReadData);
    ASSERT_EQ(client.receive(packet, 5000, passed), ControlClient::Received::Packet);
    ASSERT_GE(passed, 0);
    ASSERT_EQ(::fstat(passed, &got), 0);
    EXPECT_EQ(got.st_ino, sent.st_ino);
    ::close(passed);
    const auto record = decodeEvent(packet);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, "");
    ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({record->id, 1, 0})));
    EXPECT_EQ(deep.get(), ResultDeny);
    ::close(file);
}

TEST_F(Listeners, ExecLooksUpOnlyExecVerdictsOpenTakesBoth)
{
    ASSERT_TRUE(client.send(Tag::Configuration, encodeConfigurationU32(2, 1, 1)));
    Testing::FakeVnode vnode;
    Testing::FakeContext context;
    auto opened = open(vnode, context, VnodeReadData);
    std::string packet;
    ASSERT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet);
    ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({decodeEvent(packet)->id, 1, 60000})));
    EXPECT_EQ(opened.get(), ResultDeny);

    auto executed = open(vnode, context, VnodeExecute);
    ASSERT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet) << "an exec took an open's verdict";
    EXPECT_EQ(decodeEvent(packet)->type, 2u);
    ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({decodeEvent(packet)->id, 1, 60000})));
    EXPECT_EQ(executed.get(), ResultDeny);
    EXPECT_EQ(open(vnode, context, VnodeReadData).get(), ResultDeny) << "the exec verdict serves the open";
    EXPECT_EQ(kext_counter(0, 1), 1u);
    EXPECT_EQ(kext_counter(0, 2), 1u);
}

TEST_F(Listeners, EachFailingStartStepUndoesTheStepsBeforeIt)
{
    client.close();
    tivor_stop();
    // One step refused: a tag, or the nth lock of a kind made from a group.
    struct Case {
        std::string tag;
        std::string lockGroup;
        LockKind kind;
        int nth;
        bool failVnode;
        bool failFileop;
        std::vector<std::string> expected;
    };
    const std::string config = "halvex: kext_start: failed to initialize config module";
    const std::string comm = "halvex: kext_start: failed to initialize communication layer";
    const std::string cache = "halvex: kext_start: failed to initialize kernel cache module";
    const Case cases[] = {
        {"", "com.halvex.config.group.lock", LockKind::Group, 1, false, false,
         {"halvex: CONFIG: Failed to allocate memory for config lock attr", config}},
        {"", "com.halvex.config.group.lock", LockKind::RwLock, 1, false, false,
         {"halvex: CONFIG: Failed to allocate memory for config rwlock", config}},
        {"com.halvex.config.tag", "", LockKind::Group, 0, false, false,
         {"halvex: CONFIG: Failed to allocate memory for config memory tag", config}},
        {"", "com.halvex.communication.group.lock", LockKind::Group, 1, false, false,
         {"halvex: COMMUNICATION: failed to create group mutex", comm}},
        {"", "com.halvex.communication.group.lock", LockKind::Mutex, 1, false, false,
         {"halvex: COMMUNICATION: failed to create queue mutex", comm}},
        {"", "com.halvex.communication.group.lock", LockKind::Mutex, 2, false, false,
         {"halvex: COMMUNICATION: failed to create communication mutex", comm}},
        {"com.halvex.communication.tag", "", LockKind::Group, 0, false, false,
         {"halvex: COMMUNICATION: failed to create memory tag", comm}},
        {"com.halvex.cache.tag", "", LockKind::Group, 0, false, false,
         {"halvex: CACHE: cache_initialize: OSMalloc_tagalloc error", cache}},
        {"", "com.halvex.cache.group.lock", LockKind::Group, 1, false, false,
         {"halvex: CACHE: cache_initialize: lck_grp_alloc_init error", cache}},
        {"", "com.halvex.cache.group.lock", LockKind::Spin, 1, false, false,
         {"halvex: CACHE: cache_initialize: lck_spin_alloc_init error", cache}},
        {"com.halvex.kext.tag", "", LockKind::Group, 0, false, false, {"halvex: kext_start: failed to create malloc tag"}},
        {"", "", LockKind::Group, 0, true, false, {"halvex: kext_start: failed to subscribe on KAUTH_SCOPE_VNODE"}},
        {"", "", LockKind::Group, 0, false, true, {"halvex: kext_start: failed to subscribe on KAUTH_SCOPE_FILEOP"}},
    };
    std::mutex linesMutex;
    std::vector<std::string> lines;
    Tivor::Kpi::setLogHook([&](const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    });
    logger_set_level(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.front());
        {
            std::lock_guard lock(linesMutex);
            lines.clear();
        }
        Tivor::Kpi::setAllocationHook(
            [tag = c.tag](const std::string& name, std::size_t size) { return size != 0 || name != tag; });
        auto seen = std::make_shared<int>(0);
        Tivor::Kpi::setLockHook([c, seen](const std::string& group, LockKind kind) {
            return group != c.lockGroup || kind != c.kind || ++*seen != c.nth;
        });
        provider.failVnode = c.failVnode;
        provider.failFileop = c.failFileop;
        EXPECT_EQ(tivor_start(), 5);
        Tivor::Kpi::setAllocationHook(nullptr);
        Tivor::Kpi::setLockHook(nullptr);
        provider.failVnode = provider.failFileop = false;
        {
            std::lock_guard lock(linesMutex);
            auto from = lines.begin();
            for (const std::string& line : c.expected) {
                from = std::find(from, lines.end(), line);
                EXPECT_NE(from, lines.end()) << line << " missing or out of order in " << ::testing::PrintToString(lines);
            }
            for (const std::string& line : lines)
                EXPECT_EQ(line.find("freed with"), std::string::npos) << "a module leaked: " << line;
        }
        EXPECT_FALSE(hx::test::fileExists(run + "/halvex.kctl")) << "the control outlived the failed start";
        // Nothing of the failed start stands in the way of the next one.
        ASSERT_EQ(tivor_start(), 0);
        tivor_stop();
    }
    logger_set_level(0);
    Tivor::Kpi::setLogHook([](const std::string&) {});
    ASSERT_EQ(tivor_start(), 0);
    ASSERT_TRUE(client.connect(run));
}

// The modification-time race: a cached-clean file is rewritten and its modification time put
// back. Its change time moved, so the next open is asked about again, not answered from cache.
TEST_F(Listeners, ARewriteWithTheModificationTimeSetBackIsAskedAgain)
{
    Testing::FakeVnode vnode;
    vnode.attrs.hasChangeTime = true;
    vnode.attrs.changeTime = {300, 1};
    Testing::FakeContext context;
    auto first = open(vnode, context, VnodeReadData);
    std::string packet;
    ASSERT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet);
    ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({decodeEvent(packet)->id, 0, 60000})));
    EXPECT_EQ(first.get(), ResultDefer);
    EXPECT_EQ(open(vnode, context, VnodeReadData).get(), ResultDefer);
    EXPECT_EQ(kext_counter(0, 1), 1u) << "the unchanged file was not answered from the cache";

    vnode.attrs.changeTime = {301, 0};
    auto rewritten = open(vnode, context, VnodeReadData);
    ASSERT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet) << "the rewrite was answered from cache";
    ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({decodeEvent(packet)->id, 1, 0})));
    EXPECT_EQ(rewritten.get(), ResultDeny);
}

// An open the service leaves unanswered goes by the default verdict, allow here. That verdict is
// never kept: the next open of the same unchanged file is asked again. And the service is told
// afterwards, by a record with the request's id and path marked as let through unanswered.
TEST_F(Listeners, AnOpenLetThroughOnItsTimeOutIsReportedAndNotKept)
{
    ASSERT_TRUE(configured(1, CFG_TIMEOUT, 200));
    Testing::FakeVnode vnode;
    Testing::FakeContext context;
    auto first = open(vnode, context, VnodeReadData);
    std::string packet;
    ASSERT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet);
    const auto request = decodeEvent(packet);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->flags & 4u, 0u);
    EXPECT_EQ(first.get(), ResultDefer);
    EXPECT_EQ(vnode.keptOut, 0) << "an allow nobody gave kept the file out";
    EXPECT_TRUE(vnode.answeredNow.empty()) << "let go early without the service's answer";
    ASSERT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet) << "the time-out was not reported";
    const auto report = decodeEvent(packet);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->id, request->id);
    EXPECT_EQ(report->type, 1u);
    EXPECT_EQ(report->flags & 4u, 4u);
    EXPECT_EQ(report->path, vnode.fullPath);

    auto second = open(vnode, context, VnodeReadData);
    ASSERT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet) << "the time-out's allow was kept";
    ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({decodeEvent(packet)->id, 1, 0})));
    EXPECT_EQ(second.get(), ResultDeny);
}

// An open is let go by the thread that takes the service's answer, with the result the listener
// returns; an execution is not, since its process is read further before it goes on.
TEST_F(Listeners, AnAnsweredOpenIsLetGoAtTheAnswerAnExecutionIsNot)
{
    struct Case {
        const char* name;
        uint32_t operation;
        uint32_t action;
        int result;
        bool early;
    } cases[] = {
        {"open allowed", VnodeReadData, 0, ResultDefer, true},
        {"open refused", VnodeReadData, 1, ResultDeny, true},
        {"execution allowed", VnodeExecute, 0, ResultDefer, false},
        {"execution refused", VnodeExecute, 1, ResultDeny, false},
    };
    ASSERT_TRUE(configured(2, CFG_ENABLED, 1));
    uint64_t file = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::FakeVnode vnode;
        vnode.attrs.fileId = ++file;
        Testing::FakeContext context;
        EXPECT_EQ(answered(vnode, context, c.action, 0, c.operation), c.result);
        EXPECT_EQ(vnode.answeredNow, c.early ? std::vector<int> {c.result} : std::vector<int> {});
    }
}

// The same file opened again the moment the first open goes on finds the service's allow: the
// verdict is kept before that open is let go, not when the asking thread wakes later.
TEST_F(Listeners, AnAllowIsKeptBeforeTheOpenItAnswersGoesOn)
{
    Testing::FakeVnode vnode;
    vnode.attrs.fileId = 310;
    Testing::FakeVnode sameFile;
    sameFile.attrs = vnode.attrs;
    Testing::FakeContext other;
    int atRelease = -1;
    vnode.onAnswerNow = [&](int) { atRelease = provider.vnode(other, VnodeReadData | VnodeKnownOnly, sameFile); };
    Testing::FakeContext context;
    EXPECT_EQ(answered(vnode, context, 0, 60000), ResultDefer);
    EXPECT_EQ(atRelease, ResultDefer) << "the file opened again as the first open went on would be asked about again";
}

// Only an allow the service gave and let be cached keeps the file out of the road.
TEST_F(Listeners, OnlyAKeptAllowKeepsTheFileOut)
{
    struct Case {
        uint32_t action;
        uint32_t value;
        int keptOut;
    } cases[] = {{0, 60000, 1}, {0, 0, 0}, {1, 60000, 0}};
    uint64_t file = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " value " << c.value);
        Testing::FakeVnode vnode;
        vnode.attrs.fileId = ++file;
        Testing::FakeContext context;
        answered(vnode, context, c.action, c.value);
        EXPECT_EQ(vnode.keptOut, c.keptOut);
    }
}

// Bytes written through a descriptor held open, or a mapping, move no stamp: an allow is not
// kept while anybody may write the file, nor taken from the cache then, nor kept when a writer
// closed the file while it was asked about. A refusal stands.
TEST_F(Listeners, NoAllowIsKeptOrTakenFromTheCacheWhileTheFileMayBeWritten)
{
    struct Case {
        const char* what;
        // Between the request and its answer.
        std::function<void(Testing::FakeVnode&)> meanwhile;
        int keptOut;
    };
    const Case cases[] = {
        {"nobody writes it", [](Testing::FakeVnode&) {}, 1},
        {"open for writing when answered", [](Testing::FakeVnode& v) { v.written = true; }, 0},
        {"closed after writing while asked",
         [this](Testing::FakeVnode& v) {
             Testing::FakeContext writer;
             provider.fileop(writer, FileopClose, &v, nullptr, v.fullPath.c_str(), FileopCloseModified);
             // The close is told to the service too.
             std::string told;
             ASSERT_EQ(client.receive(told, 5000), ControlClient::Received::Packet);
             EXPECT_EQ(decodeEvent(told)->type, 3u);
         },
         0},
    };
    uint64_t file = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Testing::FakeVnode vnode;
        vnode.attrs.fileId = ++file;
        Testing::FakeContext context;
        const uint32_t asked = kext_counter(0, 1);
        auto held = open(vnode, context, VnodeReadData);
        std::string packet;
        ASSERT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet);
        c.meanwhile(vnode);
        ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({decodeEvent(packet)->id, 0, 60000})));
        EXPECT_EQ(held.get(), ResultDefer);
        EXPECT_EQ(vnode.keptOut, c.keptOut);
        vnode.written = false;
        // Kept: the next open is answered from the cache; else it is asked about again.
        auto next = open(vnode, context, VnodeReadData);
        if (c.keptOut == 0) {
            ASSERT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet) << "answered from the cache";
            ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({decodeEvent(packet)->id, 0, 0})));
        }
        EXPECT_EQ(next.get(), ResultDefer);
        EXPECT_EQ(kext_counter(0, 1) - asked, c.keptOut == 1 ? 1u : 2u);
    }

    // Cached, then opened for writing: the allow is not taken from the cache; a refusal is.
    for (const uint32_t action : {0u, 1u}) {
        SCOPED_TRACE(action == 0 ? "a cached allow" : "a cached refusal");
        Testing::FakeVnode vnode;
        vnode.attrs.fileId = ++file;
        Testing::FakeContext context;
        answered(vnode, context, action, 60000);
        vnode.written = true;
        const uint32_t asked = kext_counter(0, 1);
        auto next = open(vnode, context, VnodeReadData);
        std::string packet;
        if (action == 0) {
            ASSERT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet) << "answered from the cache";
            ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({decodeEvent(packet)->id, 0, 60000})));
        }
        EXPECT_EQ(next.get(), action == 0 ? ResultDefer : ResultDeny);
        EXPECT_EQ(kext_counter(0, 1) - asked, action == 0 ? 1u : 0u);
    }
}

// The service's word that verdicts could have changed reaches the provider, and no verdict
// cached before it answers an open after it; so does a change of the trusted paths.
TEST_F(Listeners, ForgottenVerdictsAreAskedForAgain)
{
    struct Case {
        const char* name;
        std::string record;
    } cases[] = {
        {"the service's word", encodeConfigurationU32(0, 16384, 1)},
        {"trusted prefixes", encodeConfiguration(1, 64, std::string("/nowhere\0", 9))},
    };
    int forgotten = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::FakeVnode vnode;
        Testing::FakeContext context;
        EXPECT_EQ(answered(vnode, context, 0, 60000), ResultDefer);
        EXPECT_EQ(open(vnode, context, VnodeReadData).get(), ResultDefer) << "not answered from the cache";

        ASSERT_TRUE(client.send(Tag::Configuration, c.record));
        ++forgotten;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (provider.forgotten < forgotten && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(provider.forgotten, forgotten);
        EXPECT_EQ(answered(vnode, context, 1, 0), ResultDeny) << "the cached verdict outlived it";
    }
}

// A cached allow is answered before the opener is looked at; a cached refusal still yields to a
// trusted opener (the product's own processes read what they refused).
TEST_F(Listeners, ACachedAllowIsAnsweredWithoutTheOpenerACachedRefusalYieldsToTrust)
{
    for (const uint32_t action : {0u, 1u}) {
        SCOPED_TRACE(action);
        Testing::FakeVnode vnode;
        vnode.attrs.fileId = 900 + action;
        Testing::FakeContext context;
        const int verdict = answered(vnode, context, action, 60000);
        Testing::FakeContext again;
        EXPECT_EQ(open(vnode, again, VnodeReadData).get(), verdict);
        EXPECT_EQ(again.uidReads, action == 0 ? 0 : 1);
        Testing::FakeContext trusted;
        trusted.userId = 65534;
        EXPECT_EQ(open(vnode, trusted, VnodeReadData).get(), ResultDefer);
    }
}

// Asked only for what is known, the listener gives a cached allow and nothing else: no request
// goes out, the opener is not read, and a cached refusal waits for the full ask (trust).
TEST_F(Listeners, AskedForWhatIsKnownOnlyACachedAllowIsGivenAndNobodyIsAsked)
{
    const struct {
        const char* name;
        int cachedAction; // -1: nothing cached
        int expected;
    } cases[] = {
        {"never asked about", -1, ResultAskLater},
        {"cached allow", 0, ResultDefer},
        {"cached refusal", 1, ResultAskLater},
    };
    uint64_t fileId = 950;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::FakeVnode vnode;
        vnode.attrs.fileId = ++fileId;
        vnode.fullPath = "/known/" + std::to_string(fileId);
        if (c.cachedAction >= 0) {
            Testing::FakeContext first;
            answered(vnode, first, static_cast<uint32_t>(c.cachedAction), 60000);
        }
        Testing::FakeContext context;
        EXPECT_EQ(open(vnode, context, VnodeReadData | VnodeKnownOnly).get(), c.expected);
        EXPECT_EQ(context.uidReads, 0);
        // The next record is a later open's: the known-only ask sent none.
        Testing::FakeVnode later;
        later.attrs.fileId = 990;
        later.fullPath = "/known/later";
        auto held = open(later, context, VnodeReadData);
        std::string packet;
        ASSERT_EQ(client.receive(packet, 5000), ControlClient::Received::Packet);
        const auto record = decodeEvent(packet);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->path, later.fullPath);
        ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({record->id, 0, 0})));
        EXPECT_EQ(held.get(), ResultDefer);
    }
}

} // namespace
