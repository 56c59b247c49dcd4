/*
 * Turns a sample into the fixed set of values that the reporting code works from. The constructor
 * runs each field through small static converters, which give one common answer for absent input:
 * -1 for numbers and an empty string for text. Numeric codes for the event and the action are
 * derived in the same step, so later code need not go back to the sample.
 */
#include "Tivor/Verdane/VDTech.h"

#include "Tivor/Base/LogText.h"
#include "Tivor/Util/Platform.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <exception>

namespace Tivor::Verdane {

namespace {

log4cplus::Logger& vdLogger()
{
    // Created on first use, so it does not depend on the order in which static objects are
    // initialised.
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("vd_tech");
    return instance;
}

// One key serves both actionResult and getActionCategory, which keeps the two in agreement.
constexpr Sample::SampleKey ActionResultKey = Sample::PERFORMED_ACTION;

} // namespace

using VDTaskSample = VdTaskProcessor::VDTaskSample;

// The sample must not be null. Its pointer is not kept, so changes made to the sample afterwards
// do not show here.
VDTaskSample::VDTaskSample(const Sample* sample, bool cacheHit_, unsigned char logFlags_,
                           std::function<bool(const std::string&)> isHashSent_)
    : profile(sample->profile)
    , eventKind(getEventKind(sample))
    , targetKind(sample->get(Sample::TYPE) == Sample::TypeUrl ? 1 : 2)
    , actionCategory(getActionCategory(sample))
    , fileId(getSampleFieldInt(sample, Sample::FILE_ID))
    , processPath(getSampleFieldString(sample, Sample::KEY_PROCESS_NAME))
    , pid(sample->pid)
    , ppid(getSampleFieldInt(sample, Sample::PPID))
    , uid(sample->uid)
    , actionResult(getSampleFieldInt(sample, ActionResultKey))
    , detectionId(getSampleFieldInt(sample, Sample::DETECTION_ID))
    , malwareType(getSampleFieldInt(sample, Sample::MALWARE_TYPE))
    , malwareSubtype(getSampleFieldInt(sample, Sample::MALWARE_SUBTYPE))
    , technologyId(getSampleFieldInt(sample, Sample::MALWARE_TECHNOLOGY_ID))
    , filterReason(getSampleFieldInt(sample, Sample::KEY_FILTER_REASON))
    , quarantineElementSize(getSampleFieldInt(sample, Sample::QUAR_ELEMENT_SIZE))
    , fileName(getSampleFieldString(sample, Sample::FILENAME))
    , fileMd5(getSampleFieldString(sample, Sample::FILE_MD5))
    , discardInfo(getSampleFieldString(sample, Sample::QUAR_DISCARD_INFO))
    , eventText(getSampleFieldString(sample, Sample::KEY_EVENT_TEXT))
    , cacheHit(cacheHit_)
    , isHashSent(std::move(isHashSent_))
    , logFlags(logFlags_)
{
    // An absent PPID is -1 and fails the second test. The lookup happens now, so it needs a parent
    // that is still running.
    if (processPath.empty() && ppid > 0)
        processPath = Util::Platform::getProcessPath(ppid);
}

// A field that really holds "-1" cannot be told from an absent one.
int VDTaskSample::getSampleFieldInt(const Sample* sample, Sample::SampleKey key)
{
    const std::string& text = sample->get(key);
    if (text == Sample::NonExisted || text.empty())
        return -1;
    try {
        return std::stoi(text);
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(
            vdLogger(), "Caught exception during stoi, what: (" << e.what() << ") str: (" << logSafe(text) << ")");
        return -1;
    }
}

// Absent and empty fields both come back empty, which callers can test with empty().
std::string VDTaskSample::getSampleFieldString(const Sample* sample, Sample::SampleKey key)
{
    const std::string& text = sample->get(key);
    return text == Sample::NonExisted ? std::string() : text;
}

// The type is tested first, so a vd_file gives 52 under any profile; -1 stands for a profile
// without a kind.
int VDTaskSample::getEventKind(const Sample* sample)
{
    if (sample->get(Sample::TYPE) == Sample::TypeVdFile)
        return 52;
    switch (sample->profile) {
    case 1:
        return 0;
    case 2:
        return 3;
    case 5:
        return sample->get(Sample::KEY_FILENAME_OLD) == Sample::NonExisted ? 2 : 7;
    default:
        return -1;
    }
}

// Category 1 makes a pass with FlagAdvancedEvent send record 40; the other two do not.
int VDTaskSample::getActionCategory(const Sample* sample)
{
    switch (getSampleFieldInt(sample, ActionResultKey)) {
    case 1:
    case 2:
    case 4:
    case 5:
        return 2;
    case 3:
        return 1;
    default:
        return 0;
    }
}

} // namespace Tivor::Verdane
