/*
 * Forwards three interfaces to the process-wide managers, the engine client pool and the Qivapi
 * functions, so decisions and technologies depend on the interfaces alone. Each singleton is
 * looked up when a call arrives, not when the adapters are made. The only state kept here is the
 * detection callback, which makeDecisionNeighbours() moves into the technologies' adapter.
 */
#include "Tivor/App/DecisionNeighbours.h"

#include "Tivor/QivapiClient/QivapiClient.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/Quarantine/QuarantineManager.h"
#include "Tivor/Reports/ReportManager.h"
#include "Tivor/SysGuard/SysComponentGuard.h"

namespace Tivor {

namespace {

class ProcessQuarantine : public Intercept::IQuarantine {
public:
    bool isExcluded(const std::string& path, int opened) override
    {
        return QuarantineManager::instance().isExcluded(path, opened);
    }
    bool add(Sample* sample, bool exclude, bool backup) override
    {
        return QuarantineManager::instance().add(sample, exclude, backup);
    }
    bool restoreSample(Sample* sample) override { return QuarantineManager::instance().restoreSample(sample); }
    bool getInfo(const std::string& originalPath, Intercept::QuarantineItemInfo& item) override
    {
        // The manager fills its own item type first, and three values are copied over only on
        // success, so the caller's item is left untouched when false is returned.
        QuarantinedInfoItem info;
        if (!QuarantineManager::instance().getInfo(originalPath, info))
            return false;
        item.originalPath = info.discard.originalPath;
        item.flags = info.discard.flags;
        item.size = info.discard.size;
        return true;
    }
    size_t getItemAsBuffer(const std::string& originalPath, char*& buffer) override
    {
        return QuarantineManager::instance().getItemAsBuffer(originalPath, buffer);
    }
};

class ProcessEngineUpload : public IEngineUpload {
public:
    QIVAPI::QivapiObject* acquire() override
    {
        return QIVAPI::QIVPool::instance().acquireQIV(QIVAPI::QIVTYPE_ON_DEMAND);
    }
    void release(QIVAPI::QivapiObject* object) override
    {
        // The type must be the one acquire() used, so that the object goes back to the pool under
        // the type it was taken with; change both together.
        QIVAPI::QIVPool::instance().releaseQIV(object, QIVAPI::QIVTYPE_ON_DEMAND);
    }
    uint32_t openItem(QIVAPI_CLID clid, INFO_ITEM* info, QIVAPI_ITEM* item) override
    {
        // The library's result code is passed on unchanged here and in the two calls below, so
        // callers have to check it themselves.
        return Qivapi_OpenItem(clid, info, item);
    }
    uint32_t sendFile(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_DETECTION_INFO* detection) override
    {
        return Qivapi_SendFile(clid, item, detection);
    }
    uint32_t closeItem(QIVAPI_CLID clid, QIVAPI_ITEM* item) override { return Qivapi_CloseItem(clid, item); }
};

class ProcessTechNeighbours : public Intercept::TechNeighbours {
public:
    void incStatCounter(int counter, uint64_t amount) override
    {
        ReportManager::instance().incStatCounter(counter, amount);
    }
    void incUrlStatCounter(uint32_t category, bool allowed) override
    {
        ReportManager::instance().incUrlStatCounter(category, allowed);
    }
    explicit ProcessTechNeighbours(std::function<void(const std::string&)> detected) : _detected(std::move(detected))
    { }
    bool isProtected(const std::string& path) override { return SysComponentGuard::instance().isProtected(path); }
    void fileDetected(const std::string& path) override
    {
        // The callback is empty by default, and calling an empty std::function throws
        // std::bad_function_call. It is not reassigned after construction, so calls from several
        // threads only read it, but the callback itself must cope with running concurrently.
        if (_detected)
            _detected(path);
    }

private:
    std::function<void(const std::string&)> _detected;
};

} // namespace

DecisionNeighbours makeDecisionNeighbours(std::function<void(const std::string& path)> fileDetected)
{
    // The initializers follow the order of the struct's members: quarantine, upload,
    // techNeighbours.
    return DecisionNeighbours{std::make_unique<ProcessQuarantine>(), std::make_unique<ProcessEngineUpload>(),
                              std::make_unique<ProcessTechNeighbours>(std::move(fileDetected))};
}

} // namespace Tivor
