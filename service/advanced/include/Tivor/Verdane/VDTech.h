#pragma once

// The copy of a sample that travels through the task processor's queue, and the reporting
// pass its worker runs over it.

#include "Tivor/Sample/Sample.h"
#include "Tivor/Verdane/VdTaskProcessor.h"
#include "Tivor/Verdane/VerdictCacheAccess.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tivor::Verdane {

struct VdTaskProcessor::VDTaskSample {
    VDTaskSample(const Sample* sample, bool cacheHit, unsigned char logFlags,
                 std::function<bool(const std::string&)> isHashSent);

    static int getSampleFieldInt(const Sample* sample, Sample::SampleKey key);
    static std::string getSampleFieldString(const Sample* sample, Sample::SampleKey key);
    static int getEventKind(const Sample* sample);
    static int getActionCategory(const Sample* sample);

    int profile = 0;
    int eventKind = -1;
    int targetKind = 2;
    int actionCategory = 0;
    int fileId = -1;
    std::string processPath;
    int pid = -1;
    int ppid = -1;
    int uid = -1;
    int actionResult = -1;
    int detectionId = -1;
    int malwareType = -1;
    int malwareSubtype = -1;
    int technologyId = -1;
    int filterReason = -1;
    int quarantineElementSize = -1;
    std::string fileName;
    std::string fileMd5;
    std::string discardInfo;
    std::string eventText;
    bool cacheHit = false;
    std::function<bool(const std::string&)> isHashSent;
    unsigned char logFlags = 0;
};

class VdTaskProcessor::VDTech {
public:
    // Where a file that is sent is copied first; the engine reads only the copy.
    VDTech(const VDTaskSample* sample, XEVEngine* engine, VerdictCacheAccess& cache, std::string spoolFolder);

    bool processTask();

    int sendStatus() const { return _sendStatus; }
    const std::string& fileMd5() const { return _fileMd5; }

    static std::string _escapeText(const std::string& text);
    std::string _getDiscardInfoString() const;
    static bool _isMD5Enabled(const std::string& path);

    int _getMalwareCategory() const;
    int _getActionCode() const;
    int _getDetectionSource() const;
    int _getDetectionId() const;

    // The record lines, as handed to the engine.
    std::string sendFileRecord() const;
    std::string quarantinedRecord() const;
    std::string elementBlockedRecord() const;
    std::string actuationRecord() const;
    std::string interceptedOpRecord() const;

private:
    friend class VDTechPeer;

    bool _fillUpSampleData();
    bool _sendFileNeeded();
    bool _sendFile();
    bool _logSendFile();
    bool _logQuarantined();
    bool _logElementBlocked();
    bool _logActuation();
    bool _logInterceptedOp();
    VerdictCacheEntry _searchAndUpdateCache(const std::string& path);
    // The copy of the file in the spool folder, made through a descriptor that follows no
    // link, with its digest; empty when the file is no longer the one that was checked.
    std::string spoolCopy(std::string& digest) const;
    bool send(const std::string& line, int level, const char* what) const;

    const VDTaskSample* _sample;
    XEVEngine* _engine;
    VerdictCacheAccess& _cache;
    std::string _spoolFolder;
    int _sendStatus = 0;
    std::string _fileMd5;
    int64_t _fileDataTime = 0;
    std::string _processMd5;
    int64_t _cacheCreationTime = 0;
    int64_t _cacheUpdateTime = 0;
};

} // namespace Tivor::Verdane
