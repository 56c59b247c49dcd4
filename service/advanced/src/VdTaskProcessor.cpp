// Stand-in for the advanced security module's task processor, until it is built.

#include "Tivor/Verdane/VdTaskProcessor.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Base/StubLog.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <exception>
#include <string>

namespace Tivor::Verdane {

namespace {

log4cplus::Logger& vdLogger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("vd_tech");
    return instance;
}

bool setting(const std::string& key)
{
    return Configuration::ConfigurationManager::instance().getBool(
        Configuration::IConfigurationManager::PROFILE_DEFAULT, key, false);
}

constexpr int ProfileOnExec = 1;
constexpr int ProfileOnAccess = 2;
constexpr int ProfileOnPrefetch = 5;

} // namespace

VdTaskProcessor::VdTaskProcessor()
{
    logStub("vd_tech", "VdTaskProcessor::VdTaskProcessor");
}

VdTaskProcessor::~VdTaskProcessor() = default;

bool VdTaskProcessor::addTask(const Sample* /*sample*/, unsigned char /*flags*/, bool /*cacheHit*/)
{
    LOG4CPLUS_ERROR(vdLogger(), "Verdane task processor is not initialized.");
    return false;
}

bool VdTaskProcessor::isModuleEnabled()
{
    return setting(Configuration::module_vd_enable);
}

bool VdTaskProcessor::isSampleToLog(const Sample* sample)
{
    if (sample == nullptr || !isModuleEnabled())
        return false;
    const QIVTechConfig* config = sample->_qivConfig;
    const auto inFileIdList = [&]() {
        return config != nullptr && config->isInFileIdList && config->isInFileIdList(sample->get(Sample::FILE_ID));
    };
    switch (sample->profile) {
    case ProfileOnExec:
        return true;
    case ProfileOnAccess:
        return inFileIdList() && config->isInExtensionsList &&
               config->isInExtensionsList(sample->get(Sample::FILENAME));
    case ProfileOnPrefetch:
        return sample->get(Sample::TYPE) != Sample::TypeVdFile && !sample->contains(Sample::KEY_FILENAME_OLD) &&
               inFileIdList();
    default:
        return false;
    }
}

bool VdTaskProcessor::isVerdaneAdvancedEvent(const Sample* sample)
{
    if (sample == nullptr || !setting(Configuration::module_vd_advanced_enabled))
        return false;
    bool result = false;
    try {
        const std::string& text = sample->get(Sample::PERFORMED_ACTION);
        size_t used = 0;
        const int action = std::stoi(text, &used);
        result = used == text.size() && action >= 1 && action <= 5;
    } catch (const std::exception&) {
        result = false;
    }
    LOG4CPLUS_TRACE(vdLogger(), "Is Verdane advanced event: " << result);
    return result;
}

} // namespace Tivor::Verdane
