// Analysis of an open item: the antiviral subsystem is asked pass by pass and
// answers through DetectionCallback, possibly on another thread; archive members
// and mail parts are walked; the results reach the caller as QIVAPI_MALWARE
// records through its callback.
#include "Internal.h"

#include "zetalloc.h"

#include <cstring>
#include <new>

namespace {

// Scans one opened item and turns the subsystem's detections into result records for the caller's
// callback. The entry point holds the update lock, checks its arguments and builds an Analysis
// that carries instance, item and callback through the call. The item itself is scanned first;
// then, if it has contents and the options permit, its packed members or mail parts go through the
// same pass loop. A pass starts a detection, waits on a semaphore that DetectionCallback releases,
// and may then ask the cloud again or act on the file. The options set on the instance beforehand
// steer these steps.
constexpr std::uint32_t kMaxRecords = 10;
constexpr std::uint32_t kResultKind = QIVAPI_ANTIMALWARE_FUNCTIONALITY;
constexpr std::uint32_t kFirstDetectionMode = 5000;
constexpr std::uint32_t kSecondDetectionMode = 6000;

// Whether the second answer, which carries the cloud's word, takes the place of the first: a
// class that weighs more (0 < 10 < 20 < 200 < 100) does, and the cloud's goodware (30) outweighs
// every local answer.
bool cloudAnswerReplaces(std::uint32_t first, std::uint32_t second)
{
    // Equal classes keep the first answer, and so does a first answer of 30 or of an unlisted
    // class. The numbers themselves do not rank: 100 replaces 200, but 200 does not replace 100.
    switch (first) {
    case 0: return second != 0;
    case 10: return second == 20 || second == 30 || second == 100 || second == 200;
    case 20: return second == 30 || second == 100 || second == 200;
    case 100: return second == 30;
    case 200: return second == 30 || second == 100;
    default: return false;
    }
}

// Meeting point of the waiting thread and DetectionCallback. The callback fills detection and
// result and then releases the semaphore; the waiting side reads them only after its wait. Whoever
// created the context deletes detection.
struct PassContext {
    HANDLE semaphore;
    AVS_DETECTION_RECORD* detection;
    std::uint32_t result;
};

void DetectionCallback(const AVS_DETECTION_RECORD* record, void* context)
{
    auto* pass = static_cast<PassContext*>(context);
    pass->result = 0;
    // A record without a class or without a type counts as no detection and leaves the pointer
    // null. Otherwise the pass gets a copy of its own, which it can change and keep after this
    // callback returns.
    if (record != nullptr && record->detectionClass != 0 && record->detectionType != 0) {
        pass->detection = new (std::nothrow) AVS_DETECTION_RECORD(*record);
        // With nothrow, a failed allocation travels back as result 1 instead of an exception
        // passing through the subsystem that made the call.
        if (pass->detection == nullptr)
            pass->result = 1;
    }
    // Must come last and on every path. Without it the waiting thread never wakes; once it wakes,
    // the context on its stack may go away, so nothing here may touch pass afterwards.
    PReleaseSemaphore(pass->semaphore, 1, nullptr);
}

enum class Action { Nothing, Delete, Disinfect };

Action actionFor(std::uint32_t recommended)
{
    switch (recommended) {
    case 1:   // delete
    case 7:   // confirm delete
    case 11:  // delete, not shown
        return Action::Delete;
    case 2:
        return Action::Disinfect;
    default:
        return Action::Nothing;
    }
}

// The class decides first, and only class 100 looks at the type. Class 20 with any type gives
// 0x200 and class 200 gives 0; class 100 gives 3 for type 22, 4 for type 106, and 1 for a type not
// listed, such as 101.
std::uint32_t typeFlagsFor(std::uint32_t detectionClass, std::uint32_t type)
{
    if (detectionClass == 20)
        return 0x200;
    if (detectionClass == 30)
        return 0x400;
    if (detectionClass != 100)
        return 0;
    if (type >= 21 && type <= 24)
        return 3;
    switch (type) {
    case 105: return 5;
    case 106: return 4;
    case 107: return 8;
    case 108: return 7;
    case 115: return 0x101;
    case 117: return 0x14;
    case 217: return 6;
    default: return 1;
    }
}

// For class 100, type 103 gives 8 and an unlisted type such as 101 gives 1; other classes have no
// subclass and give 0.
std::uint32_t subclassFor(std::uint32_t detectionClass, std::uint32_t type)
{
    if (detectionClass != 100)
        return 0;
    switch (type) {
    case 102: return 2;
    case 103: return 8;
    case 104: return 0x20;
    default: return 1;
    }
}

// Lives for one call and only borrows its pointers, freeing none of them. run calls single for the
// item, then mail or members for its contents, and these call single again for the pieces they
// find.
struct Analysis {
    QivapiInstance* instance;
    QIVAPI_ITEM item;
    QIVAPI_ANALYSIS_CALLBACK callback;
    void* context;
    void* as;

