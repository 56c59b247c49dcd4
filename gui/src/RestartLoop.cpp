#include "RestartLoop.h"

#include <linux/close_range.h>
#include <unistd.h>

namespace Tivor::Gui {

int runWithRestart(const std::function<int()>& runOnce, const std::function<void()>& renew)
{
    int result = 0;
    do {
        result = runOnce();
        if (result == RestartCode && renew) {
            renew();
        }
    } while (result == RestartCode);
    return result;
}

void renewProcessImage(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) {
        return;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // Nothing the old image opened (the log file, for one) is carried into the new one.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execv("/proc/self/exe", argv.data());
}

} // namespace Tivor::Gui
