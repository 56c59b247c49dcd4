// A question to the user and its answer over the real service API: the broker with the
// service's route table, the notification proxy observing the notification centre as the
// service registers it, the scan manager pointing at the decision manager, and hx_api_probe
// children as the client.

#include "ApiServerFixture.h"
#include "DecisionTrees.h"
#include "NotificationRecorder.h"
#include "RecordingInput.h"
#include "RecordingNeighbours.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/XMLCatalog/XMLCatalogStorage.h"
#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/Decisions/ActionDecisionManager.h"
#include "Tivor/Decisions/Actions.h"
#include "Tivor/Notify/AdvancedObserver.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Notify/NotificationProxy.h"
#include "Tivor/QIVCache/QIVProxy.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Scan/ScanManager.h"
#include "Tivor/ServiceAPIPost/BackendPost.h"
#include "Tivor/ServiceAPIHandlers/HandlerContext.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/ServiceAPIHandlers/ServiceAPIDispatcher.h"
#include "Tivor/UpdateManager/UpdateManager.h"
#include "UnstartedUpdateManager.h"
#include "ProcessConfigurationCache.h"

#include <Poco/NotificationCenter.h>

#include <sys/stat.h>

#include <thread>

namespace {

using namespace Tivor;
using ServiceAPI::Testing::ApiServerTest;
using ServiceAPI::Testing::requestBytes;
using Testing::RecordingInput;

using ProxyGeneralObserver = AdvancedObserver<NotificationProxy, NtfBase, NtfReport, NtfGUI>;

// The service's way from the route to the decision manager: through the scan manager.
struct ScanManagerResume : ServiceAPI::IDecisionResume {
    explicit ScanManagerResume(ScanManager& manager) : scans(manager) {}
    void processPostponedSample(uint32_t eventId, const std::string& actionId) override
    {
        // The pointer is fetched anew for each answer, so once TearDown has set it to null an
        // answer that still arrives is dropped without a call.
        if (ActionDecisionManager* manager = scans.getActionDecisionManager())
            manager->processPostponedSample(static_cast<int>(eventId), actionId);
    }
    ScanManager& scans;
};

// Puts real service parts around one decision manager. A question travels from the manager through
// the notification centre and the proxy to the listening child; the answer comes back from a
// second child through the dispatcher, resume and scans to the same manager, which hands the
// verdict to input.
class AskOverServiceApiTest : public ApiServerTest {
protected:
    void SetUp() override
    {
        Testing::makeDecisionDataFolder(dir.path());
        // The ask tree replaces the folder's own before the manager below is created, so the
        // manager cannot start from the earlier one.
        Testing::replaceDecisionTree(dir.path(), Testing::askTree());

        diagnostics = std::make_unique<AutoDiagnostics>(Configuration::ConfigurationManager::instance(), Tivor::Logger::instance());
        // The routes need a verdict cache to exist; these tests never start it.
        secrets = std::make_unique<SecretStore>(dir / "hx_secrets.json");
        updates = Tivor::Testing::unstartedUpdateManager(Configuration::ConfigurationManager::instance());
        // Takes references to the diagnostics, updates and secrets objects, so those three are
        // created first; as earlier members they are also destroyed after it.
        verdictCache = std::make_unique<QIVProxy>(Configuration::ConfigurationManager::instance(), *diagnostics,
                                                  *updates, *secrets, dir.path());
        manager = std::make_unique<ActionDecisionManager>(
            catalogs, Tivor::BLLibrary::Testing::processConfigurationCache(),
            ActionNeighbours{Configuration::ConfigurationManager::instance(), &quarantine, &upload, dir / "tmp"});
        scans.setActionDecisionManager(manager.get());
        // The base set-up comes after the members above because makeDispatcher dereferences
        // diagnostics and verdictCache.
        ApiServerTest::SetUp();
        proxy = std::make_unique<NotificationProxy>(ServiceAPI::backendAddress());
        // The notification centre is process-wide and outlives the fixture, so TearDown has to
        // take this registration back before proxy is destroyed.
        Poco::NotificationCenter::defaultCenter().addObserver(
            ProxyGeneralObserver(*proxy, &NotificationProxy::onNotificationGeneral));
        input = std::make_unique<RecordingInput>();
    }

    void TearDown() override
    {
        // Poco looks for a registered observer that equals the one passed, so a fresh one with the
        // same object and method removes the one added in SetUp.
        Poco::NotificationCenter::defaultCenter().removeObserver(
            ProxyGeneralObserver(*proxy, &NotificationProxy::onNotificationGeneral));
        ApiServerTest::TearDown();
        // The manager member is declared after scans and is destroyed before it; without this
        // reset scans would be left with a dangling pointer.
        scans.setActionDecisionManager(nullptr);
    }

