/*
 * Turns service events into report rows of finished, translated texts. It works in two steps:
 * retrieveData fetches the events for the current type, time span, scan and amount, and updateData
 * builds the rows from the events held. A new selection therefore needs both calls in that order,
 * while a change of language needs only the second. rowOf picks the texts by the kind of event,
 * and keeps leaves out events older than the time span. The reading methods use the stored rows
 * only.
 */
#include "ReportModel.h"

#include "app/IApplication.h"
#include "backends/Configuration.h"
#include "backends/Reports.h"
#include "iso/GregorianTicks.h"
#include "iso/ISOConverter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>

namespace Tivor::Gui {

namespace {

// The malware-type code of suspicious items, whatever its translated name.
const QString SuspiciousCode = QStringLiteral("20");

// The texts are marked where they stand, so that lupdate finds them under this context.
QString translated(const char* text)
{
    // Looked up at each call and not stored, so rebuilt rows follow the language in use at that
    // moment.
    return QCoreApplication::translate("ReportModel", text);
}

// Returns the first property with the key. A missing one gives the translated "<not found>" and
// not an empty text, so callers cannot test for absence with isEmpty.
QString eventText(const ServiceAPI::NtfEvent& event, int key)
{
    for (const auto& entry : event.properties()) {
        if (entry.key() == key) {
            return QString::fromUtf8(entry.value().data(), static_cast<int>(entry.value().size()));
        }
    }
    return translated(QT_TRANSLATE_NOOP("ReportModel", "<not found>"));
}

// A text that is no number counts 0, so a missing property does too.
int decimal(const QString& text)
{
    return text.toInt(nullptr, 10);
}

// Names what was done with a detected item. An unlisted code, including the 0 of a missing
// property, gives an empty text.
QString actionResult(int action)
{
    switch (action) {
    case 1:
        return translated(QT_TRANSLATE_NOOP("ReportModel", "Operation disinfected"));
    case 2:
        return translated(QT_TRANSLATE_NOOP("ReportModel", "Operation deleted"));
    case 3:
        return translated(QT_TRANSLATE_NOOP("ReportModel", "Operation quarantined"));
    case 4:
        return translated(QT_TRANSLATE_NOOP("ReportModel", "Operation restored"));
    case 5:
        return translated(QT_TRANSLATE_NOOP("ReportModel", "Operation blocked"));
    case 6:
        return translated(QT_TRANSLATE_NOOP("ReportModel", "Operation allowed"));
    default:
        return {};
    }
}

} // namespace

ReportModel::ReportModel(QObject* parent)
    : HXModel(parent)
    , _fromApplication(true)
    , _typeNames([](const QString& code) {
        // The application object is asked for at each call and not captured, so the callback holds
        // no pointer that could go stale.
        IApplication* app = IApplication::current();
        return app != nullptr ? app->classificationName(code) : QString();
    })
{
    if (auto* app = IApplication::current()) {
        // Rebuilds the rows from the events already held; no new events are asked for.
        app->onLanguageChanged(this, [this] { updateData(); });
    }
}

ReportModel::ReportModel(Reports* reports, Configuration* configuration, TypeNames typeNames, QObject* parent)
    : HXModel(parent)
    , _reports(reports)
    , _configuration(configuration)
    , _typeNames(std::move(typeNames))
{ }

// Refreshes the back-end pointers before they are used. Pointers handed to the other constructor
// are left alone, and without an application object the last known ones stay.
void ReportModel::useApplication()
{
    if (!_fromApplication) {
        return;
    }
    if (auto* app = IApplication::current()) {
        _reports = app->getReports();
        _configuration = app->getConfiguration();
    }
}

// Replaces the events held but leaves the rows as they are, so views see no change until
// updateData runs. Without a reports back-end the events become empty.
void ReportModel::retrieveData()
{
    useApplication();
    _events = _reports != nullptr ? _reports->getEvents(type(), _timespan, _scanID, amount())
                                  : std::vector<ServiceAPI::NtfEvent>();
}

void ReportModel::updateData()
{
    // The reset encloses clearing and filling, so no view reads rows while they change.
    beginResetModel();
    _rows.clear();
    qInfo() << "Fetch report data";
    useApplication();
    const QString language = _configuration != nullptr
        ? _configuration->getString(QStringLiteral("product.language"), Configuration::PROFILE_DEFAULT)
        : QString();
    const QLocale locale(ISOConverter::toISO_639_1(language));
    for (const ServiceAPI::NtfEvent& event : _events) {
        const QDateTime when = fromGregorianTicks(static_cast<quint64>(event.date()));
        // The time span is checked again here because events held for a while can grow too old
        // between two rebuilds.
        if (keeps(when)) {
            QHash<int, QString> row = rowOf(event);
            // The dates are added here and not in rowOf, which returns early for urls; this way
            // every kind of row gets them.
            row[DateRole] = ISOConverter::getLocalizedDateString(locale, when);
            row[DateOriginRole] = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"));
            _rows.append(row);
        }
    }
    endResetModel();
}

// Compares calendar days, not hours: at 00:01 an event from 23:59 the evening before is already
// one day old. Events dated in the future give a negative number and are kept.
bool ReportModel::keeps(const QDateTime& when) const
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 days = when.date().daysTo(now.date());
    switch (_timespan) {
    case TIMESPAN_MONTH:
        // The limit is the length of the month just past. On 31 March of a common year, one month
        // back is 28 February, 31 days ago, so 1 March at 30 days is kept and 28 February is not.
        return days < now.addMonths(-1).date().daysTo(now.date());
    case TIMESPAN_WEEK:
        // Today and the six days before it.
        return days < 7;
    case TIMESPAN_DAY:
        return days <= 0;
    default:
        return true;
    }
}

