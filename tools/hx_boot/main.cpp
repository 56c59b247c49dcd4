// hx_boot: starts the protection service. It writes nothing to the console and keeps no log;
// its exit status is all it says.
#include "BootService.h"

#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2)
        return Tivor::Boot::bootService();
    // Kept for installers that still load and unload the file-manager extension through us.
    if (std::strcmp(argv[1], "--loadSext") == 0 || std::strcmp(argv[1], "--unloadSext") == 0)
        return 0;
    return 255;
}
