// A process that makes the engine client's singletons in an order the service does not use and
// then leaves main without ending them, so that a test can see the process end cleanly.
//   pool-first:     the pool is asked for before its configuration and diagnostics exist;
//   proxy-running:  the verdict cache's worker is left running.
#include "EngineTechnologies.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/QIVCache/QIVProxy.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: engine_client_exit_probe pool-first|proxy-running\n";
        return 2;
    }
    if (std::strcmp(argv[1], "pool-first") == 0) {
        Tivor::Testing::EngineTechnologies::pool();
        return 0;
    }
    if (std::strcmp(argv[1], "proxy-running") == 0) {
        Tivor::Testing::EngineTechnologies::verdictCache().initialize();
        return 0;
    }
    std::cerr << "unknown mode " << argv[1] << "\n";
    return 2;
}
