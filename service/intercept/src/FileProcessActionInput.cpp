// Stand-in for the file and process interception input, until it is built.

#include "Tivor/Intercept/FileProcessActionInput.h"

#include "Tivor/AutoDiagnostics.h"
#include "Tivor/ModuleStatus.h"
#include "Tivor/StubLog.h"

#include <string>

namespace Tivor::Intercept {

namespace {
// The joined text is kept in a local, because logStub is given a plain character pointer that has
// to stay valid for the call.
void logInput(const char* operation)
{
    const std::string text = std::string("FileProcessActionInput::") + operation;
    logStub("fp_intr", text.c_str());
}
} // namespace

FileProcessActionInput::FileProcessActionInput()
{
    // Registered at construction, so a status can be asked for before init or start has run.
    AutoDiagnostics::instance().registerModule(
        ModuleName, StatusCallback_t::make<FileProcessActionInput, &FileProcessActionInput::getStatus>(this));
}

FileProcessActionInput::~FileProcessActionInput() = default;

int FileProcessActionInput::init()
{
    logInput("init");
    return ERR_SUCCESS;
}

int FileProcessActionInput::start()
{
    logInput("start");
    return ERR_SUCCESS;
}

void FileProcessActionInput::stop()
{
    logInput("stop");
}

void FileProcessActionInput::postResponse(int /*eventId*/, int /*verdict*/, unsigned /*value*/)
{
    logInput("postResponse");
}

void FileProcessActionInput::setTrustedPids(const PIDVec& /*pids*/)
{
    logInput("setTrustedPids");
}

void FileProcessActionInput::pause()
{
    // Pauses nest: two of them need two resumes to bring the count back to 0.
    ++_pauses;
    logInput("pause");
}

void FileProcessActionInput::resume()
{
    // A resume without a pause leaves the input running.
    int pauses = _pauses.load();
    // The test for zero and the subtraction must be one step. With a count of 1 and two concurrent
    // resumes, one stores 0; the exchange of the other fails, reloads pauses as 0 and ends the
    // loop.
    while (pauses > 0 && !_pauses.compare_exchange_weak(pauses, pauses - 1)) {
    }
    logInput("resume");
}

// The failure is reported in the fields of status, not by the return value, which is true.
bool FileProcessActionInput::getStatus(ModuleStatus& status)
{
    status.status = false;
    status.message = "stub";
    status.error = MODULE_STATUS_FAILURE;
    return true;
}

} // namespace Tivor::Intercept
