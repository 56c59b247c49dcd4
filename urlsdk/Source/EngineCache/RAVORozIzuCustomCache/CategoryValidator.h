#pragma once

// Which custom category ids a list line may use: the custom categories
// engine knows the defined ids and the local range; the cache only asks.

#include <cstdint>

namespace RAVOSDK {

class ICategoryValidator {
public:
    virtual bool ValidateCategory(uint16_t id, bool local) = 0;
    virtual ~ICategoryValidator() = default;
};

} // namespace RAVOSDK
