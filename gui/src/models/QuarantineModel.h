#pragma once

#include "HXModel.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace Tivor::Gui {

class Configuration;
class Quarantine;

// The rows of one quarantine table: ready-made display texts of the items of one filter.
class QuarantineModel : public HXModel {
    Q_OBJECT
    Q_PROPERTY(QuarantineFilter filter READ filter WRITE setFilter)
public:
    enum QuarantineFilter {
        QUARANTINE_FILTER_FLAG_ALL = 0,
        QUARANTINE_FILTER_FLAG_EXCLUDED = 1,
        QUARANTINE_FILTER_FLAG_NO_EXCLUDED = 2,
    };
    Q_ENUM(QuarantineFilter)

    enum Roles {
        NameRole = 256,
        PathRole = 257,
        DateRole = 258,
        DateOriginRole = 259,
        MalwareIdRole = 260,
        // "true" for suspicious items, whose name is not a malware's.
        SuspiciousRole = 261,
    };

    // Reads through the application object's back-ends and follows its language.
    explicit QuarantineModel(QObject* parent = nullptr);
    QuarantineModel(Quarantine* quarantine, Configuration* configuration, QObject* parent = nullptr);

    QuarantineFilter filter() const { return _filter; }
    void setFilter(QuarantineFilter filter) { _filter = filter; }

    Q_INVOKABLE int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE QString getMalwareId(const QModelIndex& index) const;

public slots:
    void updateData() override;

private:
    bool _fromApplication = false;
    Quarantine* _quarantine = nullptr;
    Configuration* _configuration = nullptr;
    QuarantineFilter _filter = QUARANTINE_FILTER_FLAG_ALL;
    QVector<QHash<int, QString>> _rows;
};

} // namespace Tivor::Gui
