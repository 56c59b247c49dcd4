/*
 * Runs operating system commands as child processes and turns their outcome into plain values.
 * Commands that act go through run(), which blocks without a time limit and yields an exit status
 * or -1. The extension query starts a listing tool instead, waits a limited time for its start and
 * its end, and hands the captured text to parseSextListing. The two limits are shared by the whole
 * process and stay as last set. A listing that fails or runs out of time gives the same
 * SEXT_NOT_FOUND as one without a matching line.
 */
#include "SystemManagement.h"

#include "platform/linux/SystemCommands.h"

#include <QDebug>
#include <QProcess>

namespace Tivor::Gui {

namespace {

int listingStartWaitMs = SystemManagement::DefaultListingWaitMs;
int listingFinishWaitMs = SystemManagement::DefaultListingWaitMs;

// Runs the command to its end; its exit status, or -1 when it did not start or crashed.
int run(const SystemCommands::Command& command)
{
    QProcess process;
    // The child writes straight to this process's own output and error streams, so nothing has to
    // be read from it here.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(command.program, command.arguments);
    // -1 means no timeout: the calling thread stays here until the start succeeds or fails.
    if (!process.waitForStarted(-1)) {
        qWarning() << "Failed to start" << command.program << ":" << process.errorString();
        return -1;
    }
    process.waitForFinished(-1);
    // After a crash the exit code has no meaning, so -1 is returned in its place.
    if (process.exitStatus() != QProcess::NormalExit) {
        qWarning() << command.program << "did not end normally";
        return -1;
    }
    return process.exitCode();
}

} // namespace

SystemManagement::SystemManagement(QObject* parent)
    : QObject(parent)
{
}

void SystemManagement::restartSystem()
{
    qDebug() << "Restarting system...";
    run(SystemCommands::reboot());
}

int SystemManagement::performSysCom(LOAD_ARGUMENTS command)
{
    // Stays 0 for the commands that run nothing, so those count as success.
    int result = 0;
    switch (command) {
    case LOAD_KEXT:
        result = run(SystemCommands::startKernelModule());
        break;
    case START_SERVICE:
        result = run(SystemCommands::startService());
        break;
    case CALL_SYS_WIND_GENERAL:
    case CALL_SYS_WIND_FDA:
        // Linux has no security or disk-access panes to open.
        break;
    }
    qDebug() << "Received next result for command " << command << " : " << result;
    return result;
}

SystemManagement::SEXT_STATUS SystemManagement::getSextStatus()
{
    const SystemCommands::Command command = SystemCommands::listSystemExtensions();
    QProcess process;
    process.setReadChannel(QProcess::StandardOutput);
    process.start(command.program, command.arguments);
    if (!process.waitForStarted(listingStartWaitMs)) {
        qDebug() << "Failed to start SEXT contoll app";
        return SEXT_NOT_FOUND;
    }
    if (!process.waitForFinished(listingFinishWaitMs)) {
        qDebug() << "Failed to list SEXT status";
        // kill() only sends the signal; the wait that follows lets the child really end before the
        // QProcess is destroyed.
        process.kill();
        process.waitForFinished(-1);
        return SEXT_NOT_FOUND;
    }
    QByteArray output = process.readAllStandardOutput();
    // Keeps only the text before the first zero byte: "header", zero, "X com.halvex..." is parsed
    // as "header".
    const int zero = output.indexOf('\0');
    if (zero >= 0) {
        output.truncate(zero);
    }
    const QString listing = QString::fromLocal8Bit(output);
    qDebug() << "SEXT list output:" << listing;
    return parseSextListing(listing);
}

SystemManagement::SEXT_STATUS SystemManagement::parseSextListing(const QString& listing)
{
    const QStringList lines = listing.split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // The match is case-sensitive, and the state must stand on the same line as the
        // identifier.
        if (!line.contains(QLatin1String("com.halvex"))) {
            continue;
        }
        if (line.contains(QLatin1String("[activated waiting for user]"))) {
            qDebug() << "SEXT status: waiting for approval";
            return SEXT_WAITING_FOR_APPROVAL;
        }
        // A product line with neither state does not end the search: "[terminated]" for 1.0
        // followed by "[activated enabled]" for 2.0 gives SEXT_ACTIVE.
        if (line.contains(QLatin1String("[activated enabled]"))) {
            qDebug() << "SEXT status: active";
            return SEXT_ACTIVE;
        }
    }
    return SEXT_NOT_FOUND;
}

void SystemManagement::setListingWaits(int startMs, int finishMs)
{
    listingStartWaitMs = startMs;
    listingFinishWaitMs = finishMs;
}

} // namespace Tivor::Gui
