// The tables are data reviewed as data: one string literal per line in the .inc files, in the
// order they are appended. The product block carries both Linux families; the two entries that
// differ between them are marked, and each family's table keeps only its own.

#include "SysComponentTables.h"

namespace Tivor::SysComponentTables {

namespace {

constexpr const char* MacOS[] = {
#include "macos_paths.inc"
};

constexpr const char* Ubuntu[] = {
#include "ubuntu_paths.inc"
};

constexpr const char* Fedora[] = {
#include "fedora_paths.inc"
};

#define HX_UBUNTU_ONLY(path) path,
#define HX_FEDORA_ONLY(path)
constexpr const char* UbuntuProduct[] = {
#include "product_paths.inc"
};
#undef HX_UBUNTU_ONLY
#undef HX_FEDORA_ONLY

#define HX_UBUNTU_ONLY(path)
#define HX_FEDORA_ONLY(path) path,
constexpr const char* FedoraProduct[] = {
#include "product_paths.inc"
};
#undef HX_UBUNTU_ONLY
#undef HX_FEDORA_ONLY

} // namespace

Table macOS()
{
    return MacOS;
}

Table ubuntu()
{
    return Ubuntu;
}

Table fedora()
{
    return Fedora;
}

Table ubuntuProduct()
{
    return UbuntuProduct;
}

Table fedoraProduct()
{
    return FedoraProduct;
}

} // namespace Tivor::SysComponentTables
