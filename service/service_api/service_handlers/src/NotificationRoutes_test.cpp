// The "Notification" routes: filters and user events between three clients.
#include "HandlersFixture.h"

#include <Tivor/Notify/Notifications.h>

#include <gtest/gtest.h>

namespace Tivor::ServiceAPI::Testing {
namespace {

// Adds two more clients to the one from the base fixture, whose identity is "client-a". Each test
// starts with fresh connections, so filters set in one test do not carry over to the next.
class NotificationTest : public HandlersTest {
protected:
    void SetUp() override
    {
        HandlersTest::SetUp();
        b = connect("client-b");
        c = connect("client-c");
    }

    void TearDown() override
    {
        // The extra clients are dropped before the base fixture is torn down, the reverse of the
        // order in SetUp().
        b.reset();
        c.reset();
        HandlersTest::TearDown();
    }

    // Sends the filter change as the given client and expects a reply with neither error nor
    // result. That reply does not prove the filter is already in force, which is why tests follow
    // up with waitForMarker().
    void setFilter(hx::test::ApiTestClient& who, MsgFilterList::FilterAction action,
                   const std::vector<std::pair<std::string, std::string>>& filters)
    {
        MsgFilterList args;
        args.set_action(action);
        for (const auto& [type, subType] : filters) {
            MsgFilterList::Filter* filter = args.add_filters();
            filter->set_type(type);
            // Leaving the field unset makes the handler build a filter from the type alone;
            // setting an empty sub-type would produce "ALL:" instead of "ALL".
            if (!subType.empty()) {
                filter->set_subtype(subType);
            }
        }
        const ServiceAPIResponse response = ask("Notification", "setNtfFilter", encode(args), &who);
        EXPECT_FALSE(response.has_error());
        EXPECT_FALSE(response.has_result());
    }

    // Posts an event of the given type and sub-type to every client, as the service's own
    // notifications are posted.
    static void broadcast(const std::string& type, const std::string& subType)
    {
        auto* msg = new ServiceAPIServerMsg();
        ServiceAPINotification* notification = msg->mutable_notification();
        // Notifications carry the full type name while filters use the short one, so a filter on
        // "NtfEvent" has to match "Tivor.ServiceAPI.NtfEvent".
        notification->set_type("Tivor.ServiceAPI." + type);
        notification->set_data("marker");
        if (!subType.empty()) {
            notification->set_subtype(subType);
        }
        log4cplus::Logger logger = log4cplus::Logger::getInstance("test");
        EXPECT_EQ(postToBackend(ServerMsg("", msg), logger), ERR_SUCCESS);
    }