    std::unique_ptr<ServiceAPI::RequestDispatcher> makeDispatcher() override
    {
        return std::make_unique<ServiceAPI::ServiceAPIDispatcher>(
            ServiceAPI::HandlerContext{Configuration::ConfigurationManager::instance(), *diagnostics, resume, *verdictCache,
                                       Logger::instance()});
    }

    std::string greetingCheck() override { return requestBytes("Logger", "getModulesLogLevel", GreetingCheckId); }

    std::vector<std::string> probe(const std::vector<std::string>& arguments) const
    {
        // The connection options come first and the sub-command with its own arguments follows, as
        // in "--keys", keys, "call", and so on.
        std::vector<std::string> argv = {hx::test::programPath("hx_api_probe"), "--endpoint", endpoint, "--keys", keys};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }

    hx::test::ChildOptions probeEnvironment() const
    {
        hx::test::ChildOptions options;
        options.env = {{"APP_DATAPATH", dir.path()}};
        return options;
    }

    Storage storage{SecretStore::instance()};
    XMLCatalog::XMLCatalogStorage catalogs{storage};
    Testing::RecordingQuarantine quarantine;
    Testing::RecordingEngineUpload upload;
    // Never initialized: it only carries the decision manager to the route, as the service's does.
    ScanManager scans{ScanManager::Collaborators{}};
    ScanManagerResume resume{scans};
    std::unique_ptr<AutoDiagnostics> diagnostics;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<UpdateManager::UpdateManager> updates;
    std::unique_ptr<QIVProxy> verdictCache;
    std::unique_ptr<ActionDecisionManager> manager;
    std::unique_ptr<NotificationProxy> proxy;
    std::unique_ptr<RecordingInput> input;
};

// Follows one question from the sample that raises it to the verdict, then repeats the answer to
// show that a question can be answered only once.
TEST_F(AskOverServiceApiTest, AskAndResume)
{
    hx::test::LogCapture adm("ADM");
    hx::test::ChildProcess listener(probe({"listen", "--filter", "NtfAskUser", "--count", "1"}), probeEnvironment());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The listener must have its filter in place before the question is raised, or it could miss
    // the only notification. Its error output is polled every 20 ms, for 10 seconds at the
    // longest.
    while (listener.err().find("filter set") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(listener.err().find("filter set"), std::string::npos) << listener.err();

    Testing::NotificationRecorder questions;
    Sample sample(11, input.get());
    sample.set(Sample::TYPE, Sample::TypeFile);
    sample.set(Sample::FILENAME, "/home/u/doubtful");
    sample.profile = 2;
    // Returns while the question is still open: the answer is sent further down by this same
    // thread.
    EXPECT_EQ(manager->processSample(&sample), 0);
    // Exactly one question was raised, and its id is 0; this is the id the answer has to carry,
    // not the sample's 11.
    EXPECT_EQ(questions.questions(), std::vector<int32_t>{0});
    EXPECT_TRUE(adm.contains("INFO Generating event for action type file, value /home/u/doubtful ask"));

    // With a count of 1 the listener ends by itself after the first matching notification, so a
    // clean exit shows that the question arrived.
    const hx::test::ChildResult heard = listener.wait(std::chrono::seconds(10));
    ASSERT_TRUE(heard.exited && heard.exitCode == 0) << heard.err;
    EXPECT_EQ(heard.out.rfind("ntf type=Tivor.ServiceAPI.NtfAskUser data=", 0), 0u) << heard.out;

    // EventId 0, ActionId "DENY".
    const hx::test::ChildResult answered = hx::test::runChild(
        probe({"call", "ActionDecisionManager", "askUserResponse", "--data", "0800120444454e59"}), probeEnvironment());
    ASSERT_TRUE(answered.exited && answered.exitCode == 0) << answered.err;
    EXPECT_EQ(answered.out.rfind("id=", 0), 0u) << answered.out;
    EXPECT_EQ(answered.out.find("result"), std::string::npos) << answered.out;
    // The client's exit shows only that its call was replied to, so the verdict is waited for on
    // its own.
    ASSERT_TRUE(input->waitFor(1));
    // The verdict goes out under the sample's id 11, although the client named question 0; the 1
    // that follows is the denial.
    EXPECT_EQ(input->answers(), (std::vector<RecordingInput::Answer>{{11, 1, 0, "", {}}}));
    EXPECT_TRUE(adm.contains("DEBUG Resume sample processing eventId:actionId 0:DENY"));

    const hx::test::ChildResult again = hx::test::runChild(
        probe({"call", "ActionDecisionManager", "askUserResponse", "--data", "0800120444454e59"}), probeEnvironment());
    // The repeated answer finds no open question under id 0, yet the client still ends with 0; the
    // refusal shows only in the log.
    ASSERT_TRUE(again.exited && again.exitCode == 0) << again.err;
    EXPECT_TRUE(adm.waitFor("ERROR Invalid context received 0"));
}

} // namespace
