#pragma once

#include "HXModel.h"

#include <service_api/service_api.pb.h>

#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

namespace Tivor::Gui {

class Configuration;
class Reports;

// The rows of the report tables: the events the service stored, filtered by a time span on
// this side and rendered into translated texts under fixed role names.
class ReportModel : public HXModel {
    Q_OBJECT
    Q_PROPERTY(ReportTimespan timespan READ timespan WRITE setTimespan NOTIFY timespanChanged)
    Q_PROPERTY(int scanID READ scanID WRITE setScanID NOTIFY scanIDChanged)
public:
    // Any number may come from a screen; the unknown ones filter nothing and print no title.
    enum ReportTimespan : int {
        TIMESPAN_ALL = 0,
        TIMESPAN_MONTH = 1,
        TIMESPAN_WEEK = 2,
        TIMESPAN_DAY = 3,
    };
    Q_ENUM(ReportTimespan)

    enum Roles {
        IssueRole = 256,
        DetailsRole = 257,
        ResultRole = 258,
        DateRole = 259,
        DateOriginRole = 260,
        MalwareIdRole = 261,
        UrlRole = 262,
        UrlTypeRole = 263,
    };

    // The display name of a malware-type code ("100" → "Malware"); empty for an unknown code.
    using TypeNames = std::function<QString(const QString& code)>;

    // Reads through the application object's back-ends and follows its language.
    explicit ReportModel(QObject* parent = nullptr);
    ReportModel(Reports* reports, Configuration* configuration, TypeNames typeNames, QObject* parent = nullptr);

    ReportTimespan timespan() const { return _timespan; }
    void setTimespan(ReportTimespan timespan) { _timespan = timespan; }
    int scanID() const { return _scanID; }
    void setScanID(int scanID) { _scanID = scanID; }

    Q_INVOKABLE void retrieveData();
    Q_INVOKABLE int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // One row's text for a role, whatever columns the screen shows; empty outside the rows.
    QString text(int row, int role) const;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE QString getMalwareId(const QModelIndex& index) const;

signals:
    void timespanChanged(ReportTimespan timespan);
    void scanIDChanged(int scanID);

public slots:
    void updateData() override;
    void onTimespanChanged(ReportTimespan timespan) { setTimespan(timespan); }

private:
    void useApplication();
    bool keeps(const QDateTime& when) const;
    QHash<int, QString> rowOf(const ServiceAPI::NtfEvent& event) const;

    bool _fromApplication = false;
    Reports* _reports = nullptr;
    Configuration* _configuration = nullptr;
    TypeNames _typeNames;
    QVector<QHash<int, QString>> _rows;
    std::vector<ServiceAPI::NtfEvent> _events;
    ReportTimespan _timespan = TIMESPAN_ALL;
    int _scanID = -1;
};

} // namespace Tivor::Gui
