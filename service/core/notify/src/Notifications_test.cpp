/*
 * Checks how notifications number themselves, fill their protobuf messages and reach handlers
 * through Poco's NotificationCenter. The first tests build objects directly and compare their
 * public fields with the message each one carries. The observer tests register an AdvancedObserver
 * for one class, with or without a list of excluded classes, then post and look at what the
 * handler noted. Posting is synchronous, so a recorder can be read as soon as postNotification
 * returns.
 */
#include "Tivor/Notify/AdvancedObserver.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Base/TimeTicks.h"

#include <Poco/AutoPtr.h>
#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace Tivor;
namespace Api = Tivor::ServiceAPI;

// A new Poco counted object starts with one reference, and an AutoPtr built from the raw pointer
// takes that one over without adding another. HandlerGetsAReferenceOfItsOwn relies on this when it
// expects a count of exactly 1.
template <class T, class... Args>
Poco::AutoPtr<T> make(Args&&... args)
{
    return Poco::AutoPtr<T>(new T(std::forward<Args>(args)...));
}

TEST(Notifications, IdsCountPerClassFamily)
{
    // The counters are static and other tests in the process may have moved them, so the checks
    // are relative to the values read here. With a base of 10 the event gets 10, the report 11 and
    // the NtfGUI 12: the NtfAskUser made in between draws from its own counter and leaves no gap.
    const int base = NtfEvent::nextId.value();
    const int askBase = NtfAskUser::nextId.value();
    auto event = make<NtfEvent>("A");
    auto report = make<NtfReport>("B");
    auto ask = make<NtfAskUser>("C");
    auto gui = make<NtfGUI>("D");
    EXPECT_EQ(event->id, base);
    EXPECT_EQ(report->id, base + 1);
    EXPECT_EQ(gui->id, base + 2);
    EXPECT_EQ(ask->id, askBase);
    EXPECT_EQ(event->message.id(), base);
    EXPECT_EQ(ask->message.event().id(), askBase);
}

TEST(Notifications, EventWithoutSample)
{
    // The moment of construction cannot be known exactly, so it is bracketed by two clock reads;
    // equal ticks are accepted at both ends.
    const int64_t before = utcTicksNow();
    auto event = make<NtfEvent>("PROTECTION_AV");
    const int64_t after = utcTicksNow();
    const auto& m = event->message;
    EXPECT_EQ(m.name(), "PROTECTION_AV");
    EXPECT_EQ(m.sampleid(), -1);
    EXPECT_EQ(event->scanId, -1);
    EXPECT_GE(m.date(), before);
    EXPECT_LE(m.date(), after);
    EXPECT_EQ(m.date(), utcTicks(event->time));
    EXPECT_EQ(m.properties_size(), 0);
    EXPECT_TRUE(m.IsInitialized());
    EXPECT_EQ(event->getTypeName(), "Tivor.ServiceAPI.NtfEvent");
    // The type name is that of the protobuf message, which these classes share with NtfEvent, so
    // it cannot tell them apart.
    EXPECT_EQ(make<NtfReport>("x")->getTypeName(), "Tivor.ServiceAPI.NtfEvent");
    EXPECT_EQ(make<NtfGUI>("x")->getTypeName(), "Tivor.ServiceAPI.NtfEvent");

    event->addProperty(0x1E000000, "false");
    // Adding the same key and value again appends a second entry instead of replacing the first.
    // The entry written by setScanId makes three, which puts it at index 2.
    event->addProperty(0x1E000000, "false");
    event->setScanId(17);
    EXPECT_EQ(event->scanId, 17);
    ASSERT_EQ(m.properties_size(), 3);
    EXPECT_EQ(m.properties(2).key(), Api::SCAN_ID);
    EXPECT_EQ(m.properties(2).value(), "17");
}

