/*
 * Drives the connection accounts through the orders in which acceptances, messages and
 * disconnections can arrive, and checks who is evicted and whose state expires. Time is a fixed
 * start plus offsets passed into each call, so an hour takes no waiting and limits can be tested
 * to the millisecond. The tests ignore the result of accepted where no eviction matters. The
 * socket ids are mostly the descriptor plus 100, which makes a mixed-up pair visible.
 */
#include "FrontendConnections.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Tivor::ServiceAPI {
namespace {

using namespace std::chrono_literals;
using Clock = FrontendConnections::Clock;
using Names = std::vector<std::string>;

constexpr auto Window = 6s;
constexpr auto Grace = 10s;

class FrontendConnectionsTest : public ::testing::Test {
protected:
    // The cap is 2, so the third unproven connection is the first that can cause an eviction.
    FrontendConnections connections{{2, Window, Grace}};
    const Clock::time_point t0 = Clock::now();
};

// The connection to end, as "fd/socket id", or "" for none.
std::string evicted(const std::optional<FrontendConnections::Eviction>& eviction)
{
    return eviction ? std::to_string(eviction->fd) + "/" + std::to_string(eviction->socketId) : "";
}

TEST_F(FrontendConnectionsTest, OverTheCapTheOldestUnprovenConnectionGoes)
{
    EXPECT_EQ(evicted(connections.accepted(10, 110, t0)), "");
    EXPECT_EQ(evicted(connections.accepted(11, 111, t0 + 1ms)), "");
    // Three are unproven, one over the cap, and 10 is the oldest.
    EXPECT_EQ(evicted(connections.accepted(12, 112, t0 + 2ms)), "10/110");
    // The connection on its way out counts no more.
    EXPECT_EQ(connections.unproven(t0 + 2ms), 2u);
    // Here 11, 12 and 13 count, as 10 is already on its way out; the oldest of the three goes.
    EXPECT_EQ(evicted(connections.accepted(13, 113, t0 + 3ms)), "11/111");

    // A message proves its connection authenticated: it never goes.
    connections.spoke("client", 12, t0 + 4ms);
    // With 12 proven only 13 and 14 count, which is within the cap. The next acceptance makes it
    // three again, with 13 the oldest.
    EXPECT_EQ(evicted(connections.accepted(14, 114, t0 + 5ms)), "");
    EXPECT_EQ(evicted(connections.accepted(15, 115, t0 + 6ms)), "13/113");

    // A gone connection and one older than the handshake window count no more; a connection
    // whose socket could not be named is counted but never chosen.
    connections.disconnected(14, t0 + 7ms);
    EXPECT_EQ(evicted(connections.accepted(16, 0, t0 + 8ms)), "");
    EXPECT_EQ(evicted(connections.accepted(17, 117, t0 + 9ms)), "15/115");
    // At this moment 16 is exactly one window old and no longer counts, while 17 was accepted 1 ms
    // later and still does. The acceptance of 18 then brings the count to 2, which needs no
    // eviction.
    EXPECT_EQ(connections.unproven(t0 + 8ms + Window), 1u);
    EXPECT_EQ(evicted(connections.accepted(18, 118, t0 + 8ms + Window)), "");
}

TEST_F(FrontendConnectionsTest, StateGoesGraceAfterTheLastConnection)
{
    connections.accepted(10, 110, t0);
    connections.spoke("a", 10, t0);
    connections.accepted(11, 111, t0);
    connections.spoke("b", 11, t0);
    // However long it lasts, an open connection keeps its identity from expiring.
    EXPECT_EQ(connections.expired(t0 + 1h), Names{});

    connections.disconnected(10, t0 + 1h);
    EXPECT_EQ(connections.expired(t0 + 1h + Grace - 1ms), Names{});
    // The last millisecond decides: grace is over when exactly Grace has passed since the
    // disconnection. "b" stays, as its connection is still open.
    EXPECT_EQ(connections.expired(t0 + 1h + Grace), Names{"a"});
    EXPECT_EQ(connections.identities(), 1u);
}

TEST_F(FrontendConnectionsTest, AClientThatReconnectsWithinTheGraceKeepsItsState)
{
    connections.accepted(10, 110, t0);
    connections.spoke("a", 10, t0);
    connections.disconnected(10, t0 + 1s);
    connections.accepted(11, 111, t0 + 2s);
    connections.spoke("a", 11, t0 + 2s);
    // The disconnection at 1 s left an old time in the entry, but it is not looked at while the
    // identity has an open connection.
    EXPECT_EQ(connections.expired(t0 + 1h), Names{});

    // Speaking on a second connection moves the identity there: the first one's end changes
    // nothing.
    connections.accepted(12, 112, t0 + 1h);
    connections.spoke("a", 12, t0 + 1h);
    connections.disconnected(11, t0 + 1h);
    EXPECT_EQ(connections.expired(t0 + 2h), Names{});
    connections.disconnected(12, t0 + 2h);
    EXPECT_EQ(connections.expired(t0 + 2h + Grace), Names{"a"});
}

TEST_F(FrontendConnectionsTest, AMessageMayArriveBeforeTheAcceptanceOfItsConnection)
{
    connections.spoke("a", 20, t0);
    // Proven by the message: neither evicted nor counted.
    connections.accepted(21, 121, t0);
    connections.accepted(22, 122, t0);
    // This is the third acceptance with a cap of 2; it passes without an eviction only because the
    // earlier message proves connection 20 before the count is taken.
    EXPECT_EQ(evicted(connections.accepted(20, 120, t0)), "");
    EXPECT_EQ(connections.unproven(t0), 2u);
    EXPECT_EQ(connections.expired(t0 + 1h), Names{});
    connections.disconnected(20, t0 + 1h);
    EXPECT_EQ(connections.expired(t0 + 1h + Grace), Names{"a"});
}

TEST_F(FrontendConnectionsTest, AMessageThatOutlivedItsConnectionLeavesNothingBehind)
{
    connections.accepted(30, 130, t0);
    connections.disconnected(30, t0);
    connections.spoke("late", 30, t0 + 1s);
    // The grace runs from the message at t0 + 1s, not from the disconnection before it, because
    // the identity became known only then.
    EXPECT_EQ(connections.expired(t0 + 1s + Grace), Names{"late"});
    EXPECT_EQ(connections.identities(), 0u);
    // Its descriptor accepted later is an unproven connection like any other.
    connections.accepted(30, 130, t0 + 1h);
    // Expiry also removed "late" from those waiting for descriptor 30. Otherwise this acceptance
    // would bind it and count as proven.
    EXPECT_EQ(connections.unproven(t0 + 1h), 1u);
}

TEST_F(FrontendConnectionsTest, StateGivenToAnIdentityWithoutAConnectionExpires)
{
    connections.accepted(10, 110, t0);
    connections.spoke("connected", 10, t0);
    // Remembering an identity that is already known has no effect; only "stranger" is created here
    // and starts its grace.
    connections.remembered("connected", t0);
    connections.remembered("stranger", t0);
    EXPECT_EQ(connections.expired(t0 + Grace), Names{"stranger"});
    EXPECT_EQ(connections.identities(), 1u);
}

TEST_F(FrontendConnectionsTest, AMissedDisconnectionEndsWithTheNextAcceptanceOfItsDescriptor)
{
    connections.accepted(10, 110, t0);
    connections.spoke("a", 10, t0);
    // The second acceptance of descriptor 10 stands in for the lost disconnection, so the grace of
    // "a" starts at t0 + 1h and the new connection has no speaker.
    connections.accepted(10, 110, t0 + 1h);
    EXPECT_EQ(connections.expired(t0 + 1h + Grace), Names{"a"});
}

TEST_F(FrontendConnectionsTest, ClosingTheFrontendStartsEveryGrace)
{
    connections.accepted(10, 110, t0);
    connections.spoke("a", 10, t0);
    // Descriptor 11 is never accepted, so "early" is still waiting when the frontend closes. Its
    // grace has to restart then as well, or it would be gone long before "a".
    connections.spoke("early", 11, t0);
    connections.accepted(12, 112, t0);
    connections.frontendClosed(t0 + 1h);
    EXPECT_EQ(connections.unproven(t0 + 1h), 0u);
    EXPECT_EQ(connections.expired(t0 + 1h + Grace - 1ms), Names{});
    Names gone = connections.expired(t0 + 1h + Grace);
    // The identities come out of an unordered map, so their order has to be fixed before the
    // comparison.
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone, (Names{"a", "early"}));
}

} // namespace
} // namespace Tivor::ServiceAPI
