#include "Tivor/Intercept/Collaborators.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>

namespace Tivor::Intercept {

namespace {

// What unit tests and tools get: a store that is not there, said once per question.
class AbsentQuarantine : public IQuarantine {
public:
    bool isExcluded(const std::string&) override { return absent("isExcluded"); }
    bool add(Sample*, bool, bool) override { return absent("add"); }
    bool restoreSample(Sample*) override { return absent("restoreSample"); }
    bool getInfo(const std::string&, QuarantineItemInfo&) override { return absent("getInfo"); }
    size_t getItemAsBuffer(const std::string&, char*& buffer) override
    {
        buffer = nullptr;
        absent("getItemAsBuffer");
        return 0;
    }

private:
    static bool absent(const char* operation)
    {
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("ADM"), "No quarantine installed: " << operation);
        return false;
    }
};

AbsentQuarantine absentQuarantine;
std::atomic<IQuarantine*> quarantine{nullptr};

// Unit tests and tools that install nothing: no statistics, nothing protected.
class AbsentTechNeighbours : public TechNeighbours {
public:
    void incStatCounter(int, uint64_t) override {}
    void incUrlStatCounter(uint32_t, bool) override {}
    bool isProtected(const std::string&) override { return false; }
};

AbsentTechNeighbours absentTechNeighbours;
std::atomic<TechNeighbours*> techNeighbours{nullptr};

} // namespace

IQuarantine& installedQuarantine()
{
    IQuarantine* installed = quarantine.load();
    return installed != nullptr ? *installed : absentQuarantine;
}

void setQuarantine(IQuarantine* installed)
{
    quarantine.store(installed);
}

TechNeighbours& installedTechNeighbours()
{
    TechNeighbours* installed = techNeighbours.load();
    return installed != nullptr ? *installed : absentTechNeighbours;
}

void setTechNeighbours(TechNeighbours* installed)
{
    techNeighbours.store(installed);
}

} // namespace Tivor::Intercept