    // Repeats a marker until the client receives it, so a filter change is known to be in force.
    bool waitForMarker(hx::test::ApiTestClient& who, const std::string& type, const std::string& subType)
    {
        // At most 100 rounds of 50 ms bound the wait to roughly five seconds. A marker posted
        // before the filter took effect is lost, so each round posts a new one.
        for (int attempt = 0; attempt < 100; ++attempt) {
            broadcast(type, subType);
            if (const std::optional<ServiceAPIServerMsg> got = receiveNotification(who, 50ms)) {
                // Markers from earlier rounds may still be queued and would otherwise be taken for
                // the test's own messages.
                drain(who);
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<hx::test::ApiTestClient> b;
    std::unique_ptr<hx::test::ApiTestClient> c;
};

// Builds an event with fixed contents so that only type and destination vary. With nullopt the
// destination stays unset, which makes receivers() choose by event type.
MsgArgsNtfUserEvent userEvent(NtfUserEvent::Type type, std::optional<std::string> destination)
{
    MsgArgsNtfUserEvent args;
    NtfUserEvent* event = args.mutable_event();
    event->set_id(5);
    event->set_date(0);
    event->set_type(type);
    NtfUserEvent::Property* property = event->add_properties();
    property->set_key("TITLE");
    property->set_value("hi");
    if (destination) {
        args.set_destination(*destination);
    }
    return args;
}

TEST_F(NotificationTest, UserEventsReachTheirReceivers)
{
    // The first client subscribes to everything and b to user events alone. The third sets no
    // filter and has to stay silent even when it is addressed by name, as in "client-b:client-c".
    setFilter(*client, MsgFilterList::FILTER_ACTION_SET, {{"ALL", ""}});
    setFilter(*b, MsgFilterList::FILTER_ACTION_SET, {{"NtfUserEvent", ""}});
    ASSERT_TRUE(waitForMarker(*client, "NtfEvent", "MARKER"));
    ASSERT_TRUE(waitForMarker(*b, "NtfUserEvent", ""));
    // The markers broadcast for b also match the first client's ALL filter, so it is drained again
    // before the cases start.
    drain(*client);

    // The three flags tell which clients should receive the event, in the order client-a,
    // client-b, client-c.
    struct Case {
        NtfUserEvent::Type type;
        std::optional<std::string> destination;
        bool a, b, c;
    };
    // Traced through receivers(): INFO without a destination goes to "!client-a", so b gets it and
    // the poster does not. REPLY without one goes back to "client-a", while REPLY to "client-b"
    // follows the explicit destination.
    const Case cases[] = {
        {NtfUserEvent::CLIENT_EVENT_TYPE_INFO, std::nullopt, false, true, false},
        {NtfUserEvent::CLIENT_EVENT_TYPE_ASK, std::nullopt, false, true, false},
        {NtfUserEvent::CLIENT_EVENT_TYPE_REPLY, std::nullopt, true, false, false},
        {NtfUserEvent::CLIENT_EVENT_TYPE_INFO, std::string(), true, true, false},
        {NtfUserEvent::CLIENT_EVENT_TYPE_REPLY, std::string("client-b"), false, true, false},
        {NtfUserEvent::CLIENT_EVENT_TYPE_ASK, std::string("client-b:client-c"), false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.type) + " to " + k.destination.value_or("(none)"));
        const MsgArgsNtfUserEvent args = userEvent(k.type, k.destination);
        const ServiceAPIResponse response = ask("Notification", "postUserEvent", encode(args));
        EXPECT_FALSE(response.has_error());
        EXPECT_FALSE(response.has_result());
        const std::pair<hx::test::ApiTestClient*, bool> receivers[] = {{client.get(), k.a}, {b.get(), k.b},
                                                                        {c.get(), k.c}};
        for (const auto& [who, expected] : receivers) {
            // An expected notification may take up to 3 s to arrive, while an unexpected one costs
            // a fixed 300 ms of waiting for silence.
            const std::optional<ServiceAPIServerMsg> got = receiveNotification(*who, expected ? 3s : 300ms);
            // The test stops at the first mismatch, because a late or stray message would be read
            // as the answer to a later case.
            ASSERT_EQ(got.has_value(), expected) << who->identity();
            if (got) {
                EXPECT_EQ(got->notification().type(), "Tivor.ServiceAPI.NtfUserEvent");
                EXPECT_EQ(got->notification().source(), "client-a");
                EXPECT_FALSE(got->notification().has_subtype());
                // The payload is the inner event only; the destination is used for routing and is
                // not passed on.
                EXPECT_EQ(got->notification().data(), encode(args.event()));
            }
        }
    }
}

TEST_F(NotificationTest, FiltersAreTheRequestersOwn)
{
    // The capture has to exist before the request is sent, or the handler's log line would be
    // missed.
    hx::test::LogCapture api("HX_API");
    setFilter(*client, MsgFilterList::FILTER_ACTION_SET, {{"NtfEvent", "UPDATE"}, {"NtfLoggerModulesStateChanged", ""}});
    EXPECT_TRUE(api.contains("INFO Notification setNtfFilter processing from client-a"));
    ASSERT_TRUE(waitForMarker(*client, "NtfEvent", "UPDATE"));
    // QUARANTINE is posted ahead of UPDATE, so receiving UPDATE first shows that the other
    // sub-type was filtered out and not just slow.
    broadcast("NtfEvent", "QUARANTINE");
    broadcast("NtfEvent", "UPDATE");
    std::optional<ServiceAPIServerMsg> got = receiveNotification(*client, 3s);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->notification().subtype(), "UPDATE");
    // Only the requester's filter changed.
    EXPECT_FALSE(receiveNotification(*b, 200ms).has_value());

    // Removing a filter the client does not have changes nothing.
    setFilter(*client, MsgFilterList::FILTER_ACTION_REMOVE, {{"NtfScanProgress", ""}});
    // A marker that still arrives shows the UPDATE filter survived the removal of an unrelated
    // one.
    ASSERT_TRUE(waitForMarker(*client, "NtfEvent", "UPDATE"));

    setFilter(*client, MsgFilterList::FILTER_ACTION_CLEAR, {});
    // Once cleared no marker comes through; a second client with ALL shows the markers flow.
    setFilter(*b, MsgFilterList::FILTER_ACTION_SET, {{"ALL", ""}});
    ASSERT_TRUE(waitForMarker(*b, "NtfEvent", "UPDATE"));
    broadcast("NtfEvent", "UPDATE");
    EXPECT_TRUE(receiveNotification(*b, 3s).has_value());
    // Markers may have reached this client before the clear took effect, so its queue is emptied
    // before the final broadcast.
    drain(*client);
    broadcast("NtfEvent", "UPDATE");
    EXPECT_TRUE(receiveNotification(*b, 3s).has_value());
    // This silence means something only because b has just received the same broadcast.
    EXPECT_FALSE(receiveNotification(*client, 300ms).has_value());
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
