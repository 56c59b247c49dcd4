#pragma once

#include <QFileSystemModel>
#include <QModelIndexList>

namespace Tivor::Gui {

// The whole machine's files and folders, from which the user picks what to scan or exclude.
class FileSystemModel : public QFileSystemModel {
    Q_OBJECT
public:
    explicit FileSystemModel(QObject* parent = nullptr);

    Q_INVOKABLE QString filePath(const QModelIndex& index) const;
    // The picked entries that lie inside no other picked entry, in the order picked.
    Q_INVOKABLE QModelIndexList filterSelectedIndexes(const QModelIndexList& lst) const;
    // A folder holding at least one entry that is not hidden.
    Q_INVOKABLE bool hasChildren(const QModelIndex& index = QModelIndex()) const override;
};

} // namespace Tivor::Gui
