// Stand-in for web protection's watcher of the web proxy's children, until it is built.

#include "Tivor/ChildsWatcher.h"

namespace Tivor {

ChildsWatcher& ChildsWatcher::instance()
{
    static Poco::SingletonHolder<ChildsWatcher> holder;
    return *holder.get();
}

} // namespace Tivor
