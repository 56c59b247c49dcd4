#pragma once

#include <QString>
#include <QStringList>

namespace Tivor::Gui::SystemCommands {

// One program run without a shell: what the console asks of the system on Linux.
struct Command {
    QString program;
    QStringList arguments;
};

// The loader's units are started through systemctl; polkit asks for the administrator's consent.
Command startKernelModule();
Command startService();
Command reboot();
// Linux has no listing of system extensions: this program is absent, so the listing fails at
// once and the kernel issue offers to load the module.
Command listSystemExtensions();

} // namespace Tivor::Gui::SystemCommands
