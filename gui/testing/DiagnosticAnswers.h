#pragma once

#include "ScriptAnswers.h"

#include <service_api/service_api.pb.h>

#include <string>

namespace Tivor::Gui::Testing {

// hx_fake_service's "Diagnostic.getModuleStatus" route answering with the kernel module's state.
inline std::string kernelStatusRoute(bool state, int code)
{
    Tivor::ServiceAPI::MsgArgsModuleStatus status;
    Tivor::ServiceAPI::ModuleStatusInfo* item = status.add_items();
    item->set_modulename("FPModule");
    item->set_state(state);
    item->set_statuscode(code);
    return route("Diagnostic.getModuleStatus", resultAnswer(status));
}

} // namespace Tivor::Gui::Testing
