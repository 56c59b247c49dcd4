// The VPN state machine, one row of the transition table per case, with the daemon
// requests recorded instead of sent.

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Notify/Notifications.h"
#include "VPNTestDoubles.h"
#include "hx/test/LogCapture.h"

#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>

#include <functional>
#include <typeinfo>

using namespace Tivor::VPN;
using namespace Tivor::Configuration;
using P = VPNManagerPrivate;

namespace {

using Raise = std::function<void(VPNManagerPrivatePeer&)>;

template <class Event>
Raise raise(Event event)
{
    return [event](VPNManagerPrivatePeer& peer) { peer.raise(event); };
}

enum class Thrown { None, Unhandled, Authentication, Transport, Manager };

struct Row {
    const char* name;
    int from;
    bool autoconnect;
    bool reset;
    int tokenState;
    uint32_t userState;
    Raise event;
    std::vector<int32_t> sends;
    int to;
    int pending;
    uint32_t userAfter;
    bool resetAfter;
    Thrown thrown = Thrown::None;
};

constexpr uint32_t NONE = P::VPN_USER_STATE_NONE;
constexpr uint32_t RECONNECT = P::VPN_USER_STATE_RECONNECT;
constexpr uint32_t RESET = P::VPN_USER_STATE_RESET;

std::string describe(const Row& row)
{
    return row.name;
}

class VPNStateMachine : public hx::test::VPNFixture, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        VPNFixture::SetUp();
        setString(sts_access_token, "A");
    }

    Thrown run(VPNManagerPrivatePeer& peer, const Raise& event)
    {
        try {
            event(peer);
        } catch (const P::unhandledEvent&) {
            return Thrown::Unhandled;
        } catch (const P::authenticationError&) {
            return Thrown::Authentication;
        } catch (const P::transportError&) {
            return Thrown::Transport;
        } catch (const P::managerError&) {
            return Thrown::Manager;
        }
        return Thrown::None;
    }

    std::vector<int32_t> sentIds() const
    {
        std::vector<int32_t> ids;
        for (const auto& [id, message] : channel.sent)
            ids.push_back(id);
        return ids;
    }

    hx::test::RecordingDaemonChannel channel;
};

TEST_P(VPNStateMachine, RowOfTheTable)
{
    const Row& row = GetParam();
    setBool(module_vpn_autoconnect_enabled, row.autoconnect);
    tokens.state = row.tokenState;
    P worker(collaborators(&channel));
    VPNManagerPrivatePeer peer(worker);
    peer.setState(row.from);
    peer.reset() = row.reset;
    peer.userState() = row.userState;

    EXPECT_EQ(run(peer, row.event), row.thrown);
    EXPECT_EQ(sentIds(), row.sends);
    EXPECT_EQ(worker.current_state(), row.to);
    EXPECT_EQ(peer.pendingRequest(), row.pending);
    EXPECT_EQ(peer.userState(), row.userAfter);
    EXPECT_EQ(peer.reset(), row.resetAfter);
    EXPECT_EQ(peer.timerRunning(), row.pending != P::PENDING_NONE);
}

