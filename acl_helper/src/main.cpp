// hx_acl_helper: the web proxy's external ACL helper. The proxy starts it, writes one request
// line per web request to its standard input and reads one answer per line from its standard
// output; verdicts the helper cannot make itself come from hx_service over the ACL channel.
//
//   hx_acl_helper [--log]     (--log only as the first argument: a log file of its own)

#include "Tivor/ACLHelperClient/ACLClient.h"
#include "Tivor/Base/AppDataPath.h"

#include <czmq.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

// SIGINT interrupts the poll, which then ends the loop in order instead of killing the
// helper in the middle of an answer.
void ignoreInterrupt(int) {}

} // namespace

int main(int argc, char** argv)
{
    ::srandom(static_cast<unsigned>(static_cast<unsigned long>(::getpid()) * static_cast<unsigned long>(::time(nullptr))));
    // CZMQ's own handlers would take SIGINT and SIGTERM from us.
    zsys_handler_set(nullptr);
    struct sigaction interrupt {};
    interrupt.sa_handler = ignoreInterrupt;
    ::sigemptyset(&interrupt.sa_mask);
    ::sigaction(SIGINT, &interrupt, nullptr);

    std::ofstream logFile;
    if (argc > 1 && std::strcmp(argv[1], "--log") == 0) {
        logFile.open(Tivor::AppDataPath::GetAppDataPath().toString() + "log/hx_acl_helper.log_" +
                         std::to_string(::getpid()),
                     std::ios::app);
    }
    try {
        Tivor::ACLHelper::ACLClient::Options options;
        options.endpoint = Tivor::aclChannelEndpoint();
        options.logFile = logFile.is_open() ? &logFile : nullptr;
        Tivor::ACLHelper::ACLClient client(std::move(options));
        client.run();
    } catch (const std::exception& error) {
        std::cerr << "hx_acl_helper: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
