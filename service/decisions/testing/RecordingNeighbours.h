#pragma once

#include "Tivor/Decisions/EngineUpload.h"
#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/QIVAPI/QIVPool.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Tivor::Testing {

// A quarantine that records each call ("add <path> exclude backup", "restore <path>", ...)
// and answers as scripted. Excluded paths are those added with exclude.
class RecordingQuarantine : public Intercept::IQuarantine {
public:
    bool isExcluded(const std::string& path, int opened) override;
    bool add(Sample* sample, bool exclude, bool backup) override;
    bool restoreSample(Sample* sample) override;
    bool getInfo(const std::string& originalPath, Intercept::QuarantineItemInfo& item) override;
    size_t getItemAsBuffer(const std::string& originalPath, char*& buffer) override;

    std::vector<std::string> calls() const;

    bool addResult = false;
    bool backupResult = false;
    bool restoreResult = false;
    bool knowsItem = false;
    std::string itemContent;

private:
    void record(const std::string& call);

    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
    std::set<std::string> _excluded;
};

// An engine that records the upload calls and the records they carried, and answers as
// scripted. Its one instance has a recognisable handle.
class RecordingEngineUpload : public IEngineUpload {
public:
    QIVAPI::QivapiObject* acquire() override;
    void release(QIVAPI::QivapiObject* object) override;
    uint32_t openItem(QIVAPI_CLID clid, INFO_ITEM* info, QIVAPI_ITEM* item) override;
    uint32_t sendFile(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_DETECTION_INFO* detection) override;
    uint32_t closeItem(QIVAPI_CLID clid, QIVAPI_ITEM* item) override;

    std::vector<std::string> calls() const;

    bool lends = true;
    uint32_t openResult = 0;
    uint32_t sendResult = 0;
    // The records as opened and sent, byte for byte.
    std::string infoBytes;
    std::string detectionBytes;
    // What the path in the opened item held, read while it was open.
    std::string sentContent;
    mode_t sentMode = 0;

private:
    void record(const std::string& call);

    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
    QIVAPI::QivapiObject _object;
};

} // namespace Tivor::Testing
