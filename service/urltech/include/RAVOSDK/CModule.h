#pragma once

#include "RAVOSDK/EntryPoints.h"
#include "RAVOSDK/IObject.h"

#include <array>
#include <cstdint>
#include <string>

namespace RAVOSDK {

template <class T>
class CPtr;

// The loaded classification library and its bound entry points. Counted through the library's
// own atomic functions, so a module is counted only once it loaded; the last reference closes
// the library, which stays mapped for the process (see Load).
class CModule : public IObject {
public:
    virtual void Load(const std::string& path) = 0;

    // The entry point of that name, as the function type the caller declares.
    template <class Function>
    Function entry(Entry name) const
    {
        return reinterpret_cast<Function>(_entries[static_cast<size_t>(name)]);
    }

    // A module loaded from the path, holding one reference; CGeneralError when the file cannot
    // be loaded or lacks one of the names.
    static CPtr<CModule> create(const std::string& path);

protected:
    void* _handle = nullptr;
    std::array<void*, EntryCount> _entries{};
};

} // namespace RAVOSDK
