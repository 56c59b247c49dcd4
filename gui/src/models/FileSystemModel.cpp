#include "FileSystemModel.h"

#include <QDir>

namespace Tivor::Gui {

FileSystemModel::FileSystemModel(QObject* parent)
    : QFileSystemModel(parent)
{
    setRootPath(QDir::rootPath());
    // Only Windows resolves shortcuts here; elsewhere the setting is kept but reads back false.
    setResolveSymlinks(true);
    setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QString FileSystemModel::filePath(const QModelIndex& index) const
{
    return QFileSystemModel::filePath(index);
}

QModelIndexList FileSystemModel::filterSelectedIndexes(const QModelIndexList& lst) const
{
    QModelIndexList kept;
    for (const QModelIndex& index : lst) {
        bool inside = false;
        // Up to and including the invalid top: a list holding it keeps nothing.
        QModelIndex ancestor = index;
        do {
            ancestor = ancestor.parent();
            if (lst.contains(ancestor)) {
                inside = true;
                break;
            }
        } while (ancestor.isValid());
        if (!inside) {
            kept.append(index);
        }
    }
    return kept;
}

bool FileSystemModel::hasChildren(const QModelIndex& index) const
{
    // The invalid index is the machine itself, above the root folder.
    if (!index.isValid()) {
        return QFileSystemModel::hasChildren(index);
    }
    if (!isDir(index)) {
        return false;
    }
    const QDir dir(filePath(index));
    return !dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort).isEmpty();
}

} // namespace Tivor::Gui
