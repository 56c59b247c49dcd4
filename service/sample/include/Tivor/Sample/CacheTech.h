#pragma once

#include "Tivor/Sample/Tech.h"

namespace Tivor {

// The verdict cache lookup for one sample: besides its answer, whether the entry it found
// is too old or was stored without a verdict, which sends the sample on to the engine.
class CacheTech : public Tech {
public:
    virtual bool isExpired() const = 0;
    virtual bool isUnknown() const = 0;
};

} // namespace Tivor
