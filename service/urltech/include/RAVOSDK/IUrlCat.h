#pragma once

#include "RAVOSDK/IObject.h"

#include <cstdint>

namespace RAVOSDK {

// The categories the library found for one URL.
class IUrlCat : public IObject {
public:
    // ids point into the object itself and live as long as it does.
    virtual int32_t GetCategories(const uint16_t** ids, uint16_t* count) = 0;
    virtual int32_t ContainsCategory(uint16_t id) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual int32_t IsParent() = 0;
    virtual int32_t IsParentWithChilds() = 0;
};

} // namespace RAVOSDK