// Builds the texts of one event, without its dates. Web addresses are finished in their own
// branch; the other kinds fill issue, details and result, which are stored at the end. A kind that
// no branch knows still gives a row, with these three texts empty.
QHash<int, QString> ReportModel::rowOf(const ServiceAPI::NtfEvent& event) const
{
    QHash<int, QString> row;
    QString issue;
    QString details;
    QString result;
    const QString malwareName = _reports != nullptr
        ? _reports->getMalwareNames().value(decimal(eventText(event, ServiceAPI::DETECTION_ID)))
        : QString();
    row[MalwareIdRole] = eventText(event, ServiceAPI::MALWARE_ID);
    const QString kind = eventText(event, ServiceAPI::TYPE);
    if (kind == QLatin1String("url")) {
        const QString url = eventText(event, ServiceAPI::URL);
        row[UrlRole] = url;
        // Details consist of two lines: the first has room for a malware name, the second says
        // where. Here the first stays empty.
        details = QStringLiteral("\n") + url;
        // The classification is tested first, so a "PUI" address counts as filtered whatever its
        // malware type says.
        if (eventText(event, ServiceAPI::CLASSIFICATION) == QLatin1String("PUI")) {
            issue = translated(QT_TRANSLATE_NOOP("ReportModel", "URL filtered"));
            row[UrlTypeRole] = translated(QT_TRANSLATE_NOOP("ReportModel", "Filtered"));
        } else if (eventText(event, ServiceAPI::MALWARE_TYPE) == QLatin1String("MaliciousUrl")) {
            issue = translated(QT_TRANSLATE_NOOP("ReportModel", "Malicious URL detected"));
            row[UrlTypeRole] = translated(QT_TRANSLATE_NOOP("ReportModel", "Malware"));
        } else {
            issue = translated(QT_TRANSLATE_NOOP("ReportModel", "Phish&Fraud URL detected"));
            row[UrlTypeRole] = translated(QT_TRANSLATE_NOOP("ReportModel", "Phish&Fraud"));
        }
        row[IssueRole] = issue;
        row[DetailsRole] = details;
        row[ResultRole] = translated(QT_TRANSLATE_NOOP("ReportModel", "Page blocked"));
        // Only this branch fills UrlRole and UrlTypeRole, and getMalwareId tells web addresses by
        // them.
        return row;
    }
    if (kind == QLatin1String("file") || kind == QLatin1String("process") || kind == QLatin1String("archive")) {
        const QString code = eventText(event, ServiceAPI::MALWARE_TYPE);
        // The callback may be empty, so it is tested before the call; the type name is then empty
        // too.
        const QString typeName = _typeNames ? _typeNames(code) : QString();
        const QString file = eventText(event, ServiceAPI::FILENAME);
        // Decided on the code: the translated name equals "Suspicious" only in English.
        if (code == SuspiciousCode) {
            details
                = QStringLiteral("\n") + translated(QT_TRANSLATE_NOOP("ReportModel", "Suspicious found in ")) + file;
        } else {
            // The name "Test" and the file "/a" give "Test" on the first line and " found in /a"
            // on the second.
            details = malwareName + QStringLiteral("\n") + translated(QT_TRANSLATE_NOOP("ReportModel", " found in "))
                + file;
        }
        issue = typeName + translated(QT_TRANSLATE_NOOP("ReportModel", " detected"));
        // An item marked critical shows that nothing was done, and its action code is not looked
        // at.
        result = eventText(event, ServiceAPI::IS_CRITICAL) == QLatin1String("true")
            ? translated(QT_TRANSLATE_NOOP("ReportModel", "None (OS item)"))
            : actionResult(decimal(eventText(event, ServiceAPI::EVENT_KEY_5E000108)));
    }
    if (kind == QLatin1String("scan")) {
        issue = translated(QT_TRANSLATE_NOOP("ReportModel", "Scan"));
        // A task id of -1 adds no name. Any other id adds it after a space, as in "Scan Weekly".
        if (decimal(eventText(event, ServiceAPI::TASK_ID)) != -1) {
            issue += QStringLiteral(" ") + eventText(event, ServiceAPI::TASK_NAME);
        }
        switch (decimal(eventText(event, ServiceAPI::SCAN_TYPE))) {
        case 0:
            details = QStringLiteral("\n") + translated(QT_TRANSLATE_NOOP("ReportModel", "Scanning: Critical areas"));
            break;
        case 1:
            details = QStringLiteral("\n") + translated(QT_TRANSLATE_NOOP("ReportModel", "Full scan"));
            break;
        case 2:
            // Type 2 covers two cases: origin 3 is a rescan of the quarantine, and any other
            // origin lists the scanned paths.
            details = decimal(eventText(event, ServiceAPI::SCAN_ORIGIN)) == 3
                ? QStringLiteral("\n") + translated(QT_TRANSLATE_NOOP("ReportModel", "Rescanning quarantine"))
                : QStringLiteral("\n") + translated(QT_TRANSLATE_NOOP("ReportModel", "Scanning: "))
                    + eventText(event, ServiceAPI::SCAN_PATHS);
            break;
        default:
            break;
        }
        // The service's fixed English words are compared and then replaced by translated ones. An
        // unknown word leaves the result empty.
        const QString scanEvent = eventText(event, ServiceAPI::SCAN_EVENT);
        if (scanEvent == QLatin1String("Started")) {
            result = translated(QT_TRANSLATE_NOOP("ReportModel", "Started"));
        } else if (scanEvent == QLatin1String("Finished")) {
            result = translated(QT_TRANSLATE_NOOP("ReportModel", "Finished"));
        } else if (scanEvent == QLatin1String("Canceled")) {
            result = translated(QT_TRANSLATE_NOOP("ReportModel", "Canceled"));
        }
    }
    // Recognised by the event's name and not by its TYPE property. Standing after the other
    // branches, it overwrites an issue they may have set.
    if (event.name() == "UPDATE") {
        issue = translated(QT_TRANSLATE_NOOP("ReportModel", "Synchronization"));
        // A result other than 0 or 1 leaves only the issue text set here.
        switch (decimal(eventText(event, ServiceAPI::RESULT))) {
        case 0:
            result = translated(QT_TRANSLATE_NOOP("ReportModel", "Synchronized"));
            details = QStringLiteral("\n")
                + translated(QT_TRANSLATE_NOOP(
                    "ReportModel", "Your protection has synchronized with the cloud against the latest threats"));
            break;
        case 1:
            result = translated(QT_TRANSLATE_NOOP("ReportModel", "Not synchronized"));
            details = QStringLiteral("\n")
                + translated(QT_TRANSLATE_NOOP("ReportModel",
                    "Your protection has not been synchronized with the cloud against the latest threats"));
            break;
        default:
            break;
        }
    }
    row[IssueRole] = issue;
    row[DetailsRole] = details;
    row[ResultRole] = result;
    return row;
}

