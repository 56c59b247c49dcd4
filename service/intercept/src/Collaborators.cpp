/*
 * Supplies do-nothing objects to code that was handed no quarantine or no neighbours, so that it
 * can call through a reference instead of testing for null. Two accessors return them, each a
 * single object shared by the whole process; neither has data members, so sharing carries no state
 * between callers.
 */
#include "Tivor/Intercept/Collaborators.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::Intercept {

namespace {

// What those handed no quarantine get: a store that is not there, said once per question.
class AbsentQuarantine : public IQuarantine {
public:
    bool isExcluded(const std::string&, int) override { return absent("isExcluded"); }
    bool add(Sample*, bool, bool) override { return absent("add"); }
    bool restoreSample(Sample*) override { return absent("restoreSample"); }
    bool getInfo(const std::string&, QuarantineItemInfo&) override { return absent("getInfo"); }
    size_t getItemAsBuffer(const std::string&, char*& buffer) override
    {
        // The pointer is cleared along with the zero size, so a caller does not go on with an
        // uninitialised value.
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

// Those handed no neighbours: no statistics, nothing protected.
class AbsentTechNeighbours : public TechNeighbours {
public:
    void incStatCounter(int, uint64_t) override {}
    void incUrlStatCounter(uint32_t, bool) override {}
    bool isProtected(const std::string&) override { return false; }
};

} // namespace

IQuarantine& absentQuarantine()
{
    // Built on the first call, once even if threads race for it; callers must not delete it.
    static AbsentQuarantine absent;
    return absent;
}

TechNeighbours& absentTechNeighbours()
{
    static AbsentTechNeighbours absent;
    return absent;
}

} // namespace Tivor::Intercept
