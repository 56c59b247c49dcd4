// Stand-ins for the engine client modules, until they are built.

#include "Tivor/Intercept/FileProcessActionInput.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/QIVProxy.h"
#include "Tivor/QivdManager.h"
#include "Tivor/StubLog.h"

namespace Tivor {

namespace QIVAPI {

// Gives the engine client's pool, proxy and daemon supervisor bodies that mostly just log the
// call, each type reached through one process-wide instance built on first use. Only the
// supervisor keeps state: it pauses an input when it is set and resumes it on start().
QIVPool& QIVPool::instance()
{
    static Poco::SingletonHolder<QIVPool> holder;
    return *holder.get();
}

bool QIVPool::initialize()
{
    logStub("qivapi", "QIVPool::initialize");
    // Reports success without setting anything up, so callers that check the result carry on.
    return true;
}

void QIVPool::deinitialize(bool /*shutdown*/)
{
    logStub("qivapi", "QIVPool::deinitialize");
}

} // namespace QIVAPI

QIVProxy& QIVProxy::instance()
{
    static Poco::SingletonHolder<QIVProxy> holder;
    return *holder.get();
}

void QIVProxy::initialize()
{
    logStub("qivproxy", "QIVProxy::initialize");
}

void QIVProxy::deinitialize()
{
    logStub("qivproxy", "QIVProxy::deinitialize");
}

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
    // A null input is only stored, and start() then has nothing to resume.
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
    if (_input != nullptr && _inputPaused) {
        _input->resume();
        _inputPaused = false;
    }
}

void QivdManager::stop()
{
    logStub("qivd_mngr", "QivdManager::stop");
    std::lock_guard lock(_mutex);
    // Only the flag is cleared: the input is not paused, and a later start() gets past its early
    // return again.
    _running = false;
}

} // namespace Tivor
