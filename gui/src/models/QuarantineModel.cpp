/*
 * Turns the quarantined items of one filter into rows of finished display texts, keyed by role.
 * updateData fetches the items and the malware names and rebuilds all rows; rowCount, data and
 * getMalwareId then only read what it stored. Changing the filter or the language setting
 * therefore shows nothing new until updateData runs again.
 */
#include "QuarantineModel.h"

#include "app/IApplication.h"
#include "backends/Configuration.h"
#include "backends/Quarantine.h"
#include "iso/GregorianTicks.h"
#include "iso/ISOConverter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>

namespace Tivor::Gui {

namespace {

// The classification code of suspicious items, whatever its translated name.
const QString SuspiciousCode = QStringLiteral("20");

} // namespace

// Starts without rows. The stored texts are already translated, so a change of language has to
// rebuild them.
QuarantineModel::QuarantineModel(QObject* parent)
    : HXModel(parent)
    , _fromApplication(true)
{
    if (auto* app = IApplication::current()) {
        app->onLanguageChanged(this, [this] { updateData(); });
    }
}

QuarantineModel::QuarantineModel(Quarantine* quarantine, Configuration* configuration, QObject* parent)
    : HXModel(parent)
    , _quarantine(quarantine)
    , _configuration(configuration)
{
}

void QuarantineModel::updateData()
{
    // Clearing and refilling happen inside one reset, so views drop their old indexes and never
    // see a half-filled table.
    beginResetModel();
    _rows.clear();
    if (_fromApplication) {
        if (auto* app = IApplication::current()) {
            // Fetched again at each update, so a replaced back-end is picked up. Without an
            // application object the previous pointers stay.
            _quarantine = app->getQuarantine();
            _configuration = app->getConfiguration();
        }
    }
    if (_quarantine != nullptr) {
        const QVector<ServiceAPI::QuarantineInfo> items = _quarantine->getItems(_filter);
        qInfo() << "Fetch quarantine data";
        const QString language = _configuration != nullptr
                                     ? _configuration->getString(QStringLiteral("product.language"),
                                                                 Configuration::PROFILE_DEFAULT)
                                     : QString();
        const QLocale locale(ISOConverter::toISO_639_1(language));
        const MalwareNameTable& names = _quarantine->getMalwareNames();
        for (const ServiceAPI::QuarantineInfo& item : items) {
            const QDateTime entered = fromGregorianTicks(item.entrydate());
            // Decides the name as well: a suspicious item gets the translated word, even if its
            // detection id has a malware name.
            const bool suspicious = QString::fromStdString(item.malwaretype()) == SuspiciousCode;
            QHash<int, QString> row;
            row[MalwareIdRole] = QString::fromStdString(item.malwareid());
            // The largest unit comes first, so sorting these texts also sorts by time, which the
            // localized date need not do.
            row[DateOriginRole] = entered.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"));
            row[DateRole] = ISOConverter::getLocalizedDateString(locale, entered);
            if (suspicious) {
                row[NameRole] = QCoreApplication::translate("QuarantineModel", "Suspicious");
            } else {
                bool isNumber = false;
                const int detection = QString::fromStdString(item.detectionid()).toInt(&isNumber, 10);
                // A detection id that is no decimal number leaves the name empty; without the flag
                // it would be looked up as 0.
                row[NameRole] = isNumber ? names.value(detection) : QString();
            }
            row[SuspiciousRole] = suspicious ? QStringLiteral("true") : QStringLiteral("false");
            row[PathRole] = QString::fromStdString(item.originalpath());
            _rows.append(row);
        }
    }
    endResetModel();
}

int QuarantineModel::rowCount(const QModelIndex&) const
{
    return cappedRowCount(static_cast<int>(_rows.size()));
}

QVariant QuarantineModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1 and ends here. The limit is the number of stored rows, not the
    // capped count, so rows hidden by the amount can still be read.
    if (index.row() < 0 || index.row() >= _rows.size()) {
        return {};
    }
    // A role with no entry gives an empty text in a valid QVariant, unlike a row out of range.
    return _rows[index.row()].value(role);
}

QHash<int, QByteArray> QuarantineModel::roleNames() const
{
    return {{NameRole, "name"},           {PathRole, "path"},         {DateRole, "date"},
            {DateOriginRole, "date_origin"}, {MalwareIdRole, "malware_id"}, {SuspiciousRole, "suspicious"}};
}

QString QuarantineModel::getMalwareId(const QModelIndex& index) const
{
    // An invalid index yields an empty id, since data has already checked the row.
    return data(index, MalwareIdRole).toString();
}

} // namespace Tivor::Gui