    const ZetasTable& z() const { return zetas(); }

    // Every nonzero answer becomes ZET_E_ABORTED, the one result on which the member walk stops
    // early.
    std::uint32_t report(QIVAPI_INFO_MALWARE& info)
    {
        LOG_ShowFuncData(kLogAnalysis, "CB", 1);
        const std::uint32_t answer = callback(instance, item, kResultKind, &info, context);
        LOG_ShowFuncData(kLogAnalysis, "CB", answer == 0 ? 0 : 2);
        return answer == 0 ? ZET_OK : ZET_E_ABORTED;
    }

    // One detection on the file, waited for. The first of a pass runs in mode 5000; the second,
    // which asks the cloud again, in mode 6000 with items 6 and 7 of its own.
    std::uint32_t detect(void* file, void* configuration, PassContext& pass, std::uint32_t mode, bool cloud)
    {
        // The configuration takes its items by address, so each value needs a named local to point
        // at. For the context this means the address of a pointer to pass, not the address of pass
        // itself.
        const AVS_DETECTION_CALLBACK cb = DetectionCallback;
        const PassContext* passAddress = &pass;
        const std::uint32_t zero = 0, first6 = 19, second7 = 7;
        const bool second = mode == kSecondDetectionMode;
        z().AVS_AnalysisConfigSetItem(as, configuration, 1, &mode);
        z().AVS_AnalysisConfigSetItem(as, configuration, 2, &zero);
        z().AVS_AnalysisConfigSetItem(as, configuration, 3, &cb);
        z().AVS_AnalysisConfigSetItem(as, configuration, 4, &passAddress);
        if (second) {
            z().AVS_AnalysisConfigSetItem(as, configuration, 6, &zero);
            z().AVS_AnalysisConfigSetItem(as, configuration, 7, &second7);
        } else {
            z().AVS_AnalysisConfigSetItem(as, configuration, 6, &first6);
        }
        // These two switches belong to the analysis system rather than to this configuration, so
        // they are set before every detection; otherwise the choice made for the previous file
        // would carry over.
        z().AVS_SetConfigInt(as, 6, cloud ? 1 : 0);
        z().AVS_SetConfigInt(as, 7, cloud ? 1 : 0);
        // Without a started detection no callback releases the semaphore, and the wait below would
        // never end.
        if (z().AVS_DetectVirus(as, file, configuration) != 0)
            return 0;
        if (cloud)
            z().AVS_AnalysisFlush(as);
        // The subsystem always answers once per started detection.
        PWaitForSingleObject(pass.semaphore, ZET_INFINITE);
        return pass.result;
    }

    // Option 12 of the instance and the configuration's own switch must both be on; either one at
    // 0 keeps the cloud out.
    bool cloudSwitchedOn() const { return instance->useCloud != 0 && CONFIG_Get()->cloudQueryEnabled != 0; }

