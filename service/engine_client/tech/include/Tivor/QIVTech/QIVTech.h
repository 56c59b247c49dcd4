#pragma once

#include "Tivor/QivapiClient/QivapiClient.h"
#include "Tivor/Intercept/PerformedAction.h"
#include "Tivor/Sample/QIVTechConfig.h"
#include "Tivor/QIVTech/QIVTechContext.h"
#include "Tivor/Sample/Tech.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace Tivor {

class Sample;

namespace QIVAPI {
class QivapiObject;
}

// Owned copies of the engine's reports, one per analysed item: NumMalware 1, Malware one
// owned record, Path an owned text or null.
using QIVAPISampleContainer = std::deque<QIVAPI_INFO_MALWARE*>;

// Has the engine analyse one file sample (or quarantined item) through a pooled engine
// instance, and turns its reports into sample properties, member events for archives, a
// verdict-cache record and statistics. Used by one thread: analyze once, then
// updateStatCounter, then destroyed.
class QIVTech : public Tech {
public:
    // Analysis statuses of AVCoreAnalyze: bit 0 success, bit 3 the cloud took part.
    enum : uint32_t { StatusAnalysed = 1, StatusFailed = 2, StatusAbortedForCloud = 4, StatusCloud = 9 };

    QIVTech(Sample* sample, QIVTechConfig* config, QIVAPI::QIVType type, const QIVTechContext& context);
    ~QIVTech() override;
    QIVTech(const QIVTech&) = delete;
    QIVTech& operator=(const QIVTech&) = delete;

    // True when the engine analysed the item, with or without detections.
    bool analyze() override;
    void updateStatCounter() override;
    TechFailure failure() const override { return _failure; }
    const char* failureReason() const override { return _failureReason; }
    // How a failing engine call counts: the engine out of reach, or the item refused.
    static TechFailure failureOf(uint32_t code);

    // The process held responsible for the sample's file (the parent for an execution).
    static void fillProcessPath(Sample* sample);
    static void fillSampleMD5(Sample* sample, const uint8_t* digest, size_t length);
    static PerformedAction Qivapi2ProductPerformedAction(int code);
    // The decisive record: the last one recommending disinfection, else the first.
    static QIVAPI_MALWARE aggregateQIVSamples(const QIVAPI_INFO_MALWARE* report);
    static QIVAPI_MALWARE aggregateQIVSamples(const QIVAPISampleContainer* container);
    // Names of the engine's action codes for log texts; null for a code without one.
    static const char* actionName(uint32_t code);

    static uint32_t antiMalwareCallbackAnalyze(QIVAPI_CLID clid, QIVAPI_ITEM item, uint32_t functionality,
                                               void* data, void* userData);

private:
    friend class QIVTechPeer;

    uint32_t AVCoreAnalyze();
    uint32_t openItem(QIVAPI::QivapiObject* object, INFO_ITEM* info, QIVAPI_ITEM* item, char** buffer);
    uint32_t configureObject(QIVAPI::QivapiObject* object, bool restore);
    int doAnalysis(QIVAPI::QivapiObject* object, QIVAPI_ITEM item);
    uint32_t onReport(const QIVAPI_INFO_MALWARE* report);
    bool verifyFile(const struct stat& before) const;
    // The status of what the engine reads: the held open's descriptor, else the path.
    bool statItem(struct stat& status) const;
    // Whether the file is above the size limit of its road; then the failure is set.
    bool tooLarge(const struct stat& status);
    static bool sameIdentity(const struct stat& before, const struct stat& after);
    void recordIdentity(bool sameFile, const struct stat& before, const std::string& md5);
    void classifying(QIVAPISampleContainer& classified, QIVAPISampleContainer& unclassified) const;
    bool processMalwares(QIVAPISampleContainer* classified, QIVAPI_MALWARE* result);
    void postMalwaresNotification(Sample* member);
    void markDetectedFile();
    static void fillSampleMalwareInfo(Sample* sample, const QIVAPI_MALWARE& record);
    static int getDetectionType(const QIVAPI_MALWARE& record);
    bool isGatedOn(int detectionType) const;
    static bool hasCloudDetections(const QIVAPISampleContainer& container);
    // A member the engine reported as not analysed: "<file>/<member path>", why, and the text
    // its event carries.
    struct NotAnalysed {
        std::string path;
        std::string reason;
        std::string text;
    };
    // The name of the event posted for each of them.
    static inline const std::string NotAnalysedEvent = "NOT_ANALYSED";
    std::vector<NotAnalysed> notAnalysedMembers(const QIVAPISampleContainer& unclassified) const;
    void postNotAnalysedNotification(const NotAnalysed& member);
    static std::string toHexString(const uint8_t* bytes, size_t length);
    bool updateCache(bool cloud, const QIVAPI_MALWARE& record, const struct stat& before);
    // Whether a process may hold the analysed file open for writing or mapped shared-writable
    // (or that cannot be told): asked of the held descriptor, or of the file the path names.
    bool mayBeWritten(const struct stat& analysed) const;
    static void freeEntry(QIVAPI_INFO_MALWARE* entry);
    // Drops what a read of bytes since changed reported, before the file is read again.
    void forgetReports();

    QIVTechContext _context;
    Sample* _sample;
    bool _pingSample;
    std::string _path;
    // The name the engine opens: the path, or a name of the held open's descriptor.
    std::string _item;
    QIVTechConfig _config;
    QIVAPISampleContainer _samples;
    QIVAPI::QIVType _type;
    int32_t _detected = 0;
    TechFailure _failure = TechFailure::none;
    const char* _failureReason = nullptr;
};

} // namespace Tivor
