// Stand-in for the engine client's supervisor of the engine daemon, until it is built.

#include "Tivor/QivdManager.h"

#include "Tivor/Intercept/FileProcessActionInput.h"
#include "Tivor/StubLog.h"

namespace Tivor {

// Keeps the input handed to it paused until a start() that finds the manager not running, with one
// mutex guarding the input pointer and both flags.
QivdManager& QivdManager::instance()
{
    static Poco::SingletonHolder<QivdManager> holder;
    return *holder.get();
}

void QivdManager::setFileProcessInput(Intercept::FileProcessActionInput* input)
{
    logStub("qivd_mngr", "QivdManager::setFileProcessInput");
    std::lock_guard lock(_mutex);
    _input = input;
    if (_input != nullptr && !_inputPaused) {
        _input->pause();
        _inputPaused = true;
    }
}

void QivdManager::start()
{
    logStub("qivd_mngr", "QivdManager::start");
    std::lock_guard lock(_mutex);
    if (_running)
        return;
    _running = true;
    // Resumes only what setFileProcessInput() paused; clearing the flag keeps a later start() from
    // resuming the same input twice.
    if (_input != nullptr && _inputPaused) {
        _input->resume();
        _inputPaused = false;
    }
}

void QivdManager::stop()
{
    logStub("qivd_mngr", "QivdManager::stop");
    std::lock_guard lock(_mutex);
    _running = false;
}

} // namespace Tivor
