/*
 * Starts scans in the service, steers them by their identifier and reads back their list, state
 * and configuration. start returns the identifier that the other calls take. Pause, resume and
 * cancel are only posted, while the remaining calls wait for the reply. Failures are logged and
 * come back as plain values: -1, false, an empty list or the not-started state.
 */
#include "Scan.h"

#include "ProtoTexts.h"
#include "WaitedRequest.h"

#include <QDebug>

namespace Tivor::Gui {

using namespace Tivor::ServiceAPI;

namespace {

// Scans use the client library's default timeout instead of one of their own.
constexpr int RequestTimeoutMs = AbstractRequest::DEFAULT_REQUEST_TIMEOUT_MS;

// Prints one line for each entry, without the quotes qDebug would put around a QString.
void logLines(const char* heading, const google::protobuf::RepeatedPtrField<std::string>& lines)
{
    qDebug() << heading;
    for (const std::string& line : lines) {
        qDebug().noquote() << QString::fromStdString(line);
    }
}

} // namespace

Scan::Scan(QObject* parent) : QObject(parent) {}

Scan::Scan(ServiceAPIClient* client, QObject* parent) : QObject(parent), _client(client) {}

int Scan::start(const QStringList& scanPaths, const QStringList& excludePaths, const QStringList& excludeExtensions,
                ScanType scanType)
{
    qDebug() << "Try to start scan for: " << scanPaths;
    if (_client == nullptr) {
        return -1;
    }
    auto request = createRequest<MsgArgsScanConfig, MsgArgsScanId>(_client, "Scan", "start");
    MsgScanConfig* configuration = request->args()->mutable_configuration();
    // The three lists are copied into the request in the order given; an empty list adds nothing
    // to its field.
    appendTexts(configuration->mutable_scanpaths(), scanPaths);
    appendTexts(configuration->mutable_excludedpaths(), excludePaths);
    appendTexts(configuration->mutable_excludedextensions(), excludeExtensions);
    // Converted by number, so the values of the two ScanType enumerations must stay in step.
    configuration->set_scantype(static_cast<ServiceAPI::ScanType>(scanType));
    if (!request->post()) {
        qWarning().noquote() << "Failed to post start scan request" + QString::fromStdString(request->error());
        return -1;
    }
    qInfo() << "Sending request to start scan";
    // Posting only hands the request over; the identifier comes with the reply, so start has to
    // wait for it.
    const MsgArgsScanId* result = request->waitResult(RequestTimeoutMs);
    if (result == nullptr) {
        qWarning().noquote() << "Failed to read scan id with error: " + QString::fromStdString(request->error());
        return -1;
    }
    qDebug() << result->scanid();
    return result->scanid();
}

// Common path of pause, resume and cancel. It does not wait for a reply, so the caller is not held
// up and learns of a failure only from the log.
void Scan::postScanId(const char* operation, int scanId, const char* done, const char* failure)
{
    if (_client == nullptr) {
        return;
    }
    auto request = createRequest<MsgArgsScanId, MsgArgsNone>(_client, "Scan", operation);
    request->args()->set_scanid(scanId);
    if (request->post()) {
        // Logged once the request is posted, which does not yet mean that the service has acted on
        // it. Scan 7 with the pause text gives "Scan №7 paused."
        qDebug().noquote() << QStringLiteral("Scan №%1%2").arg(scanId).arg(QString::fromLatin1(done));
    } else {
        qWarning() << failure;
    }
}

void Scan::pause(const int& scanId)
{
    postScanId("pause", scanId, " paused.", "Failed to post pause scan request");
}

void Scan::resume(const int& scanId)
{
    postScanId("resume", scanId, " resumed.", "Failed to post resume scan request");
}

void Scan::cancel(const int& scanId)
{
    postScanId("cancel", scanId, " canceled.", "Failed to post cancel scan request");
}

bool Scan::setPendingShutdown(const int& scanId, const bool& pending)
{
    if (_client == nullptr) {
        return false;
    }
    // Takes the configuration message that start also uses, but fills in just the scan's
    // identifier and the shutdown flag.
    auto request = createRequest<MsgArgsScanConfig, MsgArgsNone>(_client, "Scan", "updateConfig");
    request->args()->set_scanid(scanId);
    request->args()->mutable_configuration()->set_pendingshutdown(pending);
    if (!request->post()) {
        qWarning() << "Failed to send shutdown request";
        return false;
    }
    // Unlike pause, this waits for the reply, so true means that the service answered and not
    // merely that the request went out.
    if (request->waitResult(RequestTimeoutMs) == nullptr) {
        qWarning().noquote() << QString::fromStdString(request->error());
        return false;
    }
    qDebug().noquote() << QStringLiteral("Scan №%1 has got shutdown request : %2")
                              .arg(scanId)
                              .arg(pending ? QStringLiteral("true") : QStringLiteral("false"));
    return true;
}

QList<int> Scan::list()
{
    if (_client == nullptr) {
        return {};
    }
    auto request = createRequest<MsgArgsNone, MsgArgsScanIdList>(_client, "Scan", "list");
    const MsgArgsScanIdList* result =
        waitedResult(request, QStringLiteral("Failed to post list of scan request"),
                     QStringLiteral("Failed to read response for get list id with error: "), RequestTimeoutMs);
    // Stays empty on failure, which the caller cannot tell from a service without scans.
    QList<int> ids;
    if (result != nullptr) {
        for (const int id : result->scanidlist()) {
            ids.append(id);
        }
    }
    return ids;
}

Scan::ScanState Scan::state(const int& scanId)
{
    if (_client == nullptr) {
        return SCAN_STATE_NOT_STARTED;
    }
    auto request = createRequest<MsgArgsScanId, MsgArgsScanState>(_client, "Scan", "state");
    request->args()->set_scanid(scanId);
    const MsgArgsScanState* result =
        waitedResult(request, QStringLiteral("Failed to post state request"),
                     QStringLiteral("Failed to read response for get state request with error: "), RequestTimeoutMs);
    // The service's number is taken over unchanged, so ScanState must use the same values. A
    // failed query reads as not started, even for a scan that is running.
    return result != nullptr ? static_cast<ScanState>(result->state()) : SCAN_STATE_NOT_STARTED;
}

// Returns nothing to the caller: the scan's paths and exclusions go to the debug log only.
void Scan::config(const int& scanID)
{
    if (_client == nullptr) {
        return;
    }
    auto request = createRequest<MsgArgsScanId, MsgArgsScanConfig>(_client, "Scan", "config");
    request->args()->set_scanid(scanID);
    const MsgArgsScanConfig* result =
        waitedResult(request, QString::fromUtf8("Failed to get сonfig request"),
                     QStringLiteral("Failed to read response for get config request with error: "), RequestTimeoutMs);
    // Leaves before the heading is printed, so a failed query does not look like a scan with empty
    // lists.
    if (result == nullptr) {
        return;
    }
    qDebug().noquote() << QStringLiteral("Configuration options for scan №%1").arg(scanID);
    logLines("Scan pathes: ", result->configuration().scanpaths());
    logLines("Exclude pathes: ", result->configuration().excludedpaths());
    logLines("Exclude extensions: ", result->configuration().excludedextensions());
}

} // namespace Tivor::Gui