    // A first answer without the cloud's word is asked again in mode 6000: the cloud fields of
    // that answer go into the first, and a cloud answer of a weightier class replaces it.
    void askCloudAgain(void* file, AVS_DETECTION_RECORD& first)
    {
        void* configuration = nullptr;
        if (z().AVS_AnalysisConfigCreate(as, file, &configuration) != 0)
            return;
        // A separate context keeps both records side by side for the comparison. The first
        // detection has been waited for by now, so its release cannot be taken for this one's.
        PassContext again{threadSemaphore(), nullptr, 0};
        detect(file, configuration, again, kSecondDetectionMode, cloudSwitchedOn());
        if (const AVS_DETECTION_RECORD* second = again.detection; second != nullptr) {
            // The cloud fields are taken over even when the class is not. A first answer of class
            // 100 and a second of class 20 keep class 100 with the second's cloud fields; a first
            // of 20 and a second of 100 with its cloud flag set replace the whole record.
            first.cloudFlag = second->cloudFlag;
            first.cloudValue = second->cloudValue;
            first.secondCloudFlag = second->secondCloudFlag;
            if (second->cloudFlag != 0 && cloudAnswerReplaces(first.detectionClass, second->detectionClass))
                first = *second;
        }
        // Whatever the first record needed has been copied by value, so the second can go.
        delete again.detection;
        z().AVS_AnalysisConfigFree(as, configuration);
    }

    bool useCloudFor(void* file)
    {
        if (!cloudSwitchedOn())
            return false;
        std::uint32_t type = 0;
        // A file whose type cannot be read is put to the cloud rather than held back; a readable
        // type must be one of the four below.
        if (z().VFS_GetInfoInt(as, file, 7, &type) != 0)
            return true;
        return type == 47 || type == 55 || type == 116 || type == 130;
    }

    // Deletes or disinfects as the detection recommends; false when that failed.
    bool act(void* file, void* configuration, const AVS_DETECTION_RECORD& d, bool& disinfected, bool& deleted)
    {
        const Action action = actionFor(d.recommendedAction);
        // Starts as "nothing" because success needs two signs: the call returns 0 and the outcome
        // has moved away from this value.
        std::uint32_t outcome = AVS_OUTCOME_NOTHING;
        bool done = false;
        if (action == Action::Delete)
            done = z().AVS_DeleteMalware(as, file, configuration, &outcome) == 0 && outcome != AVS_OUTCOME_NOTHING;
        else if (action == Action::Disinfect && d.detectionType == 101)
            done = z().AVS_DisinfectVirus(as, file, configuration, &outcome) == 0 && outcome != AVS_OUTCOME_NOTHING;
        // A recommendation to disinfect a type other than 101 makes no call at all, so it ends
        // here as a failed action. A recommendation that asks for no action passes as success.
        if (action != Action::Nothing && !done) {
            LOG_ShowFuncData(kLogAnalysis, "DS", z().AVS_GetLastError(as) == 1 ? -1 : -2);
            return false;
        }
        // A flag is set only when the outcome matches the recommendation. Code 11 deletes as well
        // but sets neither flag, so its record shows PerformedAction 0.
        if (d.recommendedAction == 2 && outcome == AVS_OUTCOME_DISINFECTED) {
            disinfected = true;
            LOG_ShowFuncData(kLogAnalysis, "DS", 1);
        } else if ((d.recommendedAction == 1 || d.recommendedAction == 7) && outcome == AVS_OUTCOME_DELETED) {
            deleted = true;
            LOG_ShowFuncData(kLogAnalysis, "DS", 1);
        } else {
            LOG_ShowFuncData(kLogAnalysis, "DS", 0);
        }
        return true;
    }

