/*
 * Declares the proxy's script-facing properties on top of QSortFilterProxyModel. Sort and filter
 * roles are held as names and resolved to role numbers when the component completes, which is why
 * the class also implements QQmlParserStatus. Code that creates the proxy outside QML has to call
 * componentComplete() itself for a sort role to take effect.
 */
#pragma once

#include <QByteArray>
#include <QJSValue>
#include <QQmlParserStatus>
#include <QRegExp>
#include <QSortFilterProxyModel>

namespace Tivor::Gui {

// A sort-and-filter proxy that declarative tables drive by role names; without a filter role
// a row matches on any of its roles.
class SortFilterProxyModel : public QSortFilterProxyModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QObject* source READ source WRITE setSource)
    Q_PROPERTY(QByteArray sortRole READ sortRole WRITE setSortRole)
    Q_PROPERTY(Qt::SortOrder sortOrder READ sortOrder WRITE setSortOrder)
    Q_PROPERTY(QByteArray filterRole READ filterRole WRITE setFilterRole)
    Q_PROPERTY(QString filterString READ filterString WRITE setFilterString)
    Q_PROPERTY(FilterSyntax filterSyntax READ filterSyntax WRITE setFilterSyntax)
public:
    // The values equal QRegExp's own, so the two enums can be cast to each other.
    enum FilterSyntax {
        RegExp = QRegExp::RegExp,
        Wildcard = QRegExp::Wildcard,
        FixedString = QRegExp::FixedString,
    };
    Q_ENUM(FilterSyntax)

    explicit SortFilterProxyModel(QObject* parent = nullptr);

    int count() const;
    QObject* source() const;
    void setSource(QObject* source);
    // Returns the name and hides the base's sortRole(), which returns the number.
    QByteArray sortRole() const { return _sortRole; }
    void setSortRole(const QByteArray& role);
    // The property's reader is the base's sortOrder(); only the writer is replaced.
    void setSortOrder(Qt::SortOrder order);
    QByteArray filterRole() const { return _filterRole; }
    void setFilterRole(const QByteArray& role);
    QString filterString() const;
    void setFilterString(const QString& filter);
    FilterSyntax filterSyntax() const;
    void setFilterSyntax(FilterSyntax syntax);

    Q_INVOKABLE QJSValue get(int index) const;
    // For scripts, which hold row numbers: gives the source index behind a shown row.
    Q_INVOKABLE QModelIndex mapToSource(int row) const;

    QHash<int, QByteArray> roleNames() const override;
    void classBegin() override;
    void componentComplete() override;

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int roleKey(const QByteArray& role) const;

    // Stays false until componentComplete(); until then role names are only stored.
    bool _complete = false;
    QByteArray _sortRole;
    QByteArray _filterRole;
};

} // namespace Tivor::Gui
