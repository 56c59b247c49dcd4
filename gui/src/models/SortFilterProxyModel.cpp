/*
 * Lets a declarative table sort and filter any item model by role name where the Qt base class
 * wants role numbers. Names set during construction are only stored, and componentComplete() turns
 * them into numbers once the source is in place; later changes are applied at once. Pattern,
 * syntax and case sensitivity live together in the base's QRegExp, and filterAcceptsRow() tests it
 * against the named role or, without one, against each role of the row.
 */
#include "SortFilterProxyModel.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace Tivor::Gui {

SortFilterProxyModel::SortFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &SortFilterProxyModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SortFilterProxyModel::countChanged);
}

int SortFilterProxyModel::count() const
{
    return rowCount(QModelIndex());
}

QObject* SortFilterProxyModel::source() const
{
    return sourceModel();
}

void SortFilterProxyModel::setSource(QObject* source)
{
    // An object that is not an item model casts to null, which leaves the proxy without a source;
    // source() then returns null.
    setSourceModel(qobject_cast<QAbstractItemModel*>(source));
}

void SortFilterProxyModel::setSortRole(const QByteArray& role)
{
    if (_sortRole == role) {
        return;
    }
    _sortRole = role;
    // Before completion the source may not be set yet, so the name could not be looked up;
    // componentComplete() does it then.
    if (_complete) {
        QSortFilterProxyModel::setSortRole(roleKey(role));
    }
}

void SortFilterProxyModel::setSortOrder(Qt::SortOrder order)
{
    // Sorting is on column 0, as the values differ by role and not by column. The reset makes
    // attached views read all rows again.
    beginResetModel();
    sort(0, order);
    endResetModel();
}

void SortFilterProxyModel::setFilterRole(const QByteArray& role)
{
    if (_filterRole == role) {
        return;
    }
    _filterRole = role;
    if (_complete) {
        // filterAcceptsRow() looks up the stored name itself and ignores the base's role number;
        // passing a changed number on makes the base run the filter again.
        QSortFilterProxyModel::setFilterRole(roleKey(role));
    }
}

QString SortFilterProxyModel::filterString() const
{
    return filterRegExp().pattern();
}

void SortFilterProxyModel::setFilterString(const QString& filter)
{
    // A QRegExp carries all three settings, so replacing the pattern must hand over the current
    // case sensitivity and syntax or they would fall back to defaults.
    setFilterRegExp(QRegExp(filter, filterCaseSensitivity(), static_cast<QRegExp::PatternSyntax>(filterSyntax())));
}

SortFilterProxyModel::FilterSyntax SortFilterProxyModel::filterSyntax() const
{
    return static_cast<FilterSyntax>(filterRegExp().patternSyntax());
}

void SortFilterProxyModel::setFilterSyntax(FilterSyntax syntax)
{
    setFilterRegExp(QRegExp(filterString(), filterCaseSensitivity(), static_cast<QRegExp::PatternSyntax>(syntax)));
}

// Copies a row into a new script object with one string property per role. A row out of range
// gives an object without properties; without an engine the result is undefined.
QJSValue SortFilterProxyModel::get(int index) const
{
    QJSEngine* engine = qmlEngine(this);
    if (engine == nullptr) {
        engine = qjsEngine(this);
    }
    if (engine == nullptr) {
        return QJSValue();
    }
    QJSValue row = engine->newObject();
    if (index >= 0 && index < count()) {
        const QHash<int, QByteArray> roles = roleNames();
        for (auto role = roles.cbegin(); role != roles.cend(); ++role) {
            const QByteArray name(role.value().constData());
            row.setProperty(QString::fromUtf8(name), data(this->index(index, 0), role.key()).toString());
        }
    }
    return row;
}

QModelIndex SortFilterProxyModel::mapToSource(int row) const
{
    // The qualified name is needed because this overload hides the base's. A row out of range
    // gives an invalid index.
    return QSortFilterProxyModel::mapToSource(index(row, 0));
}

QHash<int, QByteArray> SortFilterProxyModel::roleNames() const
{
    if (QAbstractItemModel* model = sourceModel()) {
        return model->roleNames();
    }
    return {};
}

void SortFilterProxyModel::classBegin() {}

void SortFilterProxyModel::componentComplete()
{
    _complete = true;
    if (!_sortRole.isEmpty()) {
        QSortFilterProxyModel::setSortRole(roleKey(_sortRole));
    }
    if (!_filterRole.isEmpty()) {
        QSortFilterProxyModel::setFilterRole(roleKey(_filterRole));
    }
}

// Finds the number behind a role name by searching the source's roles; -1 means that the name is
// unknown or there is no source.
int SortFilterProxyModel::roleKey(const QByteArray& role) const
{
    const QHash<int, QByteArray> roles = roleNames();
    for (auto entry = roles.cbegin(); entry != roles.cend(); ++entry) {
        if (entry.value() == role) {
            return entry.key();
        }
    }
    return -1;
}

bool SortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QRegExp expression = filterRegExp();
    // An empty pattern keeps each row, whatever the filter role.
    if (expression.isEmpty()) {
        return true;
    }
    QAbstractItemModel* model = sourceModel();
    const QModelIndex sourceIndex = model->index(sourceRow, 0, sourceParent);
    if (!_filterRole.isEmpty()) {
        if (!sourceIndex.isValid()) {
            return true;
        }
        // contains() looks for the pattern anywhere in the text, so a match need not cover the
        // whole value.
        return model->data(sourceIndex, roleKey(_filterRole)).toString().contains(expression);
    }
    const QHash<int, QByteArray> roles = roleNames();
    for (auto role = roles.cbegin(); role != roles.cend(); ++role) {
        if (model->data(sourceIndex, role.key()).toString().contains(expression)) {
            return true;
        }
    }
    return false;
}

} // namespace Tivor::Gui