    // Scans one file, be it the item, a member or a mail part. The order is path, pre-scanning
    // question, passes, report: findings of all passes are gathered and go out in a single
    // callback at the end, rather than one by one.
    std::uint32_t single(void* file)
    {
        char path[QIVAPI_PATH_SIZE];
        // Counts the terminator: an unreadable path is reported as empty text of length 1, and
        // "/a" has length 3.
        std::uint32_t pathLength = 1;
        if (z().VFS_GetInfoString(as, file, 2, path, sizeof path) == 0) {
            path[sizeof path - 1] = '\0';
            pathLength = static_cast<std::uint32_t>(std::strlen(path) + 1);
        } else {
            path[0] = '\0';
        }

        std::uint32_t result = ZET_OK;
        bool skipPasses = false;
        if (instance->preScanning != 0) {
            std::uint32_t property204 = 0;
            if (z().VFS_GetInfoInt(as, file, 204, &property204) != 0)
                property204 = 0;
            const std::int32_t length = z().VFS_Filelength(as, file);
            QIVAPI_PRE_SCANNING_INFO pre{1, path, length < 0 ? 0 : static_cast<std::uint32_t>(length), property204};
            const std::uint32_t answer = callback(instance, item, QIVAPI_CALLBACK_KIND_PRE_SCANNING, &pre, context);
            // This leaves out only the file's own scan: for the opened item, run still goes on to
            // its contents. An answer above 2 skips the passes but still reaches the reporting
            // step, where notifyAll sends a report with no records.
            if (answer == 2)
                return ZET_OK;
            if (answer == 1)
                return ZET_E_ABORTED;
            if (answer != 0) {
                result = answer;
                skipPasses = true;
            }
        }

        // One slot per pass is enough, because a pass adds at most one record and the loop ends
        // after kMaxRecords passes.
        QIVAPI_MALWARE records[kMaxRecords] = {};
        std::uint32_t count = 0;
        bool sawDetection = false;
        bool lastWasGoodware = false;
        for (std::uint32_t passes = 0; !skipPasses && passes < kMaxRecords;) {
            void* configuration = nullptr;
            // Leaves the loop but not the method, so records from earlier passes are still
            // reported along with the error.
            if (const std::uint32_t created = z().AVS_AnalysisConfigCreate(as, file, &configuration); created != 0) {
                result = created;
                break;
            }
            ++passes;
            PassContext pass{threadSemaphore(), nullptr, 0};
            const bool cloud = useCloudFor(file);
            result = detect(file, configuration, pass, kFirstDetectionMode, cloud);
            AVS_DETECTION_RECORD* d = pass.detection;
            // Only a pass that was allowed the cloud, yet came back without its word, is worth a
            // second question. The record is changed in place.
            if (d != nullptr && d->cloudFlag == 0 && cloud)
                askCloudAgain(file, *d);
            // Resets the record instead of deleting it, so this combination counts as no detection
            // while d stays valid for the reads and the delete below.
            if (d != nullptr && d->detectionClass == 20 && d->extra2 == 42)
                *d = AVS_DETECTION_RECORD{};
            const std::uint32_t detectionClass = d != nullptr ? d->detectionClass : 0;
            bool disinfected = false;
            bool deleted = false;
            bool added = false;
            // Set anew in each pass, so only the last verdict counts as goodware.
            lastWasGoodware = detectionClass == 30;
            // Goodware is recorded but never acted on, and it does not set sawDetection. Alone it
            // reaches the caller only with showGoodware or notifyAll switched on.
            if (detectionClass == 30) {
                QIVAPI_MALWARE& r = records[count++];
                r = QIVAPI_MALWARE{};
                r.TypeFlags = 0x400;
                r.DetectionClass = 30;
                r.CloudFlag = static_cast<std::uint8_t>(d->cloudFlag);
                r.CloudValue = d->cloudValue;
                r.SecondCloudFlag = static_cast<std::uint8_t>(d->secondCloudFlag);
                r.Extra2 = d->extra2;
            } else if (detectionClass != 0 && detectionClass != 10) {
                // Class 10 never gets here: like class 0 it leaves no record and triggers no
                // report.
                sawDetection = true;
                // The action needs both the configuration and the detection, so it must run before
                // they are freed below. When it fails, the result says so, but the record is still
                // added and the caller learns what was found.
                if (instance->disinfect != 0 && !act(file, configuration, *d, disinfected, deleted))
                    result = ZET_E_ACTION_FAILED;
                QIVAPI_MALWARE& r = records[count++];
                r.TypeFlags = typeFlagsFor(d->detectionClass, d->detectionType);
                r.Subclass = subclassFor(d->detectionClass, d->detectionType);
                r.RecommendedAction = d->recommendedAction;
                r.DetectionId = d->detectionId;
                r.PerformedAction = instance->disinfect == 0 ? 0 : disinfected ? 1 : deleted ? 2 : 0;
                r.DetectionClass = d->detectionClass;
                r.DetectionType = d->detectionType;
                r.CloudFlag = static_cast<std::uint8_t>(d->cloudFlag);
                r.CloudValue = d->cloudValue;
                r.SecondCloudFlag = static_cast<std::uint8_t>(d->secondCloudFlag);
                r.Extra1 = d->extra1;
                r.Extra2 = d->extra2;
                LOG_ShowFuncData(kLogAnalysis, "DT", static_cast<int>(d->detectionId));
                added = true;
            }
            delete d;
            z().AVS_AnalysisConfigFree(as, configuration);
            // Only a file disinfected in this pass is scanned again, as it may hold more. Two
            // infections removed in turn and a final clean pass make three passes and two records.
            // A deleted file has nothing left to scan, and with disinfection off a further pass
            // would meet the same content again.
            if (!(instance->disinfect != 0 && added && disinfected && !deleted))
                break;
        }

        // A file without findings stays silent unless notifyAll is set; then the callback gets
        // NumMalware 0 along with the path.
        if (sawDetection || (lastWasGoodware && instance->showGoodware != 0) || instance->notifyAll != 0) {
            QIVAPI_INFO_MALWARE info{};
            info.NumMalware = count;
            info.Malware = records;
            info.Text = path;
            info.TextLength = pathLength;
            char md5[QIVAPI_PATH_SIZE] = {};
            // When the query fails, Md5 keeps the zeros it was initialized with.
            if (z().VFS_GetInfoString(as, file, 29, md5, 16) == 0)
                std::memcpy(info.Md5, md5, sizeof info.Md5);
            // An abort outranks whatever the passes returned, because the callers look for this
            // value to stop.
            if (report(info) != ZET_OK)
                result = ZET_E_ABORTED;
        }
        return result;
    }

