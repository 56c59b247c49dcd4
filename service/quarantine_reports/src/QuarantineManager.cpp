// Stand-in for the quarantine, until it is built.

#include "Tivor/LogText.h"
#include "Tivor/QuarantineManager.h"

#include "Tivor/Sample.h"
#include "Tivor/StubLog.h"

#include <Poco/Checksum.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace Tivor {

QuarantineManager& QuarantineManager::instance()
{
    static Poco::SingletonHolder<QuarantineManager> holder;
    return *holder.get();
}

bool QuarantineManager::initialize()
{
    logStub("QRNTN", "QuarantineManager::initialize");
    return true;
}

void QuarantineManager::deinitialize()
{
    logStub("QRNTN", "QuarantineManager::deinitialize");
}

bool QuarantineManager::isExcluded(const std::string& path)
{
    std::lock_guard lock(_mutex);
    return _excluded.count(path) != 0;
}

bool QuarantineManager::add(Sample* sample, bool exclude, bool /*backup*/)
{
    logStub("QRNTN", "QuarantineManager::add");
    if (sample == nullptr || !exclude)
        return false;
    std::lock_guard lock(_mutex);
    _excluded.insert(sample->get(Sample::FILENAME));
    return true;
}

bool QuarantineManager::restoreSample(Sample* /*sample*/)
{
    logStub("QRNTN", "QuarantineManager::restoreSample");
    return false;
}

bool QuarantineManager::getInfo(const std::string& /*originalPath*/, QuarantinedInfoItem& /*item*/)
{
    logStub("QRNTN", "QuarantineManager::getInfo");
    return false;
}

size_t QuarantineManager::getItemAsBuffer(const std::string& /*originalPath*/, char*& buffer)
{
    logStub("QRNTN", "QuarantineManager::getItemAsBuffer");
    buffer = nullptr;
    return 0;
}

std::string QuarantineManager::encodeDiscardInfo(const QuarantinedInfoDiscard& /*discard*/)
{
    logStub("QRNTN", "QuarantineManager::encodeDiscardInfo");
    return {};
}

uint32_t QuarantineManager::crc32(const std::string& path, size_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("QRNTN"), "Cannot open file " << logSafe(path));
        return 0;
    }
    Poco::Checksum checksum(Poco::Checksum::TYPE_CRC32);
    char buffer[64 * 1024];
    size_t left = limit;
    while (left > 0) {
        const ssize_t got = ::read(fd, buffer, std::min(left, sizeof(buffer)));
        if (got <= 0)
            break;
        checksum.update(buffer, static_cast<unsigned>(got));
        left -= static_cast<size_t>(got);
    }
    ::close(fd);
    return checksum.checksum();
}

unsigned QuarantineManager::classifyDetection(const std::string& malwareType, const std::string& malwareSubtype,
                                              const std::string& detectionId, const std::string& recommendedAction)
{
    if (malwareType == "200" || malwareSubtype == "112" ||
        (detectionId != "0" && (recommendedAction == "3" || recommendedAction == "10" || recommendedAction == "7")))
        return 3;
    if (malwareType == "20")
        return 1;
    if (malwareType == "100")
        return 2;
    return 0;
}

} // namespace Tivor
