#pragma once

// Stand-in for the web-security engine until the URL engine is built: created
// by the main object's Init and never initialised; its URL operations answer
// as a disabled feature does.

#include "RAVOException.h"
#include "RAVOObject.h"
#include "UrlCat.h"
#include "drx/RefCount.h"

#include <string>

namespace RAVOSDK {

class CSessionBroker;

class CRozIzuEngine : public CRefCountNumber {
public:
    explicit CRozIzuEngine(CSessionBroker& broker) : m_broker(broker) {}

    bool IsInitialized() const { return false; }
    CPtr<CUrlCat> ClassifyUrl(const char* url);
    void LoadCache(const char* path);
    void SaveCache(const char* path, bool preloaded, int32_t number);
    CPtr<CUrlCatList> GetCatList();
    void Stop() {}

private:
    CSessionBroker& m_broker;
};

} // namespace RAVOSDK