    // A member that could not be opened is reported, not analysed; its type flags say why, so
    // an encrypted member is not mistaken for a damaged one.
    std::uint32_t reportUnopened(void* member, std::uint32_t state)
    {
        char path[2048];
        if (z().VFS_GetInfoString(as, member, 2, path, sizeof path) != 0)
            path[0] = '\0';
        path[sizeof path - 1] = '\0';
        // Text starts at the first bracket: a path "a.zip[b.txt]" is reported as "[b.txt]", and a
        // path without a bracket is reported whole.
        const char* bracket = std::strchr(path, '[');
        const char* text = bracket != nullptr ? bracket : path;
        // Class, type and identifier stay 0, so TypeFlags alone tells a callback that this is no
        // detection. An unreadable member gets the general value 0x100.
        QIVAPI_MALWARE record{};
        record.TypeFlags = state == FSS_STATE_UNOPENABLE ? 0x101
            : state == FSS_STATE_ENCRYPTED               ? 0x102
            : state == FSS_STATE_TOO_DEEP                ? 0x103
                                                         : 0x100;
        QIVAPI_INFO_MALWARE info{};
        info.NumMalware = 1;
        info.Malware = &record;
        info.Text = text;
        info.TextLength = static_cast<std::uint32_t>(std::strlen(text));
        return report(info);
    }

    // A failure in one member does not stop the walk; only an abort does. The last failure is kept
    // and a later success does not clear it: members returning ZET_OK, ZET_E_ACTION_FAILED, ZET_OK
    // give ZET_E_ACTION_FAILED.
    std::uint32_t members(void* file)
    {
        FSSWalkStatus status{sizeof(FSSWalkStatus), 0, 0};
        void* walk = nullptr;
        void* member = z().FSS_FindFirstPacked(as, file, &walk, &status);
        std::uint32_t result = ZET_OK;
        // The end shows either as a null member or as the end state, so both are tested before the
        // member is used.
        while (member != nullptr && status.state != FSS_STATE_END) {
            if (status.state == FSS_STATE_UNOPENABLE || status.state == FSS_STATE_UNREADABLE
                || status.state == FSS_STATE_ENCRYPTED) {
                if (reportUnopened(member, status.state) != ZET_OK)
                    result = ZET_E_ABORTED;
            } else if (status.state == FSS_STATE_TOO_DEEP) {
                // Its own bytes are read; what it holds is not, and is reported as such.
                if (const std::uint32_t r = single(member); r != ZET_OK)
                    result = r;
                if (result != ZET_E_ABORTED && reportUnopened(member, status.state) != ZET_OK)
                    result = ZET_E_ABORTED;
            } else if (const std::uint32_t r = single(member); r != ZET_OK) {
                result = r;
            }
            if (result == ZET_E_ABORTED)
                break;
            // The walk writes its state here, so the record is refilled before each step, with its
            // size first, and the previous member's state cannot be read as the next one's.
            status = FSSWalkStatus{sizeof(FSSWalkStatus), 0, 0};
            member = z().FSS_FindNextPacked(as, walk, &status);
        }
        // Reached after an abort too, so an opened walk is closed on every way out; walk stays
        // null when none was opened.
        if (walk != nullptr)
            z().FSS_FindClosePacked(as, walk);
        return result;
    }

