#pragma once

// The built-in protected-path tables, compiled from the .inc files beside this header. Each
// table holds absolute file paths, distinct within it, none ending in "/".

#include <span>

namespace Tivor::SysComponentTables {

using Table = std::span<const char* const>;

Table macOS();
// The operating system's own files of each Linux family.
Table ubuntu();
Table fedora();
// The product's installation block as each Linux family appends it after its own files.
Table ubuntuProduct();
Table fedoraProduct();

} // namespace Tivor::SysComponentTables
