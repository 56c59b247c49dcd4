#include "Tivor/Notify/AdvancedObserver.h"
#include "Tivor/Notify/NotificationProxy.h"
#include "Tivor/ServiceAPIPost/BackendPost.h"
#include "service_api/service_api.pb.h"

#include "hx/test/LogCapture.h"

#include <Poco/AutoPtr.h>
#include <Poco/NotificationCenter.h>
#include <czmq.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace Tivor;
namespace Api = Tivor::ServiceAPI;

// Stands where the broker's backend would: a ROUTER bound on the in-process endpoint.
class Backend {
public:
    Backend()
    {
        _router = Api::bindBackend();
    }
    ~Backend() { Api::unbindBackend(&_router); }
    bool bound() const { return _router != nullptr; }

    // The frames of the next message, or nothing within the time.
    std::vector<std::string> next(int timeoutMs = 2000)
    {
        std::vector<std::string> frames;
        zsock_set_rcvtimeo(_router, timeoutMs);
        zmsg_t* message = zmsg_recv(_router);
        if (message == nullptr)
            return frames;
        for (zframe_t* frame = zmsg_first(message); frame != nullptr; frame = zmsg_next(message))
            frames.emplace_back(reinterpret_cast<const char*>(zframe_data(frame)), zframe_size(frame));
        zmsg_destroy(&message);
        return frames;
    }

private:
    zsock_t* _router = nullptr;
};

Api::ServiceAPINotification notificationOf(const std::string& payload)
{
    Api::ServiceAPIServerMsg envelope;
    EXPECT_TRUE(envelope.ParseFromString(payload));
    EXPECT_FALSE(envelope.has_response());
    return envelope.notification();
}

template <class T, class... Args>
Poco::AutoPtr<T> make(Args&&... args)
{
    return Poco::AutoPtr<T>(new T(std::forward<Args>(args)...));
}

// Registers the proxy the way the service does, on a centre of the test's own.
struct Registered {
    Poco::NotificationCenter center;
    NotificationProxy proxy{Api::backendAddress()};
    Registered()
    {
        center.addObserver(AdvancedObserver<NotificationProxy, NtfBase, NtfReport, NtfGUI>(proxy, &NotificationProxy::onNotificationGeneral));
        center.addObserver(AdvancedObserver<NotificationProxy, NtfGUI>(proxy, &NotificationProxy::onNotificationGUI));
    }
};

TEST(NotificationProxy, EventReachesTheBackendWithTypeAndSubType)
{
    Backend backend;
    ASSERT_TRUE(backend.bound());
    Registered service;
    auto event = make<NtfEvent>("PROTECTION_AV");
    event->addProperty(0x1E000000, "false");
    service.center.postNotification(event);

    const auto frames = backend.next();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[1], "SERVER_MSG_NTF");
    EXPECT_EQ(frames[2], "Tivor.ServiceAPI.NtfEvent:PROTECTION_AV");
    EXPECT_EQ(frames[3], "");
    const auto notification = notificationOf(frames[4]);
    EXPECT_EQ(notification.type(), "Tivor.ServiceAPI.NtfEvent");
    EXPECT_EQ(notification.subtype(), "PROTECTION_AV");
    EXPECT_FALSE(notification.has_source());
    Api::NtfEvent data;
    ASSERT_TRUE(data.ParseFromString(notification.data()));
    EXPECT_EQ(data.name(), "PROTECTION_AV");
    EXPECT_EQ(data.id(), event->id);
    ASSERT_EQ(data.properties_size(), 1);
    EXPECT_EQ(data.properties(0).value(), "false");
    EXPECT_EQ(event->referenceCount(), 1);
}

TEST(NotificationProxy, RoutingByClassAndReceivers)
{
    Backend backend;
    ASSERT_TRUE(backend.bound());
    Registered service;

    auto addressed = make<NtfShutdownProcess>("SHUTDOWN_EXPECTED");
    addressed->receivers = {"b", "a"};
    service.center.postNotification(addressed);
    auto frames = backend.next();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[2], "Tivor.ServiceAPI.NtfShutdownProcess");
    EXPECT_EQ(frames[3], "a:b");
    EXPECT_EQ(frames[4], "");

    service.center.postNotification(make<NtfAskUser>("ASK"));
    frames = backend.next();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[2], "Tivor.ServiceAPI.NtfAskUser");
    EXPECT_FALSE(notificationOf(frames[4]).has_subtype());

    // A report is never sent; a GUI event once, through its own observer.
    service.center.postNotification(make<NtfReport>("REPORT_ONLY"));
    service.center.postNotification(make<NtfGUI>("GUI_ONLY"));
    frames = backend.next();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[2], "Tivor.ServiceAPI.NtfEvent:GUI_ONLY");
    EXPECT_TRUE(backend.next(300).empty());
}

// A notification whose message misses a required field.
class Incomplete : public NtfMessage<Api::NtfShutdownProcess> {};

TEST(NotificationProxy, UnencodableNotificationIsDroppedAndReleased)
{
    Backend backend;
    ASSERT_TRUE(backend.bound());
    NotificationProxy proxy(Api::backendAddress());
    hx::test::LogCapture log("ntf");

    Poco::AutoPtr<NtfBase> broken(new Incomplete);
    broken->duplicate(); // the reference the observer would hand over
    proxy.onNotificationGeneral(broken.get());
    EXPECT_EQ(broken->referenceCount(), 1);
    EXPECT_TRUE(log.contains("ERROR Cant serialize notification."));

    Poco::AutoPtr<NtfBase> next(make<NtfConnectionEvent>(Api::NETWORK_STATUS_ONLINE));
    next->duplicate();
    proxy.onNotificationGeneral(next.get());
    EXPECT_EQ(next->referenceCount(), 1);
    const auto frames = backend.next();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[2], "Tivor.ServiceAPI.NtfConnectionEvent");
}

TEST(NotificationProxy, WithoutBrokerAPostCostsAtMostTheLinger)
{
    Api::initMessaging();
    NotificationProxy proxy(Api::backendAddress());
    Poco::AutoPtr<NtfBase> event(make<NtfEvent>("NOBODY_LISTENS"));
    event->duplicate();
    const auto start = std::chrono::steady_clock::now();
    proxy.onNotificationGeneral(event.get());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100 + 150));
    EXPECT_EQ(event->referenceCount(), 1);

    // A broker that binds later gets the next notification.
    Backend backend;
    ASSERT_TRUE(backend.bound());
    event->duplicate();
    proxy.onNotificationGeneral(event.get());
    const auto frames = backend.next();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().empty(), false);
}

} // namespace