    // Each part is scanned itself and then searched for packed members, so an archive attached to
    // a mail is walked too. The first part whose members return anything but ZET_OK ends the walk,
    // whereas members goes on past such a result.
    std::uint32_t mail(void* file)
    {
        FSSWalkStatus status{sizeof(FSSWalkStatus), 0, 0};
        void* walk = nullptr;
        void* part = z().FSS_FindFirstMIME(as, file, &walk, &status);
        std::uint32_t result = ZET_OK;
        while (part != nullptr && status.state != FSS_STATE_END) {
            single(part);
            result = members(part);
            if (result != ZET_OK)
                break;
            status = FSSWalkStatus{sizeof(FSSWalkStatus), 0, 0};
            part = z().FSS_FindNextMIME(as, walk, &status);
        }
        if (walk != nullptr)
            z().FSS_FindCloseMIME(as, walk);
        return result;
    }

    // The item's own scan comes first, and an abort there ends the analysis before its contents
    // are touched. Other failures do not keep the contents from being walked.
    std::uint32_t run(QivapiItem* opened)
    {
        const std::uint32_t own = single(opened->file);
        if (own == ZET_E_ABORTED)
            return own;
        std::uint32_t hasMembers = 0;
        std::uint32_t archive = 0;
        const bool readMembers = z().VFS_GetInfoInt(as, opened->file, 4, &hasMembers) == 0;
        const bool readArchive = z().VFS_GetInfoInt(as, opened->file, 5, &archive) == 0;
        // Both queries must succeed and report contents. If archive is 0, the contents are walked
        // regardless of options; otherwise option 4 is needed: hasMembers 1, archive 1 and
        // analysePacked 0 return the item's own result.
        if (!(readMembers && hasMembers != 0 && readArchive && (archive == 0 || instance->analysePacked != 0)))
            return own;
        std::uint32_t format = 0;
        // The mail walk needs format 6 from the file and format 1 on the opened item. With either
        // one missing, the same file is walked as packed members.
        if (z().VFS_GetInfoInt(as, opened->file, 200, &format) == 0 && format == 6 && opened->format == 1)
            return mail(opened->file);
        return members(opened->file);
    }
};

// The checks run in a fixed order, each with its own code: the instance and its analysis system,
// then item and callback, and last the item's type, which can be read only once the pointer is
// known not to be null.
ZETRESULT analyse(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_ANALYSIS_CALLBACK callback, void* context)
{
    QivapiInstance* instance = instanceOf(clid);
    if (instance == nullptr || instance->analysisSystem == nullptr)
        return ZET_E_NO_MEMORY;
    auto* opened = static_cast<QivapiItem*>(item);
    if (opened == nullptr || callback == nullptr)
        return ZET_E_INVALID_STATE;
    if (opened->type != QIVAPI_ITEM_FILE && opened->type != QIVAPI_ITEM_BUFFER)
        return ZET_E_BAD_FORMAT;
    Analysis analysis{instance, item, callback, context, instance->analysisSystem};
    return analysis.run(opened);
}

// The subsystem's own codes do not reach the caller, who learns only that the setting was refused.
ZETRESULT refusal(std::uint32_t answer)
{
    return answer == 0 ? ZET_OK : ZET_E_FAIL;
}

} // namespace

