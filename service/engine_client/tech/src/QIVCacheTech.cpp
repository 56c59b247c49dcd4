#include "Tivor/QIVTech/QIVCacheTech.h"

#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/QIVCache/QIVProxy.h"
#include "Tivor/QIVTech/QIVTech.h"
#include "Tivor/Proc/FileWriters.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Util/FileIDComputation.h"
#include "Tivor/Util/Platform.h"
#include "Tivor/Verdane/VdTaskProcessor.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <sys/stat.h>

namespace Tivor {

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("qivproxy");
    return instance;
}

constexpr int ThreatsCounter = 1;

} // namespace

namespace {

const QIVTechConfig& configOf(const Sample& sample)
{
    static const QIVTechConfig none;
    return sample._qivConfig != nullptr ? *sample._qivConfig : none;
}

} // namespace

// The sample's configuration is read where it is, not copied: the lookup runs within one step
// of the sample's own machine, and a copy would cost the four predicates on every open.
QIVCacheTech::QIVCacheTech(Sample* sample, const QIVTechContext& context)
    : _context(context), _sample(sample), _config(configOf(*sample))
{
    _path = sample->get(Sample::FILENAME);
    const std::string& oldPath = sample->get(Sample::KEY_FILENAME_OLD);
    if (oldPath != Sample::NonExisted)
        _oldPath = oldPath;
    // A configuration never set carries no predicates: nothing to decide with.
    _configured = static_cast<bool>(_config.isAsync) && static_cast<bool>(_config.isInExtensionsList);
}

bool QIVCacheTech::usable() const
{
    return (_lookupResult & 0x03) == CACHE_RESULT && (_lookupResult & ~_tolerated & 0x3D) == 0;
}

// A clean verdict made without looking into archives does not answer a sample that asks for
// them: the members it never saw may hold a detection. A detection holds either way.
void QIVCacheTech::requireArchives(const metadata& record)
{
    if ((_lookupResult & CACHE_RESULT) != 0 && _config.analyzeArchives && !record.archivesAnalyzed &&
        record.recomendedAction == 0)
        _lookupResult |= CACHE_REQUIRE_RESCAN;
}

bool QIVCacheTech::analyze()
{
    metadata record;
    if (!_configured || !_config.useCache)
        return false;
    const cache_type_t type = _config.useRuvela ? 1 : 0;
    QIVProxy& cache = _context.cache;
    if (!_oldPath.empty()) {
        // The old file is gone: its record is found through its folder.
        _tolerated |= CACHE_INVALID_FILEINFO;
        _lookupResult = cache.lookup(_oldPath.c_str(), type, &record);
        requireArchives(record);
        if (usable() && !cache.insert(_path.c_str(), type, record))
            LOG4CPLUS_ERROR(logger(), "Cache insertion failed, file (" << logSafe(_path) << ") type (" << type << ")");
    } else {
        _lookupResult = cache.lookup(_path.c_str(), type, &record);
        requireArchives(record);
    }
    if (usable() && !standsForTheOpenedFile(record)) {
        LOG4CPLUS_DEBUG(logger(), "Cached verdict is not for the opened file: " << logSafe(_path));
        _lookupResult = CACHE_NOT_FOUND;
        record = metadata{};
    }
    // A clean record was made before bytes that a writer through a mapping may have put there
    // since, with no time or size moving; a detection stands.
    if (usable() && record.recomendedAction == 0 && _sample->opened >= 0
        && Proc::writersOf(_sample->opened) != Proc::Writers::None) {
        LOG4CPLUS_DEBUG(logger(), "Cached verdict not used, the file is open for writing: " << logSafe(_path));
        _lookupResult = CACHE_NOT_FOUND;
        record = metadata{};
    }

    if (record.fileId == -1 || !usable()) {
        record.fileId = Util::calculateFileID(_path.c_str());
        LOG4CPLUS_TRACE(logger(), "Calculated file id " << record.fileId << " for file " << logSafe(_path) << " ");
    }

    const bool async = _config.isAsync(std::to_string(record.fileId));
    if (async || (_config.useRuvela && _config.cacheUpdateAsync)) {
        LOG4CPLUS_TRACE(logger(), "Allow using expired cache entry for file(" << logSafe(_path)
                                      << "), reason: async_on_access(" << async << ")/async_cache_update("
                                      << _config.cacheUpdateAsync << ") ");
        _tolerated |= CACHE_EXPIRED;
    }

    if (!usable()) {
        if (async) {
            LOG4CPLUS_TRACE(logger(), "Sample (" << logSafe(_path) << ") is considered UNKNOWN");
            _lookupResult |= DeclaredUnknown;
            record.type = 0;
            record.recomendedAction = 0;
            record.category = 0;
            record.detectionType = 0;
            record.ruvelaAnalyzed = false;
            record.isStored = false;
            fillSampleFromMetadata(_sample, record);
        }
    } else {
        fillSampleFromMetadata(_sample, record);
        _counted = isDetectionEnabled(_config, record);
        if (_counted) {
            _sample->set(Sample::INFECTED, "1");
            // The verdict is the record's: the file it describes is the one of its size and
            // time. The record's digest may be a member's, so the identity carries none.
            struct stat status {};
            _sample->analysed = {};
            if (::stat(_path.c_str(), &status) == 0 && status.st_size == record.fsize &&
                static_cast<uint64_t>(Util::Platform::getModificationTime(status)) == record.mtime)
                _sample->analysed = Sample::FileIdentity::of(status, {});
            LOG4CPLUS_INFO(logger(), "CacheLookup(): recommended action(" << record.recomendedAction << ") ");
            if (_context.neighbours.isProtected(_path))
                _sample->set(Sample::IS_CRITICAL, true);
            if (_config.isInExtensionsList(_path)) {
                QIVTech::fillProcessPath(_sample);
                _sample->set(Sample::EXTENSION_LISTED, true);
            }
        }
        _hit = true;
    }

    _sample->set(Sample::FILE_ID, std::to_string(record.fileId));
    if (Verdane::VdTaskProcessor::isModuleEnabled())
        QIVTech::fillProcessPath(_sample);
    return _hit;
}

