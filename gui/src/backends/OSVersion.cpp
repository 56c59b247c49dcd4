/*
 * Supplies the system's own version reader and the 10.15 test that works on any reader.
 */
#include "OSVersion.h"

#include <Tivor/Util/SystemISOLocale.h>

namespace Tivor::Gui {

OSVersionReader systemVersionReader()
{
    return [](int& major, int& minor) { return OSInfo::getProductVersion_OSX(major, minor); };
}

bool isCatalinaOrNewer(const OSVersionReader& reader)
{
    int major = 0;
    int minor = 0;
    if (!reader || !reader(major, minor)) {
        return false;
    }
    // 10.15 passes by its minor number, 11.0 by its major; 10.14 fails both.
    return major > 10 || minor > 14;
}

} // namespace Tivor::Gui
