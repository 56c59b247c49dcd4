#pragma once

namespace Tivor {

// Result codes of the service's own operations; 0 is success. Modules add their
// values here as they need them.
enum ERR_TYPE : int {
    ERR_SUCCESS = 0,
    ERR_SAVE_FAILED = 1,
    ERR_NOTHING_LOADED = 2,
};

} // namespace Tivor
