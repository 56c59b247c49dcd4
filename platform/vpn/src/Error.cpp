/*
 * Renders an error as text: code 301 with the description "refused" gives "301: refused".
 */
#include "Tivor/VpnClient/Client.h"

namespace Tivor::VpnClient {

std::string Error::printed() const
{
    return std::to_string(code) + ": " + description;
}

} // namespace Tivor::VpnClient
