#include "RestartLoop.h"

namespace Tivor::Gui {

int runWithRestart(const std::function<int()>& runOnce)
{
    int result = 0;
    do {
        result = runOnce();
    } while (result == RestartCode);
    return result;
}

} // namespace Tivor::Gui
