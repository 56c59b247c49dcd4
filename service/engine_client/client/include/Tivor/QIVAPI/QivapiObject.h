#pragma once

#include "Tivor/QivapiClient/QivapiClient.h"

#include <cstdint>

namespace Tivor::QIVAPI {

// One engine instance held by the service, with what it was last configured for.
class QivapiObject {
public:
    QivapiObject() = default;
    // Frees the instance when the engine still knows it; a handle the engine
    // forgot is dropped without a call.
    ~QivapiObject();
    QivapiObject(const QivapiObject&) = delete;
    QivapiObject& operator=(const QivapiObject&) = delete;

    // Back to the initial values; the handle is forgotten, not freed.
    void reset();

    static void destroyCLID(QIVAPI_CLID clid);

    QIVAPI_CLID clid = nullptr;
    int64_t configGeneration = -1;
    int64_t sessionID = -1;
    bool cloudEnabled = false;
    // The archive option as the pool configured it for the engine type; a sample that asks for
    // another value sets it for its own analysis and puts this one back.
    bool analyzePacked = false;
    int32_t connectionStatus = 2;
};

} // namespace Tivor::QIVAPI
