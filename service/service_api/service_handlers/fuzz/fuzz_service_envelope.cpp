// A service API request comes from any member of the product's group: the envelope is decoded
// and dispatched through the service's own route table to its handlers, in-process, over a
// configuration in a temporary data folder. The collaborators that run no module here (scans,
// scheduler, quarantine, reports, engine, accounts) are absent, as in a service without them.
#include <Tivor/Base/Logger.h>
#include <Tivor/AutoDiag/AutoDiagnostics.h>
#include <Tivor/Configuration/ConfigurationManager.h>
#include <Tivor/Configuration/ConfigurationTree.h>
#include <Tivor/Configuration/EncryptingConfigurationSerializer.h>
#include <Tivor/QIVCache/QIVProxy.h>
#include <Tivor/Base/SecretStore.h>
#include <Tivor/ServiceAPIHandlers/HandlerContext.h>
#include <Tivor/ServiceAPIHandlers/ServiceAPIDispatcher.h>
#include <Tivor/UpdateManager/UpdateManager.h>
#include "UnstartedUpdateManager.h"

#include <service_api/service_api.pb.h>

#include <google/protobuf/stubs/logging.h>

#include <Poco/AutoPtr.h>
#include <Poco/JSON/Parser.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

using namespace Tivor;
using namespace Tivor::ServiceAPI;

// Routes whose whole job is to end, restart or power off the process or the machine, or to
// load a kernel module: what they do is no parsing, and a fuzzer must never do it.
const std::set<std::string> kNotRun = {
    "Debug.unexpectedServiceCrash", "Diagnostic.forceShutdown", "Diagnostic.restartService",
    "Diagnostic.loadKernelModule",  "Diagnostic.cancelPendingShutdown",
};

// One locked key, writable lists, a writable switch and texts.
const char* const kConfiguration = R"({"default":{
  "diagnostic":{"safemode":{"limit":{"user_value":3,"locked":true,"locked_value":3,"attrs":3}}},
  "engine":{"fs":{"path":{"exclusion":{"list":{"user_value":"/a\n/b","attrs":3}}}},
            "url":{"filtering":{"allow":{"category":{"list":{"user_value":"7,9","attrs":3}}}}}},
  "product":{"name":{"user_value":"Halvex Fuzz","attrs":1}},
  "protection":{"av":{"enable":{"user_value":true,"attrs":3}}}
}})";

class FilteredDispatcher : public ServiceAPIDispatcher {
public:
  using ServiceAPIDispatcher::ServiceAPIDispatcher;
  AbstractServerRequest* createServerRequest(const std::string& service, const std::string& operation,
                                             const std::string& identity) const override {
    if (kNotRun.count(service + "." + operation) != 0) {
      return nullptr;
    }
    return ServiceAPIDispatcher::createServerRequest(service, operation, identity);
  }
};

struct Service {
  std::filesystem::path dir;
  std::unique_ptr<SecretStore> secrets;
  std::unique_ptr<Configuration::ConfigurationManager> configuration;
  std::unique_ptr<AutoDiagnostics> diagnostics;
  std::unique_ptr<UpdateManager::UpdateManager> updates;
  std::unique_ptr<QIVProxy> verdictCache;
  struct NoResume : IDecisionResume {
    void processPostponedSample(uint32_t, const std::string&) override {}
  } resume;
  std::unique_ptr<FilteredDispatcher> dispatcher;

  Service() {
    char pattern[] = "/tmp/hx_fuzz_service.XXXXXX";
    dir = ::mkdtemp(pattern);
    std::filesystem::create_directories(dir / "etc");
    std::filesystem::create_directories(dir / "log");
    const auto secretsPath = dir / "etc/hx_secrets.json";
    // A cipher of the fuzzer's own: the format matters here, not the shipped values.
    std::ofstream(secretsPath) << R"({"config.cipher.name": "aes-256-cbc",)"
                               << R"( "config.cipher.passphrase": "fuzzing-passphrase-0123456789ab",)"
                               << R"( "config.cipher.salt": "fuzzing-salt-0123456789abcdefghi"})";
    ::chmod(secretsPath.c_str(), 0600);
    secrets = std::make_unique<SecretStore>(secretsPath.string());
    Poco::AutoPtr<Configuration::ConfigurationTree> tree(new Configuration::ConfigurationTree);
    tree->assign(*Poco::JSON::Parser().parse(kConfiguration).extract<Poco::JSON::Object::Ptr>());
    const auto configPath = (dir / "etc/hx_service.conf").string();
    Configuration::EncryptingConfigurationSerializer(*secrets).save(*tree, configPath);
    configuration = std::make_unique<Configuration::ConfigurationManager>(*secrets);
    configuration->setConfigPath(configPath);
    if (configuration->load() != ERR_SUCCESS) {
      std::abort();
    }
    diagnostics = std::make_unique<AutoDiagnostics>(*configuration, Tivor::Logger::instance());
    updates = Tivor::Testing::unstartedUpdateManager(*configuration);
    verdictCache = std::make_unique<QIVProxy>(*configuration, *diagnostics, *updates, *secrets, dir.string());
    // The update manager stays uninitialised: nothing is stored, read or run.
    HandlerContext context{*configuration, *diagnostics, resume, *verdictCache, Tivor::Logger::instance()};
    context.updates = updates.get();
    dispatcher = std::make_unique<FilteredDispatcher>(context);
  }
  ~Service() {
    dispatcher.reset();
    verdictCache.reset();
    updates.reset();
    diagnostics.reset();
    configuration.reset();
    std::filesystem::remove_all(dir);
  }
};

Service* service = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The service's managers live as long as the service.
  // Every refused envelope would print a line: the answer is what counts, not the log.
  google::protobuf::SetLogHandler(nullptr);
  service = new Service;
  std::atexit([] { delete service; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ServiceAPIClientMsg request;
  if (!request.ParseFromArray(data, static_cast<int>(size))) {
    return 0;
  }
  // As the request worker does: a handler's exception is answered, never let out.
  std::unique_ptr<ServiceAPIServerMsg> response;
  try {
    std::unique_ptr<AbstractServerRequest> handler(
        service->dispatcher->createServerRequest(request.service(), request.operation(), "fuzz-client"));
    if (handler) {
      response.reset(handler->process(request));
    }
  } catch (const std::exception&) {
  }
  if (!response) {
    response.reset(RequestDispatcher::createErrorResponse(request, "request is not supported."));
  }
  std::string bytes;
  response->SerializeToString(&bytes);
  return 0;
}
