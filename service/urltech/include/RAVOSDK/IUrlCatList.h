#pragma once

#include "RAVOSDK/IObject.h"
#include "RAVOSDK/ravostring.h"

#include <cstdint>

namespace RAVOSDK {

// The categories the library knows, each with its id, name and description.
class IUrlCatList : public IObject {
public:
    virtual uint32_t GetCount() = 0;
    // False, with nothing written, when the list has no such entry.
    virtual bool GetAt(uint32_t position, int32_t* id, ravostring& name, ravostring& description) = 0;
    virtual bool Get(uint32_t id, ravostring& name, ravostring& description) = 0;
};

} // namespace RAVOSDK