const P::ev_daemon_disconnected disconnectedWith(int code)
{
    P::ev_daemon_disconnected event;
    event.errorCode = code;
    return event;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, VPNStateMachine, ::testing::Values(
    // name, from, autoconnect, reset, token state, user state, event, sends, to, pending, user after, reset after
    Row{"login_configures", 0, false, false, 0, NONE, raise(P::ev_login{}), {0}, 0, 3, NONE, false},
    Row{"login_when_initialized", 1, false, false, 0, NONE, raise(P::ev_login{}), {1}, 2, 3, NONE, false},
    Row{"logout", 4, false, false, 0, NONE, raise(P::ev_logout{}), {2}, 3, 5, NONE, false},
    Row{"connect", 4, false, false, 0, NONE, raise(P::ev_connect{"de"}), {3}, 5, 4, NONE, false},
    Row{"disconnect", 7, false, false, 0, NONE, raise(P::ev_disconnect{}), {4}, 6, 2, NONE, false},
    Row{"connected_uninitialized_resets", 0, false, false, 0, NONE, raise(P::ev_daemon_connected{}), {4}, 6, 2, RESET, true},
    Row{"connected_logging_in_resets", 2, false, false, 0, NONE, raise(P::ev_daemon_connected{}), {4}, 6, 2, RESET, true},
    Row{"connected_disconnected", 4, false, true, 0, RECONNECT, raise(P::ev_daemon_connected{}), {}, 7, 0, NONE, false},
    Row{"connected_connecting", 5, false, false, 0, NONE, raise(P::ev_daemon_connected{}), {}, 7, 0, NONE, false},
    Row{"disconnected_autologin_setting", 0, true, false, 0, NONE, raise(disconnectedWith(0)), {1}, 2, 3, NONE, false},
    Row{"disconnected_autologin_token", 0, false, false, 3, NONE, raise(disconnectedWith(0)), {1}, 2, 3, NONE, false},
    Row{"disconnected_autologin_reset", 0, false, true, 0, NONE, raise(disconnectedWith(0)), {1}, 2, 3, NONE, true},
    Row{"disconnected_configured", 0, false, false, 0, NONE, raise(disconnectedWith(0)), {}, 1, 0, NONE, false},
    Row{"disconnected_while_disconnected", 4, false, true, 0, RESET, raise(disconnectedWith(6)), {}, 4, 0, NONE, false},
    Row{"connect_auth_failure_starts_reset", 5, false, false, 0, NONE, raise(disconnectedWith(3)), {2}, 3, 5, RESET, true},
    Row{"connect_failure", 5, false, false, 0, NONE, raise(disconnectedWith(6)), {}, 4, 0, NONE, false},
    Row{"reconnect_timeout_keeps_reconnect", 5, false, true, 0, RECONNECT, raise(disconnectedWith(0)), {}, 4, 0, RECONNECT, false},
    Row{"reconnect_offline_keeps_reconnect", 5, false, true, 0, RECONNECT, raise(disconnectedWith(5)), {}, 4, 0, RECONNECT, false},
    Row{"reconnect_other_failure", 5, false, true, 0, RECONNECT, raise(disconnectedWith(6)), {}, 4, 0, NONE, false},
    Row{"tunnel_dropped_reconnects", 7, false, false, 0, NONE, raise(disconnectedWith(0)), {3}, 5, 4, RECONNECT, true},
    Row{"disconnected_on_reset_logs_out", 6, false, true, 0, RESET, raise(disconnectedWith(0)), {2}, 3, 5, RESET, true},
    Row{"disconnect_success", 6, false, false, 0, NONE, raise(disconnectedWith(0)), {}, 4, 0, NONE, false},
    Row{"disconnect_failed", 6, false, false, 0, NONE, raise(P::ev_daemon_disconnect_failed{}), {}, 7, 0, NONE, false},
    Row{"login_succeed_autoconnect", 1, true, false, 0, NONE, raise(P::ev_daemon_login_succeed{}), {3}, 5, 4, NONE, false},
    Row{"login_succeed_initialized", 1, false, false, 0, NONE, raise(P::ev_daemon_login_succeed{}), {}, 4, 0, NONE, false},
    Row{"login_succeed_reconnect", 2, false, false, 0, RECONNECT, raise(P::ev_daemon_login_succeed{}), {3}, 5, 4, RECONNECT, false},
    Row{"login_succeed", 2, false, false, 0, NONE, raise(P::ev_daemon_login_succeed{}), {}, 4, 0, NONE, false},
    Row{"login_failed", 2, false, true, 0, RESET, raise(P::ev_daemon_login_failed{}), {}, 1, 0, NONE, false},
    Row{"login_failed_while_logging_out", 3, false, false, 0, NONE, raise(P::ev_daemon_login_failed{}), {}, 1, 0, NONE, false},
    Row{"logout_succeed_on_reset_logs_in", 3, false, true, 0, RESET, raise(P::ev_daemon_logout_succeed{}), {1}, 2, 3, RESET, true},
    Row{"logout_failed_connecting", 5, false, false, 0, NONE, raise(P::ev_daemon_logout_failed{}), {}, 4, 0, NONE, false},
    Row{"logout_failed_disconnecting", 6, false, false, 0, NONE, raise(P::ev_daemon_logout_failed{}), {}, 4, 0, NONE, false},
    Row{"logout_failed", 3, false, true, 0, RESET, raise(P::ev_daemon_logout_failed{}), {}, 4, 0, NONE, false},
    Row{"restarted_1", 1, false, true, 0, RESET, raise(P::ev_daemon_restarted{}), {}, 0, 0, RESET, false},
    Row{"restarted_2", 2, false, false, 0, NONE, raise(P::ev_daemon_restarted{}), {}, 0, 0, NONE, false},
    Row{"restarted_3", 3, false, false, 0, NONE, raise(P::ev_daemon_restarted{}), {}, 0, 0, NONE, false},
    Row{"restarted_4", 4, false, false, 0, NONE, raise(P::ev_daemon_restarted{}), {}, 0, 0, NONE, false},
    Row{"restarted_5", 5, false, false, 0, NONE, raise(P::ev_daemon_restarted{}), {}, 0, 0, NONE, false},
    Row{"restarted_6", 6, false, false, 0, NONE, raise(P::ev_daemon_restarted{}), {}, 0, 0, NONE, false},
    Row{"restarted_7", 7, false, false, 0, RECONNECT, raise(P::ev_daemon_restarted{}), {}, 0, 0, RECONNECT, false},
    Row{"connect_start_failure", 2, false, true, 0, RESET, raise(P::ev_connect_start_failure{}), {}, 4, 0, NONE, false},
    // Pairs without a row.
    Row{"no_row_connect_uninitialized", 0, false, false, 0, NONE, raise(P::ev_connect{"de"}), {}, 0, 0, NONE, false, Thrown::Unhandled},
    Row{"no_row_connect_initialized", 1, false, false, 0, NONE, raise(P::ev_connect{"de"}), {}, 1, 0, NONE, false, Thrown::Unhandled},
    Row{"no_row_restarted_uninitialized", 0, false, false, 0, NONE, raise(P::ev_daemon_restarted{}), {}, 0, 0, NONE, false, Thrown::Unhandled},
    Row{"no_row_connected_connected", 7, false, false, 0, NONE, raise(P::ev_daemon_connected{}), {}, 7, 0, NONE, false, Thrown::Unhandled},
    Row{"no_row_logout_succeed_without_reset", 3, false, false, 0, NONE, raise(P::ev_daemon_logout_succeed{}), {}, 3, 0, NONE, false, Thrown::Unhandled}
), [](const ::testing::TestParamInfo<Row>& param) { return describe(param.param); });
// clang-format on

