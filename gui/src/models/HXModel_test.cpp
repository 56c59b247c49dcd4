/*
 * Checks that the base model's settings can be written by property name, set the column count and
 * cause no reset.
 */
#include "HXModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The smallest concrete model: it has no rows and counts its updates.
class EmptyModel : public Tivor::Gui::HXModel {
public:
    int rowCount(const QModelIndex& = QModelIndex()) const override { return 0; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void updateData() override { ++updates; }
    int updates = 0;
};

TEST(HXModelTest, ColumnsAreTheShownKeysWhateverTheRowsAndSettingsNeverResetTheModel)
{
    EmptyModel model;
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(model.amount(), 0);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setProperty("info", QStringList {"name", "path", "date", "date_origin"});
    model.setProperty("amount", 4);
    model.setProperty("type", QStringList {"url"});
    EXPECT_EQ(model.columnCount(), 4);
    // With no rows, index(0, 0) is an invalid index, and the count is still that of the keys.
    EXPECT_EQ(model.columnCount(model.index(0, 0)), 4);
    EXPECT_EQ(model.amount(), 4);
    EXPECT_EQ(model.type(), QStringList {"url"});
    EXPECT_EQ(resets.count(), 0);
    // Called by name, which works only while updateData is known to the meta-object system.
    QMetaObject::invokeMethod(&model, "updateData");
    EXPECT_EQ(model.updates, 1);
}

} // namespace
