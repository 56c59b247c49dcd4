#pragma once

// The names the classification library exports, in the order they are bound when it is
// loaded. The service declares them itself and never includes the library's headers: it
// reaches the library only by these names, resolved at run time.

#include <array>
#include <cstddef>

namespace RAVOSDK {

enum class Entry : size_t {
#define RAVOSDK_ENTRY(name) name,
#include "RAVOSDK/EntryList.inc"
#undef RAVOSDK_ENTRY
};

inline constexpr std::array EntryNames{
#define RAVOSDK_ENTRY(name) #name,
#include "RAVOSDK/EntryList.inc"
#undef RAVOSDK_ENTRY
};

inline constexpr size_t EntryCount = EntryNames.size();
static_assert(EntryCount == 127);

} // namespace RAVOSDK