class VPNStateMachineActions : public hx::test::VPNFixture {
public:
    void onError(const Poco::AutoPtr<Tivor::NtfVPNConnectionError>& notification)
    {
        recorded->push_back(static_cast<int>(notification->message.error()));
    }

protected:
    hx::test::RecordingDaemonChannel channel;
    std::vector<int>* recorded = nullptr;
};

TEST_F(VPNStateMachineActions, NoRowLogsTheEventAndState)
{
    hx::test::LogCapture log("VPN");
    P worker(collaborators(&channel));
    VPNManagerPrivatePeer peer(worker);
    EXPECT_THROW(peer.raise(P::ev_connect{"de"}), P::unhandledEvent);
    EXPECT_TRUE(log.contains("INFO no state transition for this event: ev_connect state: 0"));
}

TEST_F(VPNStateMachineActions, RequestsCarryTheirKeys)
{
    setString(sts_access_token, "A");
    P worker(collaborators(&channel));
    VPNManagerPrivatePeer peer(worker);
    peer.raise(P::ev_login{});
    ASSERT_EQ(channel.sent.size(), 1u);
    EXPECT_EQ(channel.sent[0].second, (Message{{"countriesCacheTTL", "600"},
                                                {"trafficCacheTTL", "40"},
                                                {"unlimitedTrafficCacheTTl", "3600"},
                                                {"protocol", ".IPSec"}}));
    peer.setState(P::VPN_STATE_INITIALIZED);
    peer.raise(P::ev_login{});
    EXPECT_EQ(channel.sent.back().second, (Message{{"access_token", "A"}}));
}

