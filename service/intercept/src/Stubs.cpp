// Stand-ins for the file interception and decision modules, until they are built.

#include "Tivor/ActionDecisionManager.h"
#include "Tivor/AutoDiagnostics.h"
#include "Tivor/Intercept/ActionController.h"
#include "Tivor/Intercept/FileProcessActionInput.h"
#include "Tivor/Intercept/InterceptedActionInput.h"
#include "Tivor/ModuleStatus.h"
#include "Tivor/StubLog.h"
#include "Tivor/TechEngine.h"

#include <string>

namespace Tivor {

ActionDecisionManager::ActionDecisionManager()
{
    logStub("ADM", "ActionDecisionManager::ActionDecisionManager");
}

ActionDecisionManager::~ActionDecisionManager()
{
    logStub("ADM", "ActionDecisionManager::~ActionDecisionManager");
}

// The second argument has no name because nothing reads it. Whatever the event id, the call logs
// it as an error and returns 0.
int ActionDecisionManager::processPostponedSample(int eventId, const std::string&)
{
    LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("ADM"), "Invalid context received " << eventId);
    return 0;
}

TechEngine::TechEngine(ActionDecisionManager* decisionManager) : _decisionManager(decisionManager)
{
    logStub("tech", "TechEngine::TechEngine");
}

TechEngine::~TechEngine()
{
    logStub("tech", "TechEngine::~TechEngine");
}

namespace Intercept {

ActionController::ActionController(TechEngine& techEngine) : _techEngine(techEngine)
{
    logStub("action", "ActionController::ActionController");
}

ActionController::~ActionController()
{
    logStub("action", "ActionController::~ActionController");
}

namespace {
// Builds one text from class and operation, so "FileProcessActionInput" and "start" are logged as
// "FileProcessActionInput::start". The text is a named local because logStub gets a bare pointer
// into it, which must stay valid for the whole call.
void logInput(const char* className, const char* operation)
{
    const std::string text = std::string(className) + "::" + operation;
    logStub("fp_intr", text.c_str());
}
} // namespace

InterceptedActionInput::InterceptedActionInput() = default;

InterceptedActionInput::~InterceptedActionInput() = default;

const char* InterceptedActionInput::className() const
{
    return "InterceptedActionInput";
}

ERR_TYPE InterceptedActionInput::start()
{
    logInput(className(), "start");
    return ERR_SUCCESS;
}

void InterceptedActionInput::stop()
{
    logInput(className(), "stop");
}

void InterceptedActionInput::pause()
{
    // Pauses are counted, not flagged: after two calls to pause it takes two calls to resume to
    // bring the count back to 0.
    ++_pauses;
    logInput(className(), "pause");
}

void InterceptedActionInput::resume()
{
    // A resume without a pause leaves the input running.
    int pauses = _pauses.load();
    // A failed exchange loads the current count into pauses, so the test for more than 0 is made
    // again on each round. With a count of 1 and two threads resuming at once, one swaps 1 for 0;
    // the other fails, sees 0 and leaves. A plain decrement after the test could take the count to
    // -1, and the next pause would then only bring it to 0.
    while (pauses > 0 && !_pauses.compare_exchange_weak(pauses, pauses - 1)) {
    }
    logInput(className(), "resume");
}

void InterceptedActionInput::setActionController(ActionController* controller)
{
    // Only the pointer is kept; none of the methods here calls through it.
    _controller = controller;
    logInput(className(), "setActionController");
}

void InterceptedActionInput::onTrustedPidsChanged(const PIDVec& /*pids*/)
{
    logInput(className(), "onTrustedPidsChanged");
}

FileProcessActionInput::FileProcessActionInput()
{
    // The callback is bound to this very object, so a status query for ModuleName is answered by
    // getStatus below.
    AutoDiagnostics::instance().registerModule(
        ModuleName, StatusCallback_t::make<FileProcessActionInput, &FileProcessActionInput::getStatus>(this));
}

FileProcessActionInput::~FileProcessActionInput() = default;

const char* FileProcessActionInput::className() const
{
    return "FileProcessActionInput";
}

ERR_TYPE FileProcessActionInput::start()
{
    return InterceptedActionInput::start();
}

void FileProcessActionInput::stop()
{
    InterceptedActionInput::stop();
}

// The return value and the report say different things: the call returns true, while the report it
// fills in has status false and the error MODULE_STATUS_FAILURE. A caller has to read the report
// to learn the state.
bool FileProcessActionInput::getStatus(ModuleStatus& status)
{
    status.status = false;
    status.message = "stub";
    status.error = MODULE_STATUS_FAILURE;
    return true;
}

} // namespace Intercept
} // namespace Tivor
