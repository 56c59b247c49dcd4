#pragma once

#include "Tivor/QivapiClient/QivapiClient.h"

#include <cstdint>

namespace Tivor {

namespace QIVAPI {
struct QivapiObject;
}

// The engine calls that send a file to the maker's analysis, as the actions see them.
// The wiring hands in the implementation over the engine client pool and library; where
// none is handed in, no instance is ever lent, with an ERROR naming it.
class IEngineUpload {
public:
    virtual ~IEngineUpload() = default;
    // An on-demand engine instance, waiting until one is free; null when there is none.
    virtual QIVAPI::QivapiObject* acquire() = 0;
    virtual void release(QIVAPI::QivapiObject* object) = 0;
    virtual uint32_t openItem(QIVAPI_CLID clid, INFO_ITEM* info, QIVAPI_ITEM* item) = 0;
    virtual uint32_t sendFile(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_DETECTION_INFO* detection) = 0;
    virtual uint32_t closeItem(QIVAPI_CLID clid, QIVAPI_ITEM* item) = 0;
};

// The engine that is not there, for those handed none. It keeps no state.
IEngineUpload& absentEngineUpload();

} // namespace Tivor
