/*
 * Checks what copying does to a QIVTechConfig and to the Sample that holds one: flags are separate
 * in each copy, while the predicates keep consulting the same lists. A mutex-guarded structure
 * owns those lists, and its predicates capture a shared pointer to it, so the lists live as long
 * as a configuration refers to them.
 */
#include "Tivor/Sample/QIVTechConfig.h"
#include "Tivor/Sample/Sample.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>

using namespace Tivor;

namespace {

// Stands for the owner of the lists that the predicates consult.
struct Lists {
    std::mutex mutex;
    std::set<std::string> extensions;
    std::set<std::string> fileIds;

    // self must be the shared pointer that owns this very object: the lambdas capture it and read
    // the lists when called, not when bound.
    QIVTechConfig bind(const std::shared_ptr<Lists>& self)
    {
        QIVTechConfig config;
        config.useCache = true;
        config.isInExtensionsList = [self](const std::string& path) {
            std::lock_guard lock(self->mutex);
            const size_t dot = path.rfind('.');
            // The extension is what follows the last dot: "/a/b.exe" gives "exe".
            return dot != std::string::npos && self->extensions.count(path.substr(dot + 1)) != 0;
        };
        config.isInFileIdList = [self](const std::string& id) {
            std::lock_guard lock(self->mutex);
            return self->fileIds.count(id) != 0;
        };
        config.isAsync = config.isInFileIdList;
        // The reverse of the id list: an id that is not listed is filtered out.
        config.isFilteredOut = [self](const std::string&, const std::string& id) {
            std::lock_guard lock(self->mutex);
            return self->fileIds.count(id) == 0;
        };
        return config;
    }
};

TEST(QIVTechConfig, CopyKeepsItsFlagsAndSeesTheOwnersLists)
{
    const QIVTechConfig empty;
    EXPECT_FALSE(empty.useCache || empty.disinfect || empty.asyncOnAccess);
    EXPECT_FALSE(static_cast<bool>(empty.isFilteredOut));

    auto lists = std::make_shared<Lists>();
    const QIVTechConfig original = lists->bind(lists);
    QIVTechConfig copy = original;
    copy.disinfect = true;
    copy.useCache = false;
    EXPECT_FALSE(original.disinfect);
    EXPECT_TRUE(original.useCache);

    EXPECT_FALSE(copy.isInExtensionsList("/a/b.exe"));
    {
        // Released at the end of this block, because the predicates lock the same non-recursive
        // mutex.
        std::lock_guard lock(lists->mutex);
        lists->extensions.insert("exe");
        lists->fileIds.insert("1");
    }
    EXPECT_TRUE(copy.isInExtensionsList("/a/b.exe"));
    EXPECT_TRUE(copy.isInFileIdList("1"));
    EXPECT_FALSE(copy.isFilteredOut("/a/b.exe", "1"));
    // This text is what a sample gives for a property it lacks, so a file without an id counts as
    // unlisted.
    EXPECT_TRUE(copy.isFilteredOut("/a/b.exe", "<non existed>"));
}

TEST(QIVTechConfig, SampleCopyOwnsItsConfiguration)
{
    auto lists = std::make_shared<Lists>();
    auto original = std::make_unique<Sample>(26, nullptr);
    original->setQIVConfig(lists->bind(lists));
    original->set(Sample::FILENAME, "/data/a");
    original->profile = 2;
    const Sample copy(*original);
    ASSERT_NE(copy._qivConfig, nullptr);
    EXPECT_NE(copy._qivConfig, original->_qivConfig);
    // With the original gone, the copy has to stand by itself.
    original.reset();
    EXPECT_TRUE(copy._qivConfig->useCache);
    EXPECT_TRUE(copy._qivConfig->isFilteredOut("/data/a", "7"));
    EXPECT_EQ(copy.eventId, 26);
    EXPECT_EQ(copy.get(Sample::FILENAME), "/data/a");
}

} // namespace
