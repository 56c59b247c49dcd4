#pragma once

#include <Poco/SingletonHolder.h>

#include <mutex>

namespace Tivor {

namespace Intercept {
class FileProcessActionInput;
}

// Supervisor of the engine daemon. Stand-in: holds the file and process input paused
// from setFileProcessInput until start, as if the daemon answered at once.
class QivdManager {
public:
    static QivdManager& instance();

    // The input may be null; a present one is paused.
    void setFileProcessInput(Intercept::FileProcessActionInput* input);
    void start();
    void stop();

private:
    friend class Poco::SingletonHolder<QivdManager>;
    QivdManager() = default;

    std::mutex _mutex;
    Intercept::FileProcessActionInput* _input = nullptr;
    bool _inputPaused = false;
    bool _running = false;
};

} // namespace Tivor
