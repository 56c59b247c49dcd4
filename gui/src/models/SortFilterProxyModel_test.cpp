// The declarative tables' proxy: role names, a wildcard filter over every role, and rows read
// as script objects.
#include "SortFilterProxyModel.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

using namespace Tivor::Gui;

// Custom roles start above Qt::UserRole, so they cannot collide with Qt's built-in ones.
constexpr int NameRole = Qt::UserRole + 1;
constexpr int PathRole = Qt::UserRole + 2;

// Three source rows, in this order: readme, Malware.exe, notes. The proxy is a plain member, so no
// QML engine completes it and tests call componentComplete() where they need it.
class SortFilterProxyModelTest : public ::testing::Test {
protected:
    SortFilterProxyModelTest()
    {
        source.setItemRoleNames({{NameRole, "name"}, {PathRole, "path"}});
        add("readme", "/docs");
        add("Malware.exe", "/tmp");
        add("notes", "/home/MALx");
        proxy.setSource(&source);
    }

    void add(const QString& name, const QString& path)
    {
        // appendRow() hands the item over to the source model, which deletes it.
        auto* item = new QStandardItem;
        item->setData(name, NameRole);
        item->setData(path, PathRole);
        source.appendRow(item);
    }

    // Reads through the proxy, so the list shows both the filter's choice and the sort order.
    QStringList names() const
    {
        QStringList shown;
        for (int row = 0; row < proxy.count(); ++row) {
            shown.append(proxy.data(proxy.index(row, 0), NameRole).toString());
        }
        return shown;
    }

    QStandardItemModel source;
    SortFilterProxyModel proxy;
};

TEST_F(SortFilterProxyModelTest, AWildcardMatchesOnAnyRole)
{
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setFilterSyntax(SortFilterProxyModel::Wildcard);
    proxy.setFilterString("*mal*");
    // Malware.exe matches by its name and notes by its path /home/MALx; readme has "mal" in
    // neither role.
    EXPECT_EQ(names(), (QStringList{"Malware.exe", "notes"}));
    EXPECT_EQ(proxy.filterString(), "*mal*");
    EXPECT_EQ(proxy.filterSyntax(), SortFilterProxyModel::Wildcard);

    // Once a filter role is named, only that role counts.
    proxy.setFilterRole("name");
    // Completion passes the role on to the base. From here the path of notes no longer counts,
    // leaving one row.
    proxy.componentComplete();
    proxy.setFilterString("*mal*");
    EXPECT_EQ(names(), QStringList{"Malware.exe"});

    proxy.setFilterString("");
    EXPECT_EQ(proxy.count(), 3);
}

TEST_F(SortFilterProxyModelTest, SortsByARoleNameGivenBeforeCompletion)
{
    proxy.setSortRole("path");
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy.componentComplete();
    // Descending by path gives /tmp, /home/MALx, /docs. The first shown row is therefore
    // Malware.exe, which is source row 1.
    proxy.setSortOrder(Qt::DescendingOrder);
    EXPECT_EQ(names(), (QStringList{"Malware.exe", "notes", "readme"}));
    EXPECT_EQ(proxy.sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(proxy.sortRole(), "path");
    EXPECT_EQ(proxy.mapToSource(0).row(), 1);
}

TEST_F(SortFilterProxyModelTest, CountsInsertedAndRemovedRows)
{
    QSignalSpy counted(&proxy, &SortFilterProxyModel::countChanged);
    add("new", "/n");
    source.removeRow(0);
    // One insertion and one removal make two signals, and 3 + 1 - 1 leaves three rows.
    EXPECT_EQ(counted.count(), 2);
    EXPECT_EQ(proxy.count(), 3);
}

TEST_F(SortFilterProxyModelTest, GetGivesTheRowsRolesAsTexts)
{
    QQmlEngine engine;
    // The proxy is a member of the fixture, so the script engine must not take ownership and
    // delete it.
    QQmlEngine::setObjectOwnership(&proxy, QQmlEngine::CppOwnership);
    // Wrapping the proxy ties it to the engine, which get() needs to create its objects.
    engine.newQObject(&proxy);

    const QJSValue row = proxy.get(1);
    EXPECT_EQ(row.property("name").toString(), "Malware.exe");
    EXPECT_EQ(row.property("path").toString(), "/tmp");

    // With rows 0 to 2 present, -1 and 3 are the nearest rows outside: the result is still an
    // object, but without the role properties.
    for (int outside : {-1, 3}) {
        const QJSValue empty = proxy.get(outside);
        ASSERT_TRUE(empty.isObject());
        EXPECT_FALSE(empty.property("name").isString());
    }

    SortFilterProxyModel withoutSource;
    EXPECT_TRUE(withoutSource.roleNames().isEmpty());
    // The engine is a QObject but no item model, so the source stays null.
    withoutSource.setSource(&engine);
    EXPECT_EQ(withoutSource.source(), nullptr);
}

} // namespace
