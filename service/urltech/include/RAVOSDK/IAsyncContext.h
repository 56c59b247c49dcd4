#pragma once

#include "RAVOSDK/IObject.h"

namespace RAVOSDK {

// The library's context of an asynchronous classification; this layer only owns it.
class IAsyncContext : public IObject {};

} // namespace RAVOSDK