// A record is about the file its path named when it was made, told by size and modification
// time, which an owner can put back. With the held open at hand it stands only for that file
// unchanged since: the path names the opened inode, whose last change (a write, a rename, its
// times set) came before the second the record was made in.
bool QIVCacheTech::standsForTheOpenedFile(const metadata& record) const
{
    if (_sample->opened < 0)
        return true;
    struct stat opened {};
    struct stat named {};
    if (::fstat(_sample->opened, &opened) != 0 || ::stat(_path.c_str(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino
        && static_cast<int64_t>(opened.st_ctim.tv_sec) < record.updateTime;
}

void QIVCacheTech::fillSampleFromMetadata(Sample* sample, const metadata& record) const
{
    if (record.recomendedAction != 0) {
        sample->set(Sample::MALWARE_ID, std::to_string(record.malwareId));
        sample->set(Sample::DETECTION_ID, std::to_string(record.code));
    }
    sample->set(Sample::MALWARE_TYPE, std::to_string(record.category));
    sample->set(Sample::MALWARE_SUBTYPE, std::to_string(record.detectionType));
    sample->set(Sample::MALWARE_IS_STORED, record.isStored);
    sample->set(Sample::MALWARE_TECHNOLOGY_ID, record.type == 1 ? 128 : 0);
    sample->set(Sample::RECOMMENDED_ACTION, std::to_string(record.recomendedAction));
    sample->set(Sample::ANALYZED_WITH_RUVELA, record.ruvelaAnalyzed);
    sample->set(Sample::FILE_MD5, record.md5);
}

bool QIVCacheTech::isDetectionEnabled(const QIVTechConfig& flags, const metadata& record)
{
    if (record.detectionType == 112 && (record.category == 100 || record.category == 200))
        return flags.detectPup;
    if (record.category == 20)
        return flags.detectSuspect;
    if (record.category != 100)
        return false;
    if (record.detectionType == 108)
        return flags.detectSpyware;
    if (record.detectionType == 113)
        return flags.detectHackingTool;
    return flags.detectVirus;
}

bool QIVCacheTech::isExpired() const
{
    return _hit && (_lookupResult & CACHE_EXPIRED) != 0;
}

bool QIVCacheTech::isUnknown() const
{
    return (_lookupResult & DeclaredUnknown) != 0;
}

void QIVCacheTech::updateStatCounter()
{
    if (_counted)
        _context.neighbours.incStatCounter(ThreatsCounter, 1);
}

} // namespace Tivor