TEST_F(VPNStateMachineActions, AutoconnectCountryChoice)
{
    struct Case {
        bool autoconnect;
        std::string setting;
        std::string last;
        std::string sent;
    };
    for (const Case& c : {Case{true, "fr", "de", "fr"}, Case{false, "fr", "de", "de"}, Case{false, "fr", "", "any"}}) {
        setBool(module_vpn_autoconnect_enabled, c.autoconnect);
        setString(module_vpn_autoconnect_country, c.setting);
        channel.sent.clear();
        P worker(collaborators(&channel));
        VPNManagerPrivatePeer peer(worker);
        peer.setState(P::VPN_STATE_LOGIN_IN_PROGRESS);
        peer.lastCountry() = c.last;
        peer.userState() = P::VPN_USER_STATE_RECONNECT;
        peer.raise(P::ev_daemon_login_succeed{});
        ASSERT_EQ(channel.sent.size(), 1u);
        EXPECT_EQ(channel.sent[0].second.at("country"), c.sent) << c.setting << "/" << c.last;
    }
}

TEST_F(VPNStateMachineActions, ReconnectWithoutCountrySendsEmptyCountry)
{
    P worker(collaborators(&channel));
    VPNManagerPrivatePeer peer(worker);
    peer.setState(P::VPN_STATE_CONNECTED);
    peer.raise(P::ev_daemon_disconnected{});
    ASSERT_EQ(channel.sent.size(), 1u);
    EXPECT_EQ(channel.sent[0].second, (Message{{"country", ""}}));
}

TEST_F(VPNStateMachineActions, ReconnectFailingOfflineSwitchesToOfflineMode)
{
    P worker(collaborators(&channel));
    VPNManagerPrivatePeer peer(worker);
    peer.setState(P::VPN_STATE_CONNECTING);
    peer.userState() = P::VPN_USER_STATE_RECONNECT;
    peer.raise(disconnectedWith(5));
    EXPECT_EQ(offlineModes, 1);
}

TEST_F(VPNStateMachineActions, EmptyTokenAsksForARefreshAndSendsNothing)
{
    P worker(collaborators(&channel));
    VPNManagerPrivatePeer peer(worker);
    peer.setState(P::VPN_STATE_INITIALIZED);
    peer.raise(P::ev_login{});
    EXPECT_EQ(tokens.refreshes, 1);
    EXPECT_TRUE(channel.sent.empty());
    EXPECT_EQ(worker.current_state(), P::VPN_STATE_LOGIN_IN_PROGRESS);
    EXPECT_TRUE(peer.timerRunning());
}

TEST_F(VPNStateMachineActions, RefusedRefreshPostsAuthenticationErrorAndKeepsState)
{
    std::vector<int> errors;
    Poco::NObserver<VPNStateMachineActions, Tivor::NtfVPNConnectionError> observer(
        *this, &VPNStateMachineActions::onError);
    recorded = &errors;
    Poco::NotificationCenter::defaultCenter().addObserver(observer);
    tokens.refreshResult = 4;
    P worker(collaborators(&channel));
    VPNManagerPrivatePeer peer(worker);
    peer.setState(P::VPN_STATE_INITIALIZED);
    EXPECT_THROW(peer.raise(P::ev_login{}), P::authenticationError);
    Poco::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(worker.current_state(), P::VPN_STATE_INITIALIZED);
    EXPECT_EQ(errors, std::vector<int>{1});

    hasTokenService = false;
    EXPECT_THROW(peer.raise(P::ev_login{}), P::authenticationError);
}

TEST_F(VPNStateMachineActions, FailedSendThrowsAndKeepsState)
{
    channel.result = -1;
    P worker(collaborators(&channel));
    VPNManagerPrivatePeer peer(worker);
    peer.setState(P::VPN_STATE_DISCONNECTED);
    EXPECT_THROW(peer.raise(P::ev_connect{"de"}), P::transportError);
    EXPECT_EQ(worker.current_state(), P::VPN_STATE_DISCONNECTED);
    EXPECT_EQ(peer.pendingRequest(), P::PENDING_NONE);
}

} // namespace
