#pragma once

namespace Tivor {

// Result codes of the service's own operations; 0 is success. Modules add their
// values here as they need them.
enum ERR_TYPE : int {
    ERR_SUCCESS = 0,
    ERR_SAVE_FAILED = 1,
    ERR_NOTHING_LOADED = 2,
    ERR_MSG_NOT_SENT = 5,        // a message was not built or not sent
    ERR_THREAD_NOT_CREATED = 6,  // a thread could not be created
    ERR_COMPONENT_FAILED = 18,   // a whole component failed to start
};

} // namespace Tivor