int ReportModel::rowCount(const QModelIndex&) const
{
    // The amount already went into the request; here it limits the stored rows as well, so
    // lowering it takes effect without a new fetch.
    return cappedRowCount(static_cast<int>(_rows.size()));
}

QVariant ReportModel::data(const QModelIndex& index, int role) const
{
    // Measured against the stored rows and not the capped count. An invalid index has row -1 and
    // is turned away too.
    if (index.row() < 0 || index.row() >= _rows.size()) {
        return {};
    }
    return _rows[index.row()].value(role);
}

// Reads a stored text by row number, without needing an index. A row out of range or a role
// without an entry gives an empty text.
QString ReportModel::text(int row, int role) const
{
    return row >= 0 && row < _rows.size() ? _rows[row].value(role) : QString();
}

QHash<int, QByteArray> ReportModel::roleNames() const
{
    return {{IssueRole, "issue"}, {DetailsRole, "details"}, {ResultRole, "result"}, {DateRole, "date"},
        {DateOriginRole, "date_origin"}, {MalwareIdRole, "malware_id"}, {UrlRole, "url"}, {UrlTypeRole, "url_type"}};
}

// Web addresses give an empty id even though rowOf stored a text under MalwareIdRole for them.
// Both url roles must be filled for a row to count as one.
QString ReportModel::getMalwareId(const QModelIndex& index) const
{
    const bool webAddress
        = !data(index, UrlRole).toString().isEmpty() && !data(index, UrlTypeRole).toString().isEmpty();
    return webAddress ? QString() : data(index, MalwareIdRole).toString();
}

} // namespace Tivor::Gui
