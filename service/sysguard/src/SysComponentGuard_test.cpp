/*
 * Checks which paths a SysComponentGuard protects by building guards for described systems and
 * comparing their lists and answers with fixed expectations. Except in the singleton test, each
 * guard is made for the test at hand, so lists filled in one test do not reach another. Data flows
 * from the built-in tables through the fill methods or initFor into the guard's list, and
 * isProtected then reads that list by prefix. Counts, first and last entries pin the lists, the
 * Answers rows pin the matching, and replacement folder resolvers pin the canonical forms without
 * depending on how this machine links its folders.
 */
#include "Tivor/SysGuard/SysComponentGuard.h"

#include "SysComponentTables.h"

#include "SysComponentGuardPeer.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

namespace {

using Tivor::SysComponentGuard;
using Tivor::SysComponentGuardPeer;
using Tivor::Util::SystemInfo;
using namespace Tivor::SysComponentGuardTesting;
namespace Tables = Tivor::SysComponentTables;

// The totals add up the tables plus one kernel module path: 939 + 260 + 1 = 1200 for Ubuntu and
// 1274 + 260 + 1 = 1535 for Fedora. macOS returns from initFor before such a path is added, and an
// unknown family adds nothing. A changed .inc file needs its numbers changed here and in the tests
// below.
TEST(SysComponentGuard, CountsPerFamily)
{
    struct Case {
        int family;
        size_t entries;
        // Null where the last entry is not checked, since those families get no kernel module
        // path.
        const char* last;
    };
    const Case cases[] = {
        {Unknown, 0, nullptr},
        {MacOS, 1283, nullptr},
        {Ubuntu, 1200, "/lib/modules/5.4.0-42-generic/updates/dkms/halvex.ko"},
        {Fedora, 1535, "/lib/modules/5.8.15-301.fc33.x86_64/extra/halvex.ko"},
    };
    for (const Case& c : cases) {
        const auto guard = guardFor(c.family);
        // An assertion, because back() below must not run on an empty list.
        ASSERT_EQ(guard->entries().size(), c.entries) << c.family;
        if (c.last) {
            EXPECT_EQ(guard->entries().back(), c.last);
        }
    }
}

// The fill methods add tables only. The kernel module path comes from initFor, so Ubuntu has 1199
// entries here and not 1200.
TEST(SysComponentGuard, FillOperationsAppendTheirTablesInOrder)
{
    auto guard = SysComponentGuardPeer::fresh();
    guard->fillUbuntuList();
    ASSERT_EQ(guard->entries().size(), 1199u);
    EXPECT_EQ(guard->entries().front(), "/usr/sbin/adduser");
    // Indexes 938 and 939 are the seam between the two Ubuntu tables: the 939 system entries end
    // at 938 and the product block starts right behind them.
    EXPECT_EQ(guard->entries()[938], "/lib/x86_64-linux-gnu/libz.so.1");
    EXPECT_EQ(guard->entries()[939], "/usr/local/halvex/bin/prepareQivDaemon.sh");

    // Appends behind whatever is there, without emptying the list.
    guard->fillFedoraList();
    ASSERT_EQ(guard->entries().size(), 1199u + 1534u);
    EXPECT_EQ(guard->entries()[1199], "/sbin/aureport");
    guard->fillMacOSList();
    EXPECT_EQ(guard->entries().size(), 1199u + 1534u + 1283u);
    // Index 2733 is the first one behind the 1199 Ubuntu and 1534 Fedora entries, so it must hold
    // the first macOS entry.
    EXPECT_EQ(guard->entries()[1199 + 1534], "/System/Library/CoreServices/AVB Audio Configuration.app/Contents/MacOS/AVB Audio Configuration");
}

TEST(SysComponentGuard, TablesHoldDistinctFilePaths)
{
    // Looks at the system table and product block of one family together, so a path present in
    // both would show as a smaller set. The loop below looks at each table alone and also takes in
    // macOS.
    for (int family : {Ubuntu, Fedora}) {
        auto guard = SysComponentGuardPeer::fresh();
        family == Ubuntu ? guard->fillUbuntuList() : guard->fillFedoraList();
        const auto& entries = guard->entries();
        const std::set<std::string> distinct(entries.begin(), entries.end());
        EXPECT_EQ(distinct.size(), entries.size()) << family;
    }
    for (const auto& table : {Tables::macOS(), Tables::ubuntu(), Tables::fedora(), Tables::ubuntuProduct(),
                              Tables::fedoraProduct()}) {
        const std::set<std::string> distinct(table.begin(), table.end());
        EXPECT_EQ(distinct.size(), table.size());
        for (const std::string entry : table) {
            EXPECT_EQ(entry.front(), '/') << entry;
            // Matching is by plain prefix, so an entry ending in "/" would protect the whole
            // folder. addCanonicalForms also skips entries of that shape.
            EXPECT_NE(entry.back(), '/') << entry;
            // Printable ASCII only. The space is inside the range because macOS paths such as
            // "Archive Utility.app" contain it, while a tab or a stray line break fails.
            for (const char c : entry)
                EXPECT_TRUE(c >= ' ' && c <= '~') << entry;
        }
    }
    EXPECT_EQ(Tables::ubuntu().size(), 939u);
    EXPECT_EQ(Tables::fedora().size(), 1274u);
    EXPECT_EQ(Tables::ubuntuProduct().size(), 260u);
    EXPECT_EQ(Tables::fedoraProduct().size(), 260u);
}

// The product block alone decides what is protected under the product's folder.
TEST(SysComponentGuard, NoSystemEntryCoversAProductEntry)
{
    const std::pair<Tables::Table, Tables::Table> families[] = {{Tables::ubuntu(), Tables::ubuntuProduct()},
                                                                {Tables::fedora(), Tables::fedoraProduct()}};
    for (const auto& [system, product] : families) {
        // Every product entry is held against every system entry. rfind with position 0 can only
        // match at the start, so it returns 0 exactly when the entry begins with the prefix, the
        // same rule isProtected applies.
        for (const std::string entry : product) {
            EXPECT_EQ(entry.rfind("/usr/local/halvex/", 0), 0u) << entry;
            for (const std::string prefix : system)
                EXPECT_NE(entry.rfind(prefix, 0), 0u) << prefix << " covers " << entry;
        }
    }
    // The two families share all but two entries of the block.
    const std::set<std::string> ubuntu(Tables::ubuntuProduct().begin(), Tables::ubuntuProduct().end());
    // Each block has 260 entries, so 258 in common leaves two that only the Ubuntu block has and
    // two that only the Fedora block has.
    size_t shared = 0;
    for (const std::string entry : Tables::fedoraProduct())
        shared += ubuntu.count(entry);
    EXPECT_EQ(shared, 258u);
}

// One question to a guard of the given family, with the answer isProtected must give.
struct Answer {
    int family;
    const char* path;
    bool protectedPath;
};

// Rows come in pairs around the edges of the prefix rule. "/bin/bash.old" is protected because it
// begins with "/bin/bash", but "libQt5DBus.so" is not, because it is shorter than the entry that
// covers "libQt5DBus.so.5". Case, doubled slashes and a missing leading slash each break the
// match, as bytes are compared without normalising. For the kernel module only the described
// release counts: 5.4.0-42 matches and 5.4.0-43 does not.
const Answer Answers[] = {
    // An empty list protects nothing.
    {Unknown, "/bin/sh", false},
    {Unknown, "/bin/bash", false},
    {Unknown, "", false},

    {MacOS, "/usr/sbin/lsof", true},
    {MacOS, "/System/Library/Kernels/kernel", true},
    {MacOS, "/System/Library/Kernels/kernel.development", true},
    {MacOS, "/System/Library/Kernels/", false},
    {MacOS, "/bin", false},
    {MacOS, "/bin/sh", true},
    {MacOS, "/BIN/SH", false},
    {MacOS, "/bin//sh", false},
    {MacOS, "/private/../bin/sh", false},
    {MacOS, "", false},
    {MacOS, "/System/Library/CoreServices/Applications/Archive Utility.app/Contents/MacOS/Archive Utility", true},
    {MacOS, "/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder", true},
    {MacOS, "/System/Library/CoreServices/Finder.app/Contents/Info.plist", false},
    {MacOS, "/System/Library/CoreServices/Finder.app", false},
    {MacOS, "/System/Library/CoreServices/Dock.app/Contents/XPCServices/com.apple.dock.ecap.xpc/Contents/MacOS/com.apple.dock.ecap", true},
    {MacOS, "/System/Library/Frameworks/Foundation.framework/Foundation", true},
    {MacOS, "/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", true},
    {MacOS, "/usr/lib/system/introspection/libdispatch.dylib", true},
    {MacOS, "/Applications/Halvex.app/Contents/MacOS/hx_gui", true},
    {MacOS, "/Applications/Halvex.app/Contents/Framework/QtCore.framework/QtCore", true},
    {MacOS, "/Users/me/Halvex.app/Contents/MacOS/hx_gui", false},
    {MacOS, "/usr/local/halvex/bin/hx_service", false},

    {Ubuntu, "/bin/bash", true},
    {Ubuntu, "/bin/bash.old", true},
    {Ubuntu, "/lib/x86_64-linux-gnu/libc.so.6", true},
    {Ubuntu, "/usr/bin/", false},
    {Ubuntu, "/BIN/BASH", false},
    {Ubuntu, "/bin//bash", false},
    {Ubuntu, "bin/bash", false},
    {Ubuntu, "/usr/bin/truncate", true},
    {Ubuntu, "/usr/bin/trxyz", true},
    {Ubuntu, "/usr/bin/prxyz", true},
    {Ubuntu, "/usr/bin/w", false},
    {Ubuntu, "/usr/local/halvex/", false},
    {Ubuntu, "/usr/local/halvex/bin/", false},
    {Ubuntu, "/usr/local/halvex/bin/other_tool", false},
    {Ubuntu, "/usr/local/halvex/bin/hx_service", true},
    {Ubuntu, "/usr/local/halvex/lib/libQt5DBus.so.5", true},
    {Ubuntu, "/usr/local/halvex/lib/libQt5DBus.so", false},
    {Ubuntu, "/usr/local/halvex/lib/libQt5Core.so.anything", true},
    {Ubuntu, "/usr/local/halvex/qivapi/qivapi/libZetcomms.so", true},
    {Ubuntu, "/usr/local/halvex/qivapi/qivapi/libQivcomm.so", true},
    {Ubuntu, "/usr/local/halvex/qivapi/qivapi/libqivcomm.so", false},
    {Ubuntu, "/usr/local/halvex/qivapi/qivapi/libprotobuf-lite.so.9", false},
    {Ubuntu, "/usr/local/halvex/xev/libprotobuf-lite.so.3.6.1", true},
    {Ubuntu, "/usr/local/halvex/lib/Qt/qml/QtGraphicalEffects/private/FastGlow.qml", true},
    {Ubuntu, "/lib/modules/5.4.0-42-generic/updates/dkms/halvex.ko", true},
    {Ubuntu, "/lib/modules/5.4.0-43-generic/updates/dkms/halvex.ko", false},
    {Ubuntu, "/Applications/Halvex.app/Contents/MacOS/hx_gui", false},

    {Fedora, "/usr/bin/whatever", true},
    {Fedora, "/usr/bin/shred", true},
    {Fedora, "/usr/bin/exotic", true},
    {Fedora, "/USR/BIN/BASH", false},
    {Fedora, "/usr//bin/bash", false},
    {Fedora, "usr/bin/bash", false},
    {Fedora, "/lib/x86_64-linux-gnu/libc.so.6", false},
    {Fedora, "/usr/local/halvex/qivapi/qivapi/libprotobuf-lite.so.9", true},
    {Fedora, "/usr/local/halvex/qivapi/qivapi/libqivcomm.so", true},
    {Fedora, "/usr/local/halvex/qivapi/qivapi/libZetcomms.so", false},
    {Fedora, "/usr/local/halvex/xev/libprotobuf-lite.so.3.6.1", true},
    {Fedora, "/usr/local/halvex/lib/libQt5DBus.so", false},
    {Fedora, "/lib/modules/5.8.15-301.fc33.x86_64/extra/halvex.ko", true},
    {Fedora, "/lib/modules/5.8.15-301.fc33.x86_64/updates/dkms/halvex.ko", false},
};

// Asks every row of Answers on a guard of its family that was initialised the given number of
// times. The guard is built once per family, outside the row loop, because filling it is the
// costly part. A wrong answer does not stop the loop, so one run reports all of them.
void expectAnswers(int inits)
{
    for (int family : {Unknown, Fedora, Ubuntu, MacOS}) {
        const auto guard = guardFor(family, inits);
        for (const Answer& a : Answers) {
            if (a.family == family) {
                EXPECT_EQ(guard->isProtected(a.path), a.protectedPath) << family << " \"" << a.path << "\"";
            }
        }
    }
}

TEST(SysComponentGuard, Answers)
{
    expectAnswers(1);
}

TEST(SysComponentGuard, SecondInitAppendsAgainAndChangesNoAnswer)
{
    for (int family : {Fedora, Ubuntu, MacOS}) {
        const auto once = guardFor(family, 1);
        const auto twice = guardFor(family, 2);
        // Must hold before the comparison below, which reads as many entries from the second half
        // as the single list has.
        ASSERT_EQ(twice->entries().size(), 2 * once->entries().size());
        // The second half starts at the single list's size, 1200 for Ubuntu, and must repeat that
        // list in the same order.
        EXPECT_TRUE(std::equal(once->entries().begin(), once->entries().end(),
                               twice->entries().begin() + static_cast<std::ptrdiff_t>(once->entries().size())));
    }
    expectAnswers(2);
}

// An entry protects itself because isProtected accepts a path of equal length, and it protects the
// entry plus ".bak" because nothing demands a component boundary after the prefix.
TEST(SysComponentGuard, EveryEntryAndItsLongerFormsAreProtected)
{
    // The guard of an unknown family has an empty list. It shows that the yes answers come from
    // the entries and not from the matching itself.
    const auto empty = guardFor(Unknown);
    for (int family : {Fedora, Ubuntu, MacOS}) {
        const auto guard = guardFor(family);
        for (const std::string& entry : guard->entries()) {
            EXPECT_TRUE(guard->isProtected(entry)) << entry;
            EXPECT_TRUE(guard->isProtected(entry + ".bak")) << entry;
            EXPECT_FALSE(empty->isProtected(entry)) << entry;
        }
    }
}

// The list has to outlive deinit, so both a system path and a product path are asked afterwards.
TEST(SysComponentGuard, DeinitKeepsTheList)
{
    const auto guard = guardFor(Ubuntu);
    guard->deinit();
    EXPECT_EQ(guard->entries().size(), 1200u);
    EXPECT_TRUE(guard->isProtected("/bin/bash"));
    EXPECT_TRUE(guard->isProtected("/usr/local/halvex/bin/hx_gui"));
}

// init asks this machine: the list is the one its own description gives.
TEST(SysComponentGuard, InitDescribesThisMachine)
{
    // Compares two lists instead of fixed counts, so it holds on any distribution, including one
    // of neither family, where both are empty.
    auto guard = SysComponentGuardPeer::fresh();
    guard->init();
    auto expected = SysComponentGuardPeer::fresh();
    expected->initFor(SystemInfo::getOSInfo());
    EXPECT_EQ(guard->entries(), expected->entries());
}

// An installation outside /usr/local/halvex/ is protected as a whole, beside the built-in
// entries; macOS keeps its own table only.
TEST(SysComponentGuard, TheInstallationsOwnFoldersAreProtectedOnLinux)
{
    // One folder without a final slash, one with it and an empty one. The first gains a slash, the
    // second stays as it is and the third is skipped, which gives the two extra entries expected
    // below.
    const std::vector<std::string> folders{"/opt/hx", "/srv/hx-data/", ""};
    for (int family : {Ubuntu, Fedora}) {
        auto guard = SysComponentGuardPeer::fresh();
        guard->initFor(describe(family), folders);
        const auto plain = guardFor(family);
        EXPECT_EQ(guard->entries().size(), plain->entries().size() + 2) << family;
        EXPECT_TRUE(guard->isProtected("/opt/hx/bin/hx_service")) << family;
        EXPECT_TRUE(guard->isProtected("/srv/hx-data/etc/hx_service.conf")) << family;
        EXPECT_TRUE(guard->isProtected("/usr/local/halvex/bin/hx_gui")) << family;
        // The stored entry is "/opt/hx/", so the eighth byte decides: "/opt/hx-other/tool" has "-"
        // there. "/opt/hx" itself is one byte too short and is not covered either.
        EXPECT_FALSE(guard->isProtected("/opt/hx-other/tool")) << family;
        EXPECT_FALSE(guard->isProtected("/opt/hx")) << family;
        EXPECT_FALSE(plain->isProtected("/opt/hx/bin/hx_service")) << family;
    }
    // Both families leave initFor before the loop over the installation folders, so the folders
    // change nothing.
    for (int family : {MacOS, Unknown}) {
        auto guard = SysComponentGuardPeer::fresh();
        guard->initFor(describe(family), folders);
        EXPECT_EQ(guard->entries(), guardFor(family)->entries()) << family;
    }
}

// What the on-access road reports on a merged-/usr system is the canonical path; the table's
// /bin and /lib entries match it there, and only there.
TEST(SysComponentGuard, EntriesUnderLinkedFoldersMatchTheirCanonicalForm)
{
    // For each path, the answer when the resolver reports a merged /usr and the answer from the
    // table as written. "/bin/bash" has the parent "/bin", which becomes "/usr/bin", so
    // "/usr/bin/bash" is covered too. The "/usr/usr/bin/truncate" row makes sure that an entry
    // already under /usr does not get the prefix twice.
    const struct {
        const char* path;
        bool merged;
        bool asWritten;
    } cases[] = {
        {"/usr/bin/bash", true, false},
        {"/usr/bin/rbash", true, false},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", true, false},
        {"/usr/lib/modules/5.4.0-42-generic/updates/dkms/halvex.ko", true, false},
        {"/usr/lib/modules/5.4.0-43-generic/updates/dkms/halvex.ko", false, false},
        {"/bin/bash", true, true},
        {"/lib/x86_64-linux-gnu/libc.so.6", true, true},
        {"/usr/bin/", false, false},
        {"/usr/usr/bin/truncate", false, false},
        {"/usr/local/halvex/bin/hx_service", true, true},
    };
    const auto merged = guardFor(Ubuntu, 1, mergedUsr);
    const auto asWritten = guardFor(Ubuntu);
    for (const auto& c : cases) {
        EXPECT_EQ(merged->isProtected(c.path), c.merged) << c.path;
        EXPECT_EQ(asWritten->isProtected(c.path), c.asWritten) << c.path;
    }
    // The table as written stays the list; the forms beside it are new paths only, each
    // under /usr.
    EXPECT_EQ(merged->entries(), asWritten->entries());
    EXPECT_TRUE(asWritten->canonicalEntries().empty());
    ASSERT_FALSE(merged->canonicalEntries().empty());
    // Sets are used to show that no form occurs twice and that none repeats an entry of the table.
    const std::set<std::string> table(merged->entries().begin(), merged->entries().end());
    const std::set<std::string> forms(merged->canonicalEntries().begin(), merged->canonicalEntries().end());
    EXPECT_EQ(forms.size(), merged->canonicalEntries().size());
    for (const std::string& form : forms) {
        EXPECT_EQ(form.rfind("/usr/", 0), 0u) << form;
        EXPECT_EQ(table.count(form), 0u) << form;
    }
    // Each folder is asked once, however many entries it holds.
    std::map<std::string, int> asked;
    // Counts the questions that reach the resolver. The answers are cached only within one initFor
    // call, so the count of one per folder holds for a single init.
    guardFor(Ubuntu, 1, [&](const std::string& folder) {
        ++asked[folder];
        return mergedUsr(folder);
    });
    for (const auto& [folder, times] : asked)
        EXPECT_EQ(times, 1) << folder;
}

// A link that leads out of /usr, or a second init, adds nothing the table did not mean.
TEST(SysComponentGuard, OnlyLinksIntoUsrAddForms)
{
    // Sends "/bin" to "/opt/bin" and leaves every other folder where it is. The first is dropped
    // because its target is not under "/usr/", the others because they add no new path there.
    const auto elsewhere = guardFor(Ubuntu, 1, [](const std::string& folder) -> std::optional<std::string> {
        if (folder == "/bin")
            return std::string("/opt/bin");
        return folder;
    });
    EXPECT_TRUE(elsewhere->canonicalEntries().empty());
    EXPECT_FALSE(elsewhere->isProtected("/opt/bin/bash"));
    const auto once = guardFor(Ubuntu, 1, mergedUsr);
    const auto twice = guardFor(Ubuntu, 2, mergedUsr);
    // The second init doubles the entries but not the forms, since addCanonicalForms starts from
    // the forms it already has.
    EXPECT_EQ(twice->canonicalEntries(), once->canonicalEntries());
    // macOS has no such folders: its table stands alone.
    EXPECT_TRUE(guardFor(MacOS, 1, mergedUsr)->canonicalEntries().empty());
}

// Only the address is compared. The shared guard is not initialised here, so its list is left
// alone.
TEST(SysComponentGuard, InstanceIsOneObject)
{
    EXPECT_EQ(&SysComponentGuard::instance(), &SysComponentGuard::instance());
}

} // namespace