// Some options are only stored on the instance, where the analysis reads them, and cannot fail;
// others go to the subsystem, which may refuse them. Both the antiviral and the file scanning part
// must have been started, a stricter condition than the one analyse checks.
ZETRESULT setAnalysisOption(QivapiInstance* instance, std::uint32_t functionality, std::uint32_t option,
                            std::uint32_t value)
{
    if (instance == nullptr || instance->analysisSystem == nullptr || instance->antiviralStarted == 0
        || instance->fileScanningStarted == 0)
        return ZET_E_NO_MEMORY;
    if (functionality != QIVAPI_ANTIMALWARE_FUNCTIONALITY)
        return ZET_E_UNKNOWN_FUNCTIONALITY;
    const ZetasTable& z = zetas();
    void* as = instance->analysisSystem;
    switch (option) {
    case 1:
        enterGeneralLock();
        instance->disinfect = value != 0 ? 1 : 0;
        leaveGeneralLock();
        return ZET_OK;
    case 2: {
        // One level feeds three settings, and each is tried only if the one before it was
        // accepted.
        std::uint32_t r = z.AVS_SetConfigInt(as, 8, value);
        if (r == 0) {
            instance->heuristicLevel = value;
            r = z.AVS_SetConfigInt(as, 14, value);
        }
        if (r == 0)
            r = z.AVS_SetConfigInt(as, 10, value);
        return refusal(r);
    }
    case 3: {
        // The caller's scale runs opposite to the subsystem's: 0 becomes 3, 1 becomes 2 and 2
        // becomes 1.
        static constexpr std::uint32_t kLevels[] = {3, 2, 1};
        if (value > 2) {
            z.AVS_SetConfigInt(as, 9, value);
            return ZET_E_INVALID_STATE;
        }
        return refusal(z.AVS_SetConfigInt(as, 9, kLevels[value]));
    }
    case 4:
        instance->analysePacked = value;
        return ZET_OK;
    case 5:
        return refusal(z.FSS_SetConfigInt(as, 19, value));
    case 6: {
        // File scanning and antiviral each hold this setting. The second is set only after the
        // first accepted it, and the first refusal decides the answer; option 8 works the same way
        // with another pair.
        const std::uint32_t r = z.FSS_SetConfigInt(as, 17, value);
        return refusal(r != 0 ? r : z.AVS_SetConfigInt(as, 1009, value));
    }
    case 7:
        return refusal(z.FSS_SetConfigInt(as, 7, value));
    case 8: {
        const std::uint32_t r = z.FSS_SetConfigInt(as, 18, value);
        return refusal(r != 0 ? r : z.AVS_SetConfigInt(as, 1008, value));
    }
    case 9:
        return refusal(z.FSS_SetConfigInt(as, 8, value));
    case 10:
        instance->preScanning = value;
        return ZET_OK;
    case 11: {
        // Two places need this option: setting 13 in the subsystem, and showGoodware, which single
        // consults before it reports a goodware verdict.
        const std::uint32_t r = z.AVS_SetConfigInt(as, 13, value);
        instance->showGoodware = value;
        return refusal(r);
    }
    case 12:
        instance->useCloud = value;
        return ZET_OK;
    case 13:
        instance->notifyAll = value;
        return ZET_OK;
    default:
        return ZET_E_ACCESS_DENIED;
    }
}

QIVAPI_EXPORT ZETRESULT Qivapi_SetConfigAnalysis(QIVAPI_CLID clid, std::uint32_t functionality, std::uint32_t option,
                                                 std::uint32_t value)
{
    SharedUpdateLock lock;
    LOG_StartFunc(kLogSetConfigAnalysis, 4, reinterpret_cast<long>(clid), static_cast<long>(functionality),
                  static_cast<long>(option), static_cast<long>(value));
    return LOG_EndFunc(kLogSetConfigAnalysis, setAnalysisOption(instanceOf(clid), functionality, option, value));
}

QIVAPI_EXPORT ZETRESULT Qivapi_AntiMalwareAnalysis(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_ANALYSIS_CALLBACK callback,
                                                   void* context)
{
    // Held until return, so it spans the whole scan and each call into the caller's callback; a
    // slow callback keeps the lock just as long.
    SharedUpdateLock lock;
    LOG_StartFunc(kLogAnalysis, 4, reinterpret_cast<long>(clid), reinterpret_cast<long>(item),
                  reinterpret_cast<long>(callback), reinterpret_cast<long>(context));
    return LOG_EndFunc(kLogAnalysis, analyse(clid, item, callback, context));
}
