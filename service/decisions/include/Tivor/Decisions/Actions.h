#pragma once

#include "Tivor/BLLibrary/DecisionContext.h"
#include "Tivor/Intercept/WorkerPool.h"

#include <Poco/AutoPtr.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace Tivor {

namespace Configuration {
class IConfigurationManager;
}
namespace Intercept {
class IQuarantine;
}
class IEngineUpload;
class ITechFactory;
class NtfAskUser;

// What the actions reach outside the sample, handed in by the wiring. A null member means
// a quarantine and an engine upload that are not there, <data>/tmp/ for the files sent
// from the quarantine, and no technologies (a disinfection then analyses nothing).
struct ActionNeighbours {
    Configuration::IConfigurationManager& configuration;
    Intercept::IQuarantine* quarantine = nullptr;
    IEngineUpload* upload = nullptr;
    std::string tmpFolder;
    ITechFactory* technologies = nullptr;
};

// The decision tree's action executor: the tree's action nodes name an action, and the
// action table maps the name to an operation on the context's sample. Operations that may
// leave the deciding thread run, when the node asks for it, on two threads of our own with
// their own copies of sample and context.
class Actions : public BLLibrary::IActions {
public:
    explicit Actions(const ActionNeighbours& neighbours);
    ~Actions() override;
    Actions(const Actions&) = delete;
    Actions& operator=(const Actions&) = delete;

    // True when the action ran (whatever it returned), was queued, or could not be copied
    // for the queue; false when it is unknown or the context's filter map excludes it.
    bool execute(const std::string& action, BLLibrary::DecisionContext* context) override;

    // The answer value of the action node: its "kernel_cache_ttl" parameter; 0 when it is
    // missing, empty or not a 32-bit number ("," may separate digit groups).
    static uint32_t parse_value(const BLLibrary::DecisionContext* context);

    using Operation = bool (Actions::*)(BLLibrary::DecisionContext* context);
    struct ActionEntry {
        Operation handler;
        uint32_t filterBit;
        // 1: may run on the deciding thread; 2: may also run on the pool.
        uint32_t runModes;
    };
    static const std::map<std::string, ActionEntry>& table();

    // From now on a question is posted only by releaseQuestion. An owner that keeps the
    // asking context somewhere the answer can find it releases the question once it is
    // there: a client may answer before the walk has even returned.
    void holdQuestions();
    // Posts the held question of that id; nothing when none is held.
    void releaseQuestion(int32_t askEventId);

private:
    bool allow(BLLibrary::DecisionContext* context);
    bool deny(BLLibrary::DecisionContext* context);
    bool disinfect(BLLibrary::DecisionContext* context);
    bool backup(BLLibrary::DecisionContext* context);
    bool redirect(BLLibrary::DecisionContext* context);
    bool ask(BLLibrary::DecisionContext* context);
    bool add_to_report(BLLibrary::DecisionContext* context);
    bool show_to_user(BLLibrary::DecisionContext* context);
    bool add_exclusion(BLLibrary::DecisionContext* context);
    bool quarantine(BLLibrary::DecisionContext* context);
    bool send_to_analyze(BLLibrary::DecisionContext* context);

    bool runAsync(const std::string& action, const ActionEntry& entry, BLLibrary::DecisionContext* context);

    Configuration::IConfigurationManager& _configuration;
    Intercept::IQuarantine& _quarantine;
    IEngineUpload& _upload;
    std::string _tmpFolder;
    ITechFactory* _technologies;
    std::mutex _questionsMutex;
    bool _holdQuestions = false;
    std::map<int32_t, Poco::AutoPtr<NtfAskUser>> _heldQuestions;
    // Last, so that it stops (and its tasks end) before the members they use go.
    WorkerPool _pool;
};

} // namespace Tivor
