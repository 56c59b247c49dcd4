#pragma once

#include "Tivor/Intercept/InterceptedActionInput.h"

namespace Tivor {
struct ModuleStatus;
}

namespace Tivor::Intercept {

// File and process interception from the kernel side. Stand-in: registers "FPModule" with
// auto-diagnostics, reporting that it does not work yet.
class FileProcessActionInput : public InterceptedActionInput {
public:
    static constexpr const char* ModuleName = "FPModule";

    FileProcessActionInput();
    ~FileProcessActionInput() override;

    ERR_TYPE start() override;
    void stop() override;

    bool getStatus(ModuleStatus& status);

protected:
    const char* className() const override;
};

} // namespace Tivor::Intercept
