#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace Tivor::Gui {

// The base of the GUI's tables: the view sets which columns it shows, how many rows it wants
// and which item types; the subclass loads its rows in updateData().
class HXModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QStringList info READ info WRITE setInfo)
    Q_PROPERTY(int amount READ amount WRITE setAmount)
    Q_PROPERTY(QStringList type READ type WRITE setType)
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override = 0;
    Q_INVOKABLE int columnCount(const QModelIndex& parent) const override;
    Q_INVOKABLE int columnCount() const { return columnCount(QModelIndex()); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override = 0;
    Q_INVOKABLE virtual void updateData() = 0;

    // Plain values: writing one neither resets the model nor signals.
    QStringList info() const { return _info; }
    void setInfo(const QStringList& info) { _info = info; }
    int amount() const { return _amount; }
    void setAmount(int amount) { _amount = amount; }
    QStringList type() const { return _type; }
    void setType(const QStringList& type) { _type = type; }

protected:
    // The rows shown of the rows there are: `amount` of them when it is set and there are
    // that many.
    int cappedRowCount(int rows) const { return _amount != 0 && rows >= _amount ? _amount : rows; }

private:
    QStringList _info;
    int _amount = 0;
    QStringList _type;
};

} // namespace Tivor::Gui