// Each constructor: what it sets, and that the message is complete (or, where optional
// fields stay unset, which ones).
TEST(Notifications, ConstructorsFillTheirMessages)
{
    struct Case {
        const char* name;
        // A base pointer lets one table hold every class. Each check casts the message down
        // without a runtime test, so the type it names must match the notification built in the
        // same row.
        Poco::AutoPtr<NtfBase> notification;
        std::function<void(const google::protobuf::MessageLite&)> check;
    };
    const Case cases[] = {
        {"shutdown", make<NtfShutdownProcess>("SHUTDOWN_EXPECTED"),
         [](const auto& m) { EXPECT_EQ(static_cast<const Api::NtfShutdownProcess&>(m).info(), "SHUTDOWN_EXPECTED"); }},
        {"connection", make<NtfConnectionEvent>(Api::NETWORK_STATUS_OFFLINE),
         [](const auto& m) { EXPECT_EQ(static_cast<const Api::NtfConnectionEvent&>(m).networkstatus(), 2); }},
        {"module", make<NtfModuleStatusEvent>(false, "down", "Squid", 0x40000000),
         [](const auto& m) {
             const auto& s = static_cast<const Api::NtfModuleStatusEvent&>(m).modulestatus();
             EXPECT_FALSE(s.state());
             EXPECT_EQ(s.errormsg(), "down");
             EXPECT_EQ(s.modulename(), "Squid");
             EXPECT_EQ(s.statuscode(), 0x40000000);
         }},
        {"progress", make<NtfScanProgress>(1, 2, 3, 4),
         [](const auto& m) {
             const auto& p = static_cast<const Api::NtfScanProgress&>(m);
             // Four different values, so that swapped constructor arguments would show.
             EXPECT_EQ(std::make_tuple(p.scanid(), p.progress(), p.total(), p.treats()), std::make_tuple(1, 2, 3, 4));
         }},
        {"update2", make<NtfUpdate>(static_cast<Api::UpdateEventType>(1), true),
         [](const auto& m) {
             const auto& u = static_cast<const Api::NtfUpdate&>(m);
             EXPECT_EQ(u.updatetype(), 1);
             // Presence is checked apart from the value: the one-argument constructor in the next
             // row must leave the result unset, not store false.
             EXPECT_TRUE(u.has_result());
             EXPECT_TRUE(u.result());
         }},
        {"update1", make<NtfUpdate>(static_cast<Api::UpdateEventType>(2)),
         [](const auto& m) { EXPECT_FALSE(static_cast<const Api::NtfUpdate&>(m).has_result()); }},
        {"state", make<NtfScanStateChanged>(9, "Full scan", static_cast<Api::ScanState>(3)),
         [](const auto& m) {
             const auto& s = static_cast<const Api::NtfScanStateChanged&>(m);
             EXPECT_EQ(s.scanid(), 9);
             EXPECT_EQ(s.scanstate(), 3);
             EXPECT_EQ(s.scannameid(), "Full scan");
         }},
        {"complete", make<NtfScanComplete>(5),
         [](const auto& m) { EXPECT_EQ(static_cast<const Api::NtfScanComplete&>(m).scanid(), 5); }},
        {"sts", make<NtfSTSRequestComplete>(7u),
         [](const auto& m) { EXPECT_EQ(static_cast<const Api::NtfSTSRequestComplete&>(m).returncode(), 7u); }},
        {"vpn1", make<NtfVPNStateChanged>(3u),
         [](const auto& m) {
             const auto& v = static_cast<const Api::NtfVPNStateChanged&>(m);
             EXPECT_EQ(v.newrealstate(), 3u);
             EXPECT_FALSE(v.has_newuserstate());
         }},
        {"vpn2", make<NtfVPNStateChanged>(3u, 4u),
         [](const auto& m) { EXPECT_EQ(static_cast<const Api::NtfVPNStateChanged&>(m).newuserstate(), 4u); }},
        {"vpnerror", make<NtfVPNConnectionError>(static_cast<Api::NtfVPNConnectionError_VPNError>(1)),
         [](const auto& m) { EXPECT_EQ(static_cast<const Api::NtfVPNConnectionError&>(m).error(), 1); }},
        {"traffic", make<NtfVPNTrafficStatsUpdated>(static_cast<Api::NtfVPNTrafficStatsUpdated_EventType>(2), 10, 20),
         [](const auto& m) {
             const auto& t = static_cast<const Api::NtfVPNTrafficStatsUpdated&>(m);
             EXPECT_EQ(std::make_tuple(int(t.eventtype()), t.trafficbytes(), t.limitbytes()), std::make_tuple(2, int64_t(10), int64_t(20)));
         }},
        {"countries", make<NtfVPNCountriesListUpdated>(std::vector<std::string>{"ES", "DE"}),
         [](const auto& m) {
             const auto& c = static_cast<const Api::NtfVPNCountriesListUpdated&>(m);
             // ASSERT leaves the lambda here when the size is wrong, because the indexed reads
             // below need two elements.
             ASSERT_EQ(c.country_size(), 2);
             EXPECT_EQ(c.country(0), "ES");
             EXPECT_EQ(c.country(1), "DE");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // IsInitialized holds only when every required field is set, so a field that a row finds
        // unset must be an optional one.
        EXPECT_TRUE(c.notification->getMessage().IsInitialized());
        c.check(c.notification->getMessage());
        EXPECT_TRUE(c.notification->receivers.empty());
    }

    // These classes are built empty and filled by later calls, so they are checked outside the
    // table.
    auto product = make<NtfProductConfigurationChangedEvent>();
    EXPECT_EQ(product->message.configurationname_size(), 0);
    product->addConfigurationName("product.brand.id");
    // A repeated name is kept, not merged: two calls give two entries.
    product->addConfigurationName("product.brand.id");
    EXPECT_EQ(product->message.configurationname_size(), 2);
    auto ui = make<NtfUIChangedEvent>();
    ui->addConfigurationName("a");
    EXPECT_EQ(ui->message.configurationname(0), "a");
    auto loggers = make<NtfLoggerModulesStateChanged>();
    EXPECT_TRUE(loggers->addItem("hx_gui", 2));
    EXPECT_EQ(loggers->message.loggers(0).loggermodule(), "hx_gui");
    EXPECT_EQ(loggers->message.loggers(0).loggerlevel(), 2);
    EXPECT_EQ(loggers->getTypeName(), "Tivor.ServiceAPI.NtfLoggerModulesStateChanged");
}

// Notes what reached it, in order of delivery. The observer passes a raw pointer that comes with a
// reference, so each handler must release it exactly once; without that the notification would
// never be freed.
struct Recorder {
    std::vector<std::string> seen;
    void onEvent(NtfEvent* n)
    {
        seen.push_back(n->name);
        n->release();
    }
    void onBase(NtfBase* n)
    {
        seen.push_back(n->getTypeName());
        n->release();
    }
};

TEST(AdvancedObserver, ExcludedSubclassesAreDroppedOthersDelivered)
{
    Poco::NotificationCenter center;
    Recorder recorder;
    // The center keeps a clone of the observer, so a temporary is enough. The clone still refers
    // to the recorder, which has to stay alive while notifications are posted.
    center.addObserver(AdvancedObserver<Recorder, NtfEvent, NtfReport, NtfGUI>(recorder, &Recorder::onEvent));

    center.postNotification(make<NtfEvent>("plain"));
    center.postNotification(make<NtfReport>("report"));
    center.postNotification(make<NtfGUI>("gui"));
    // Dropped for a different reason than the two before it: it is not an NtfEvent at all, so no
    // exclusion is needed.
    center.postNotification(make<NtfShutdownProcess>("other class"));
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"plain"}));

    Recorder reports;
    // Exclusions belong to one observer. The first one is still registered and goes on refusing
    // reports, while this one takes them.
    center.addObserver(AdvancedObserver<Recorder, NtfEvent, NtfGUI>(reports, &Recorder::onEvent));
    center.postNotification(make<NtfReport>("report 2"));
    EXPECT_EQ(reports.seen, (std::vector<std::string>{"report 2"}));
}

