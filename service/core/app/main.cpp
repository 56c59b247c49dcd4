#include "ProtectionService.h"

#include <Poco/Exception.h>

#include <Poco/Crypto/Crypto.h>

#include <csignal>
#include <iostream>
#include <pthread.h>

int main(int argc, char** argv)
{
    // Blocked before any thread exists, so every thread inherits the mask and the two
    // signals always reach the main thread's sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Held for the whole process: the crypto library would otherwise be torn down at exit
    // before the configuration manager, whose exit-time save enciphers the file.
    Poco::Crypto::initializeCrypto();

    try {
        Tivor::ProtectionService service;
        return service.run(argc, argv);
    } catch (const Poco::Exception& e) {
        std::cerr << e.displayText() << std::endl;
        return Tivor::ProtectionService::ExitFailure;
    }
}
