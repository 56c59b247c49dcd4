#pragma once

#include "FakeTechFactory.h"
#include "RecordingInput.h"
#include "RecordingNeighbours.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Decisions/ActionDecisionManager.h"
#include "Tivor/Decisions/VdTaskProcessorAccess.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/XMLCatalog/XMLCatalogStorage.h"
#include "Tivor/TechEngine/TechEngine.h"

#include "hx/test/TestSupport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tivor::Testing {

// What a task manager stands on in tests: a data folder with the shipped catalogs and the
// process's configuration over it, the real decision manager with recording neighbours, a
// technology engine over it with fake technologies handed in, and one recording input.
// The data folder is the process's one: the installation paths are worked out once per process
// (AppDataPath), so a second fixture with a folder of its own would leave the configuration and
// the catalog store reading a folder that is gone. A tree a test puts in is taken out again.
class DecisionFixture {
public:
    DecisionFixture();
    ~DecisionFixture();
    DecisionFixture(const DecisionFixture&) = delete;
    DecisionFixture& operator=(const DecisionFixture&) = delete;

    // Replaces the tree of catalog 1 and remakes the decision manager over it; the fixture's
    // store stays on its first database and reads the newest row of it.
    void useTree(const std::string& xml);

    // The process's configuration, the one the engine reads; what a test builds over the
    // fixture is handed it.
    static Configuration::ConfigurationManager& configuration();
    // Sets a key of the process's configuration, whatever its lock; a failure fails the test.
    static void setString(int profile, const std::string& key, const std::string& value);
    static void setNumber(int profile, const std::string& key, uint64_t value);

    // New samples answering at the recording input; the caller owns them.
    Sample* file(const std::string& path, int eventId, int profile = 2);
    Sample* url(const std::string& address, int eventId);

    // The process's data folder, made at the first fixture; APP_DATAPATH points at it.
    hx::test::TempDir& dir;
    // The store the decision tree is read from, keyed from the process's secrets as the service's.
    Storage storage{SecretStore::instance()};
    XMLCatalog::XMLCatalogStorage catalogs{storage};
    FakeTechFactory technologies;
    RecordingQuarantine quarantine;
    RecordingEngineUpload upload;
    RecordingInput input;
    std::unique_ptr<ActionDecisionManager> decisions;
    std::unique_ptr<TechEngine> engine;
    // The advanced-security processor that machines and controllers handed vdAccess reach;
    // none until a test sets one.
    Verdane::VdTaskProcessor* vdProcessor = nullptr;
    const VdTaskProcessorAccessor vdAccess = [this] { return vdProcessor; };
};

} // namespace Tivor::Testing
