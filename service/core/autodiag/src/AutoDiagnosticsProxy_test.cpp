// A configuration change travels from the configuration manager through auto-diagnostics and
// the notification proxy to the broker's backend.
#include "Tivor/Base/Logger.h"
#include "Tivor/Notify/AdvancedObserver.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Notify/NotificationProxy.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/ServiceAPIPost/BackendPost.h"
#include "service_api/service_api.pb.h"
#include "Tivor/Base/TimeTicks.h"

#include "hx/test/TestSupport.h"

#include <Poco/NotificationCenter.h>
#include <czmq.h>

#include <gtest/gtest.h>

namespace {

using namespace Tivor;
namespace Api = Tivor::ServiceAPI;

// Follows one switch change over the whole path and checks the frames, the envelope and the event
// inside it.
TEST(AutoDiagnosticsToBackend, ProtectionSwitchReachesTheBroker)
{
    hx::test::TempDir dir;
    hx::test::makeDataFolder(dir.path());
    SecretStore secrets(dir / "etc/hx_secrets.json");
    Configuration::ConfigurationManager config(secrets);
    config.setConfigPath(dir / "etc/hx_service.conf");
    // Sets the starting value before AutoDiagnostics subscribes, so this write produces no event
    // and the later false is a real change.
    config.setBool(Configuration::IConfigurationManager::PROFILE_DEFAULT, Configuration::protection_av_enable, true, false, false);

    // Bound before the proxy exists, so the message has a receiver.
    zsock_t* router = Api::bindBackend();
    ASSERT_NE(router, nullptr);
    // Bounds the wait: a lost message makes the receive return null after two seconds instead of
    // hanging.
    zsock_set_rcvtimeo(router, 2000);

    AutoDiagnostics diagnostics(config, Tivor::Logger::instance());
    NotificationProxy proxy(Api::backendAddress());
    auto& center = Poco::NotificationCenter::defaultCenter();
    const AdvancedObserver<NotificationProxy, NtfBase, NtfReport, NtfGUI> observer(proxy, &NotificationProxy::onNotificationGeneral);
    // Posting calls observers directly, so the event is made inside the setBool() below, between
    // the two time stamps.
    center.addObserver(observer);

    const int64_t before = utcTicksNow();
    // The key is spelled out here, which ties its text to the constant used above.
    config.setBool(Configuration::IConfigurationManager::PROFILE_DEFAULT, "protection.av.enable", false, false, false);
    const int64_t after = utcTicksNow();
    // The observer refers to the local proxy and must not stay on the process-wide centre.
    center.removeObserver(observer);

    zmsg_t* message = zmsg_recv(router);
    ASSERT_NE(message, nullptr);
    std::vector<std::string> frames;
    for (zframe_t* frame = zmsg_first(message); frame != nullptr; frame = zmsg_next(message))
        frames.emplace_back(reinterpret_cast<const char*>(zframe_data(frame)), zframe_size(frame));
    zmsg_destroy(&message);
    // A shorter wait is enough here, as nothing more is expected.
    zsock_set_rcvtimeo(router, 200);
    zmsg_t* extra = zmsg_recv(router);
    EXPECT_EQ(extra, nullptr) << "exactly one message";
    zmsg_destroy(&extra);
    Api::unbindBackend(&router);

    // The router socket puts the sender's identity in front, so the four frames sent arrive as
    // five.
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_FALSE(frames[0].empty()); // the dealer's identity
    EXPECT_EQ(frames[1], "SERVER_MSG_NTF");
    EXPECT_EQ(frames[2], "Tivor.ServiceAPI.NtfEvent:PROTECTION_AV");
    EXPECT_EQ(frames[3], "");
    Api::ServiceAPIServerMsg envelope;
    ASSERT_TRUE(envelope.ParseFromString(frames[4]));
    EXPECT_EQ(envelope.notification().type(), "Tivor.ServiceAPI.NtfEvent");
    EXPECT_EQ(envelope.notification().subtype(), "PROTECTION_AV");
    Api::NtfEvent event;
    ASSERT_TRUE(event.ParseFromString(envelope.notification().data()));
    EXPECT_EQ(event.name(), "PROTECTION_AV");
    EXPECT_EQ(event.sampleid(), -1);
    EXPECT_GE(event.date(), before);
    EXPECT_LE(event.date(), after);
    ASSERT_EQ(event.properties_size(), 1);
    // 503316480 is 0x1E000000, the value of EventKeyEnabled.
    EXPECT_EQ(event.properties(0).key(), 503316480);
    EXPECT_EQ(event.properties(0).value(), "false");
}

} // namespace
