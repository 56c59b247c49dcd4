#include "HalvexApp.h"
#include "Logger.h"
#include "RestartLoop.h"
#ifdef HX_TEST_HOOKS
#include "TestHook.h"
#endif
#include "platform/linux/TerminationSignals.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QString>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace Tivor::Gui;
    // Before any thread: every thread inherits the mask, and the signals reach the loop only.
    TerminationSignals::blockInThisProcess();
#ifdef HX_TEST_HOOKS
    TestHook::blockInThisProcess();
#endif
    QCoreApplication::setApplicationName(QStringLiteral("HalvexConsole"));
    QCoreApplication::setOrganizationName(QStringLiteral("HalvexOrg"));
    qInstallMessageHandler(&Logger::messageHandler);
    // The GUI log's own threshold decides; a system-wide rule that silences debug lines
    // (Debian ships one) would hide the GUI's and its screens' lines from it.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=true\nqml.debug=true\njs.debug=true"));

    qInfo().noquote() << QString(75, QLatin1Char('='));
    for (const char* line : {" _   _    _    _ __     _______  __", "| | | |  / \\  | |\\ \\   / / ____| \\ \\/ /",
                             "| |_| | / _ \\ | | \\ \\ / /|  _|    \\  /", "|  _  |/ ___ \\| |__\\ V / | |___   /  \\",
                             "|_| |_/_/   \\_\\_____\\_/  |_____| /_/\\_\\", "", "         endpoint protection console", ""}) {
        qInfo().noquote() << line;
    }
    qInfo() << "starting up";

    // Kept before Qt takes its own options out of argv.
    const std::vector<std::string> commandLine(argv, argv + argc);
    return runWithRestart(
        [&] {
            HalvexApp app(argc, argv);
            app.initialize();
            return app.exec();
        },
        [&] {
            renewProcessImage(commandLine);
            qCritical() << "Restart in a fresh process image failed; restarting in place";
        });
}