// Posting from two threads: a notification the observer does not take goes past while the
// observer is still busy with one it takes.
TEST(AdvancedObserver, WhatItDoesNotTakeNeverWaitsForWhatItIsHandling)
{
    struct Slow {
        std::promise<void> entered;
        std::shared_future<void> release;
        void onReport(NtfReport* n)
        {
            // A promise can be set only once, so this handler must run for a single report; a
            // second call would throw.
            entered.set_value();
            release.wait();
            n->release();
        }
    };
    std::promise<void> release;
    Slow slow{{}, release.get_future().share()};
    Poco::NotificationCenter center;
    center.addObserver(AdvancedObserver<Slow, NtfReport>(slow, &Slow::onReport));

    std::future<void> entered = slow.entered.get_future();
    std::thread reporting([&] { center.postNotification(make<NtfReport>("being stored")); });
    // Waits for proof that the handler is running, not just that the thread was started; otherwise
    // the posts below could go past before there is anything to wait for.
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::future<void> other = std::async(std::launch::async, [&] {
        center.postNotification(make<NtfGUI>("for the clients"));
        center.postNotification(make<NtfEvent>("plain"));
    });
    // EXPECT and not ASSERT: after a timeout the test must still go on to free the handler, or the
    // destructor of the async future would wait forever.
    EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    release.set_value();
    reporting.join();
    other.wait();
}

TEST(AdvancedObserver, RemoveWithAFreshObserverWhateverItExcludes)
{
    Poco::NotificationCenter center;
    Recorder recorder;
    center.addObserver(AdvancedObserver<Recorder, NtfBase, NtfReport, NtfGUI>(recorder, &Recorder::onBase));
    EXPECT_TRUE(center.hasObservers());
    // The exclusions differ from those registered, yet the observer must be found: target, class
    // and method are the same, and those are what the caller has to repeat.
    center.removeObserver(AdvancedObserver<Recorder, NtfBase>(recorder, &Recorder::onBase));
    EXPECT_FALSE(center.hasObservers());
    center.postNotification(make<NtfEvent>("after removal"));
    EXPECT_TRUE(recorder.seen.empty());
}

TEST(AdvancedObserver, HandlerGetsAReferenceOfItsOwn)
{
    Poco::NotificationCenter center;
    Recorder recorder;
    center.addObserver(AdvancedObserver<Recorder, NtfBase>(recorder, &Recorder::onBase));
    auto event = make<NtfEvent>("counted");
    center.postNotification(event);
    // The handler has released its reference by now, so only the local pointer is left. A higher
    // count would mean a leaked reference.
    EXPECT_EQ(event->referenceCount(), 1);
}

} // namespace
