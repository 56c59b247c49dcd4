#pragma once

#include <cstdint>

namespace RAVOSDK {

// The root of every object of the classification library that the service holds: counted
// references, and at the last release the object deletes itself.
class IObject {
public:
    virtual int64_t AddRef() = 0;
    virtual int64_t Release() = 0;
    virtual ~IObject() = default;
};

} // namespace RAVOSDK
