/*
 * Builds program-and-argument pairs and runs none of them; each program path comes from
 * testOverridable, which is given a name and a default path.
 */
#include "SystemCommands.h"

#include "TestOverride.h"

namespace Tivor::Gui::SystemCommands {

namespace {

QString systemctl()
{
    return testOverridable("HX_GUI_SYSTEMCTL", "/bin/systemctl");
}

} // namespace

Command startKernelModule()
{
    return {systemctl(), {"start", "halvex-kernel.service"}};
}

Command startService()
{
    return {systemctl(), {"start", "halvex.service"}};
}

Command reboot()
{
    return {systemctl(), {"reboot"}};
}

Command listSystemExtensions()
{
    return {testOverridable("HX_GUI_SEXTCTL", "/usr/bin/systemextensionsctl"), {"list"}};
}

} // namespace Tivor::Gui::SystemCommands
