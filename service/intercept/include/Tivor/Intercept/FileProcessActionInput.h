#pragma once

#include "Tivor/Intercept/InputHold.h"
#include "Tivor/Intercept/InterceptedActionInput.h"

#include <atomic>

namespace Tivor {
struct ModuleStatus;
}

namespace Tivor::Intercept {

// File and process interception from the kernel side. Stand-in: registers "FPModule" with
// auto-diagnostics, reporting that it does not work yet.
class FileProcessActionInput : public InterceptedActionInput, public InputHold {
public:
    static constexpr const char* ModuleName = "FPModule";

    FileProcessActionInput();
    ~FileProcessActionInput() override;

    int init() override;
    int start() override;
    void stop() override;
    void postResponse(int eventId, int verdict, unsigned value) override;
    void setTrustedPids(const PIDVec& pids) override;
    // Holds interception back until a matching resume.
    void pause() override;
    void resume() override;
    bool isPaused() const { return _pauses.load() > 0; }

    bool getStatus(ModuleStatus& status);

private:
    std::atomic<int> _pauses{0};
};

} // namespace Tivor::Intercept
