// Stand-in for the quarantine, until it is built.

#include "Tivor/QuarantineManager.h"

#include "Tivor/Sample.h"
#include "Tivor/StubLog.h"

namespace Tivor {

// The holder is a function-local static, so it is set up on the first call, even when several
// threads race, and every caller gets the same object.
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
    // Takes the same mutex as add(), so a lookup never sees the list in the middle of an insert.
    std::lock_guard lock(_mutex);
    return _excluded.count(path) != 0;
}

bool QuarantineManager::add(Sample* sample, bool exclude, bool /*backup*/)
{
    logStub("QRNTN", "QuarantineManager::add");
    // A null sample or exclude == false ends here with false, before the lock is taken and with
    // the list unchanged.
    if (sample == nullptr || !exclude)
        return false;
    std::lock_guard lock(_mutex);
    // Adding the same path twice still returns true.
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
    // Clears the caller's pointer without freeing what it held, so a size of 0 comes with null.
    buffer = nullptr;
    return 0;
}

} // namespace Tivor
