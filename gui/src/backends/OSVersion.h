#pragma once

#include <functional>

namespace Tivor::Gui {

// Reads the system's major and minor version; false when unknown. Back-ends that depend on
// the system version take one, so that tests can pose as any system.
using OSVersionReader = std::function<bool(int& major, int& minor)>;

OSVersionReader systemVersionReader();

// The permission checks and the VPN exist from system version 10.15 on.
bool isCatalinaOrNewer(const OSVersionReader& reader);

} // namespace Tivor::Gui
