// One analysis of a virtual file and its report. Each analysis carries a private copy of the
// instance's settings to its callback, so analyses running at once share nothing writable and a
// settings change only touches analyses that start after it.
#include "zetavs.h"

#include "CloudVerdict.h"
#include "ResultCodes.h"
#include "FileElement.h"
#include "zetcoord_layers.h"

#include <cstring>

namespace {

// Carries an analysis from the client's configuration to the record its callback receives.
// AVSDetectVirus derives flags and mode from the settings, puts a copy of the settings on the heap
// and starts the coordinator with lpfCallback. That callback consults the cloud, frees the copy
// and has FillInfoMalware turn the configuration and detection items into a record. The client
// must store its own callback in the configuration before the analysis, because lpfCallback looks
// for it only there.
constexpr uint32_t kFailure = 1;

// Analysis configuration items.
constexpr uint32_t kDetectionHandle = 0x0401011A;
constexpr uint32_t kAnalysisMode = 0x0401011E;
constexpr uint32_t kAnalysisFlags = 0x0401011F;
constexpr uint32_t kResultCallback = 0x04010121;
constexpr uint32_t kCallbackContext = 0x04010122;
constexpr uint32_t kCloudFlag = 0x04010123;
constexpr uint32_t kCloudValue = 0x04010124;
constexpr uint32_t kCloudVerdict = 0x04010125;
// Detection items.
constexpr uint32_t kStatus = 0x04020128;
constexpr uint32_t kClass = 0x0402012A;
constexpr uint32_t kType = 0x0402012B;
constexpr uint32_t kAction = 0x0402012C;
constexpr uint32_t kExtra1 = 0x0402012D;
constexpr uint32_t kExtra2 = 0x0402012E;
constexpr uint32_t kSubType = 0x04020131;
constexpr uint32_t kSecondCloudFlag = 0x040201E4;

constexpr uint32_t kFlagsWithoutSetting11 = 19;
constexpr uint32_t kSuspiciousType = 20;
// Start value for the verdict in FillInfoMalware. It lies outside 0 to 3, so an unreadable item
// selects neither the cloud branch nor the signature branch and the record ends up marked as
// failed.
constexpr uint32_t kNoVerdict = 4;
constexpr uint32_t kCloudType = 100;

ZETFWDAT_OBJECT* object(void* p)
{
    return static_cast<ZETFWDAT_OBJECT*>(p);
}

// What an analysis carries to its callback: the settings as they were at its start, and the
// element analysed, whose content the cloud is asked about.
struct AnalysisCopy {
    AVS_INSTANCE settings;
    ZETFWDAT_OBJECT* element;
};


// Reads one item into *value; a failed read leaves *value as it was.
ZETRESULT readItem(COORD_CLID* coordinator, void* from, uint32_t item, void* value, uint32_t size)
{
    // A detection handle of 0 becomes a null pointer, so it is refused here and the coordinator is
    // not asked.
    if (from == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return COORD_ANALYZER_AnalysisConfigGetItem(coordinator, object(from), item, value, &size);
}

// The size asked for is that of the target's type, so changing a variable's width also changes the
// request sent to the coordinator.
template <typename T>
ZETRESULT readItem(COORD_CLID* coordinator, void* from, uint32_t item, T* value)
{
    return readItem(coordinator, from, item, value, sizeof(T));
}

// Zero stays zero whatever the settings say. Otherwise keepFlags decides whether the caller's
// flags survive or are replaced by 19, and the other settings add to that: with keepFlags 0 and
// both heuristics and setting12 on, the result is 19 + 4 + 8 = 31.
uint32_t analysisFlags(const AVS_INSTANCE& avs, uint32_t flags)
{
    if (flags == 0)
        return 0;
    if (avs.keepFlags == 0)
        flags = kFlagsWithoutSetting11;
    if (avs.heuristics != 0)
        flags += 4;
    if (avs.setting12 != 0)
        flags += 8;
    if (avs.setting13 != 0)
        flags += 0x800000;
    return flags;
}

// Heuristics count only together with setting6: all three settings on give 1 + 4 + 2 = 7, while
// heuristics alone give 0.
uint32_t analysisMode(const AVS_INSTANCE& avs)
{
    uint32_t mode = 0;
    if (avs.setting6 != 0)
        mode += 1;
    if (avs.setting7 != 0)
        mode += 4;
    if (avs.heuristics != 0 && avs.setting6 != 0)
        mode += 2;
    return mode;
}

} // namespace

extern "C" {

uint32_t AVSAnalysisConfigCreate(AVS_INSTANCE* avs, void* file, void** out)
{
    if (avs == nullptr || avs->coordinator == nullptr || file == nullptr || out == nullptr)
        return kFailure;
    ZETFWDAT_OBJECT* element = elementOf(file);
    if (element == nullptr)
        return kFailure;
    ZETFWDAT_OBJECT* created = nullptr;
    // The caller's pointer is written only on success; the configuration is then given back
    // through AVSAnalysisConfigFree.
    if (zetFailed(COORD_ANALYZER_AnalysisConfigCreate(avs->coordinator, element, &created)))
        return kFailure;
    *out = created;
    return 0;
}

uint32_t AVSAnalysisConfigSetItem(AVS_INSTANCE* avs, void* configuration, uint32_t item, const void* value, uint32_t size)
{
    if (avs == nullptr || avs->coordinator == nullptr)
        return kFailure;
    // Clients use the short item numbers of Settings.cpp. Item 3 becomes 0x04010121 and item 4
    // becomes 0x04010122, the callback and context that lpfCallback reads back.
    const auto mapped = static_cast<uint32_t>(COORD_ITem_convert(item));
    return zetFailed(COORD_ANALYZER_AnalysisConfigSetItem(avs->coordinator, object(configuration), mapped, value, size))
        ? kFailure
        : 0;
}

uint32_t AVSAnalysisConfigGetItem(AVS_INSTANCE* avs, void* configuration, uint32_t item, void* buffer, uint32_t* size)
{
    if (avs == nullptr || avs->coordinator == nullptr)
        return kFailure;
    const auto mapped = static_cast<uint32_t>(COORD_ITem_convert(item));
    return zetFailed(COORD_ANALYZER_AnalysisConfigGetItem(avs->coordinator, object(configuration), mapped, buffer, size))
        ? kFailure
        : 0;
}

void AVSAnalysisConfigFree(AVS_INSTANCE* avs, void* configuration)
{
    if (avs != nullptr && avs->coordinator != nullptr && configuration != nullptr)
        COORD_ANALYZER_AnalysisConfigFree(avs->coordinator, object(configuration));
}

uint32_t AVSDetectVirus(AVS_INSTANCE* avs, void* file, void* configuration)
{
    if (avs == nullptr || file == nullptr || configuration == nullptr || avs->coordinator == nullptr)
        return kFailure;
    uint32_t flags = 0;
    // The flags build on what the client stored in the configuration, and an unreadable item
    // leaves them at 0. The mode below comes from the settings alone and replaces any value the
    // client stored.
    if (!zetFailed(readItem(avs->coordinator, configuration, kAnalysisFlags, &flags)))
        flags = analysisFlags(*avs, flags);
    const uint32_t mode = analysisMode(*avs);
    // Lives on the heap because the callback receives it as its context and frees it. Once the
    // analysis is accepted, this function must not touch it again.
    auto* context = static_cast<AnalysisCopy*>(Pmalloc(sizeof(AnalysisCopy)));
    if (context == nullptr)
        return kFailure;
    *context = AnalysisCopy {*avs, elementOf(file)};
    // Both items have to be in the configuration before the analysis starts.
    COORD_ANALYZER_AnalysisConfigSetItem(avs->coordinator, object(configuration), kAnalysisFlags, &flags, sizeof flags);
    COORD_ANALYZER_AnalysisConfigSetItem(avs->coordinator, object(configuration), kAnalysisMode, &mode, sizeof mode);
    const ZETRESULT r = COORD_ANALYZER_Analize(avs->coordinator, elementOf(file), object(configuration),
        &lpfCallback, context);
    if (zetFailed(r)) {
        // A refused analysis never reaches the callback, so the copy is still ours. The
        // coordinator frees nothing it was handed on failure.
        Pfree(context);
        return kFailure;
    }
    return 0;
}

uint32_t lpfCallback(void* configuration, void* context)
{
    COORD_CLID* coordinator = nullptr;
    uint32_t keepSuspicious = 0;
    if (context != nullptr) {
        const auto* copy = static_cast<const AnalysisCopy*>(context);
        // Taken out of the copy now, because both values are still needed after it is freed.
        coordinator = copy->settings.coordinator;
        keepSuspicious = copy->settings.keepSuspicious;
        // Has to run before the copy is freed, since it reads the settings by reference, and
        // before FillInfoMalware, which reads the cloud items it writes.
        zetavs::consultCloud(coordinator, copy->element, configuration, copy->settings);
        Pfree(context);
    }
    uint32_t callback = 0;
    uint32_t callerContext = 0;
    if (zetFailed(readItem(coordinator, configuration, kResultCallback, &callback)))
        callback = 0;
    if (zetFailed(readItem(coordinator, configuration, kCallbackContext, &callerContext)))
        callerContext = 0;
    // Without a client callback there is nobody to report to. The copy is already freed at this
    // point, so leaving here leaks nothing.
    if (callback == 0)
        return kFailure;
    // Lives on this stack frame: a client that needs the record after its callback returns must
    // copy it.
    AVS_MALWARE_INFO record;
    FillInfoMalware(coordinator, configuration, keepSuspicious, 0, &record);
    // The configuration holds function and context as 32-bit words, so both addresses must fit in
    // 32 bits.
    auto* function = reinterpret_cast<AVS_RESULT_CALLBACK>(static_cast<uintptr_t>(callback));
    return function(&record, reinterpret_cast<void*>(static_cast<uintptr_t>(callerContext)));
}

void FillInfoMalware(
    COORD_CLID* coordinator, void* configuration, uint32_t keepSuspicious, uint32_t, AVS_MALWARE_INFO* record)
{
    if (coordinator == nullptr || configuration == nullptr || record == nullptr)
        return;
    // Failed reads leave their target alone, so a field whose item cannot be read stays 0.
    std::memset(record, 0, sizeof *record);
    record->kind = 3;
    record->configuration = configuration;
    ZETRESULT status = ZET_E_FAIL;
    uint32_t verdict = kNoVerdict;
    readItem(coordinator, configuration, kCloudVerdict, &verdict);
    uint32_t detection = 0;
    // A cloud verdict of 1 to 3 takes precedence and the signatures' detection is not read at all.
    // Verdict 2, for example, gives id 116, subtype 32 and type 100.
    if (verdict >= 1 && verdict <= 3) {
        static constexpr uint32_t kIds[] = {115, 116, 117};
        static constexpr uint32_t kSubTypes[] = {31, 32, 32};
        record->malwareId = kIds[verdict - 1];
        record->subType = kSubTypes[verdict - 1];
        record->malwareType = kCloudType;
        record->extra1 = 1;
        record->extra2 = 1;
        status = ZET_OK;
    } else if (verdict == 0 && !zetFailed(readItem(coordinator, configuration, kDetectionHandle, &detection))) {
        void* found = reinterpret_cast<void*>(static_cast<uintptr_t>(detection));
        uint32_t read = 0;
        // Read into a separate variable so that a failed read keeps ZET_E_FAIL as the status.
        if (!zetFailed(readItem(coordinator, found, kStatus, &read)))
            status = read;
        if (!zetFailed(status)) {
            // The class item is a single byte, widened into malwareType; the type item fills
            // malwareId.
            uint8_t cls = 0;
            readItem(coordinator, found, kSubType, &record->subType);
            readItem(coordinator, found, kClass, &cls);
            record->malwareType = cls;
            readItem(coordinator, found, kType, &record->malwareId);
            // Type 20 with subtype 40 or 23 is dropped unless keepSuspicious is set. The record
            // then shows no type, id or subtype, action and extras keep their zeros, and failed
            // stays 0 because the status was good.
            if (keepSuspicious == 0 && record->malwareType == kSuspiciousType
                && (record->subType == 40 || record->subType == 23)) {
                record->malwareType = 0;
                record->malwareId = 0;
                record->subType = 0;
            } else {
                readItem(coordinator, found, kAction, &record->action);
                readItem(coordinator, found, kExtra1, &record->extra1);
                readItem(coordinator, found, kExtra2, &record->extra2);
            }
        }
    }
    record->failed = zetFailed(status) ? 1 : 0;
    readItem(coordinator, configuration, kCloudFlag, &record->cloudFlag);
    // consultCloud writes this flag after the verdict and the value, so a nonzero flag from it
    // means both writes were already made.
    if (record->cloudFlag == 0)
        return;
    readItem(coordinator, configuration, kCloudValue, &record->cloudValue);
    // After a cloud verdict of 1 to 3 the handle is still 0, readItem refuses it and the field
    // keeps its 0.
    readItem(coordinator, reinterpret_cast<void*>(static_cast<uintptr_t>(detection)), kSecondCloudFlag,
        &record->secondCloudFlag);
}

} // extern "C"
