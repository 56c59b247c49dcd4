// The file chooser's model over a temporary tree.
#include "FileSystemModel.h"

#include "EventWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;

// Builds a small tree with one folder for each case: filled, empty, holding only a hidden file,
// and unreadable.
class FileSystemModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tree.isValid());
        const QDir root(tree.path());
        for (const char* folder : {"a/sub", "b", "hidden-only", "empty", "locked/inner"}) {
            // mkpath also creates the parents, so "a/sub" makes "a" as well.
            ASSERT_TRUE(root.mkpath(folder));
        }
        for (const char* file : {"a/f", "b/g", "hidden-only/.secret", "locked/file"}) {
            QFile out(root.filePath(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
        // Comes last because nothing could be created in the folder once its permissions are gone.
        ASSERT_TRUE(QFile::setPermissions(root.filePath("locked"), QFileDevice::Permissions()));
    }
    void TearDown() override
    {
        // Gives the owner access again before the temporary tree is destroyed; otherwise its
        // removal could not empty this folder.
        QFile::setPermissions(QDir(tree.path()).filePath("locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Takes a path relative to the temporary tree and returns the model's index for it.
    QModelIndex at(const char* relative) const { return model.index(QDir(tree.path()).filePath(relative)); }

    // Declared before the model, so the model is destroyed first, while the folders it looks at
    // still exist.
    QTemporaryDir tree;
    FileSystemModel model;
};

TEST_F(FileSystemModelTest, IsRootedAtTheFileSystemRootWithHiddenEntries)
{
    EXPECT_EQ(model.rootPath(), QDir::rootPath());
    // The sum of the filter flags: 7 for AllEntries, 256 for Hidden and 24576 for NoDotAndDotDot.
    EXPECT_EQ(static_cast<int>(model.filter()), 24839);
    EXPECT_EQ(model.filePath(at("a/f")), QDir(tree.path()).filePath("a/f"));
}

TEST_F(FileSystemModelTest, KeepsOnlyEntriesOutsideOtherPickedFolders)
{
    const QModelIndex a = at("a");
    const QModelIndex f = at("a/f");
    const QModelIndex sub = at("a/sub");
    const QModelIndex g = at("b/g");
    ASSERT_TRUE(a.isValid() && f.isValid() && sub.isValid() && g.isValid());

    EXPECT_EQ(model.filterSelectedIndexes({a, f}), QModelIndexList{a});
    // The file is dropped even when it is picked before its folder, so the result does not depend
    // on the order.
    EXPECT_EQ(model.filterSelectedIndexes({f, a}), QModelIndexList{a});
    EXPECT_EQ(model.filterSelectedIndexes({f, g}), (QModelIndexList{f, g}));
    // An entry is not its own ancestor.
    EXPECT_EQ(model.filterSelectedIndexes({sub, sub}), (QModelIndexList{sub, sub}));
    // The top is everybody's ancestor.
    EXPECT_TRUE(model.filterSelectedIndexes({f, QModelIndex(), g}).isEmpty());
    EXPECT_TRUE(model.filterSelectedIndexes({}).isEmpty());
}

TEST_F(FileSystemModelTest, OnlyVisibleEntriesMakeChildren)
{
    EXPECT_TRUE(model.hasChildren(at("a")));
    EXPECT_TRUE(model.hasChildren(at("b")));
    EXPECT_FALSE(model.hasChildren(at("a/f")));
    EXPECT_FALSE(model.hasChildren(at("empty")));
    // The model's filter shows hidden entries, but hasChildren lists the folder without them.
    EXPECT_FALSE(model.hasChildren(at("hidden-only")));
    EXPECT_TRUE(model.hasChildren(QModelIndex()));

    // Its hidden file is still listed once the folder is gathered.
    const QModelIndex hiddenOnly = at("hidden-only");
    // QFileSystemModel reads folders in the background, so the row appears some time after
    // fetchMore and has to be waited for.
    ASSERT_TRUE(waitUntil([&] {
        if (model.canFetchMore(hiddenOnly)) {
            model.fetchMore(hiddenOnly);
        }
        return model.rowCount(hiddenOnly) == 1;
    }));
    EXPECT_EQ(model.data(model.index(0, 0, hiddenOnly)).toString(), ".secret");
}

TEST_F(FileSystemModelTest, AnUnreadableFolderHasNoChildren)
{
    // Permission bits do not stop root from listing a folder, so the expectation below would not
    // hold.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    EXPECT_FALSE(model.hasChildren(at("locked")));
}

} // namespace
