/*
 * Exercises the catalog through its facade: one fixture document holds the ordinary and the odd
 * entries, and the tests check both the query results and the log messages. Loads go through
 * memory, a file and the database. As all facades share one catalog and loads append, the test
 * classes clear it so that no test sees records of another. Log checks depend on a capture being
 * created before the call that should write the message.
 */
#include "Tivor/PDC/ProductDefinitionCatalog.h"

#include "RulesTestFixture.h"
#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using hx::test::LogCapture;
using Tivor::PDC::Module;
using Tivor::PDC::ModulesVector;
using Tivor::PDC::ProductDefinitionCatalog;

// Each oddity here backs an expectation below: a comment among versions, a version with another
// tag, numbers at and just above the 32-bit limit, a repeated module id, a module without cfg, a
// service entry naming no module, and a product whose first child has an unusual tag. Changing an
// entry therefore means checking the expected lists and counts as well.
const std::string Fixture = R"(<?xml version="1.0"?>
<Catalog>
  <Modules>
    <Module id="av" cfg="protection.av.enable">
      <!-- versions -->
      <Version id="full" value="12ab" weight="3"/>
      <Version id="lite" value="1" weight="ab"/>
    </Module>
    <Module id="url" cfg="protection.url.malware.enable"><V id="full" value="4294967295" weight="4294967296"/></Module>
    <Module id="av" cfg="second.definition"><Version id="full" value="99" weight="9"/></Module>
    <Module id="vpn"><Version id="full" value="1" weight="1"/></Module>
  </Modules>
  <Services>
    <Service id="s1" name="Protection">
      <Module id="url"/>
      <Module id="av" versionType="lite"/>
      <Module id="av" versionType="full"/>
      <Module id="ghost"/>
    </Service>
    <Service id="s2" name="Broken"><Module id="av" versionType="none"/></Service>
  </Services>
  <Products>
    <Product id="0" name="Halvex">
      <Anything>
        <Module id="av" versionType="full" managed="true"/>
        <Module id="url" managed="True"/>
      </Anything>
      <Modules><Module id="vpn"/></Modules>
    </Product>
    <Product id="1" name="Bare"/>
  </Products>
</Catalog>)";

// Flattens each module to "id:cfg:number of versions", so one comparison covers order,
// configuration key and version filtering. A module without cfg shows as "vpn::1".
std::vector<std::string> ids(const ModulesVector& modules)
{
    std::vector<std::string> result;
    for (const auto& m : modules)
        result.push_back(m.id() + ":" + m.cfg() + ":" + std::to_string(m.versions().size()));
    return result;
}

class ProductDefinitionCatalogTest : public ::testing::Test {
protected:
    // Clearing on both sides is needed because the catalog outlives the test object; a fresh
    // facade alone would still see earlier records.
    void SetUp() override { pdc.clear(); }
    void TearDown() override { pdc.clear(); }

    ProductDefinitionCatalog pdc;
};

TEST_F(ProductDefinitionCatalogTest, FixtureAnswersQueries)
{
    LogCapture log("PDC");
    pdc.loadFromMem(Fixture);
    EXPECT_FALSE(log.contains("Failed to parse PDC XML."));
    // The module "vpn" has no cfg. The message is expected, yet the module still appears in the
    // list below.
    EXPECT_TRUE(log.contains("ERROR Error parsing catalog: value is not specified for mandatory attribute cfg"));
    EXPECT_TRUE(log.contains("WARN No module inside Modules section of Bare"));

    const ModulesVector all = pdc.getModules();
    // getModules returns the stored list as it is, so both definitions of "av" appear, in document
    // order.
    EXPECT_EQ(ids(all), (std::vector<std::string>{"av:protection.av.enable:2", "url:protection.url.malware.enable:1",
                                                  "av:second.definition:1", "vpn::1"}));
    // Digits followed by letters give the digits; letters alone give 0 and a message.
    EXPECT_EQ(all[0].versions()[0].value, 12u);
    EXPECT_EQ(all[0].versions()[1].weight, 0u);
    EXPECT_TRUE(log.contains("ERROR Error parsing catalog: value is not numeric or out of range: ab"));
    // 32 bits are the limit; more is refused like text.
    EXPECT_EQ(all[1].versions()[0].value, 4294967295u);
    EXPECT_EQ(all[1].versions()[0].weight, 0u);
    EXPECT_TRUE(log.contains("ERROR Error parsing catalog: value is not numeric or out of range: 4294967296"));

    // The first definition of a module wins; the first entry of a module id in a service too;
    // an entry naming no module is left out silently.
    log.clear();
    const ModulesVector s1 = pdc.getModulesForService("s1");
    // "av" comes first although the document lists "url" first, because a service keeps its
    // entries ordered by module id. One version is left of the two "av" has, as the entry names a
    // version type.
    EXPECT_EQ(ids(s1), (std::vector<std::string>{"av:protection.av.enable:1", "url:protection.url.malware.enable:1"}));
    EXPECT_EQ(s1[0].versions()[0].id, "lite");
    EXPECT_TRUE(log.lines().empty());

    // The module "av" exists but has no version "none", so the entry is dropped and the service,
    // though known, gives an empty list.
    EXPECT_TRUE(pdc.getModulesForService("s2").empty());
    EXPECT_TRUE(log.contains("ERROR Version type none for module av not found."));
    EXPECT_TRUE(pdc.getModulesForService("s9").empty());
    EXPECT_TRUE(log.contains("ERROR Service s9 not found in pdc."));

    // Only the first child element of a product holds its modules; "managed" is exactly "true".
    EXPECT_EQ(ids(pdc.getModulesForProduct("0", false)),
              (std::vector<std::string>{"av:protection.av.enable:1", "url:protection.url.malware.enable:1"}));
    // "url" drops out because its managed attribute is "True", not "true".
    EXPECT_EQ(ids(pdc.getModulesForProduct("0", true)), (std::vector<std::string>{"av:protection.av.enable:1"}));
    // Product "1" is known but has no modules, while "7" is unknown. Both give an empty list, and
    // the message tells them apart.
    EXPECT_TRUE(pdc.getModulesForProduct("1", false).empty());
    EXPECT_TRUE(pdc.getModulesForProduct("7", false).empty());
    EXPECT_TRUE(log.contains("ERROR Product 7 not found in pdc."));

    EXPECT_EQ(pdc.getProductName("0"), "Halvex");
    log.clear();
    // The id is compared as text, so "00" is not product "0". The log was cleared just before so
    // that the full list of lines can be compared.
    EXPECT_EQ(pdc.getProductName("00"), "");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR Error cannot get product name for product id 00"}));
}

TEST_F(ProductDefinitionCatalogTest, LoadsAppendAndClearEmpties)
{
    // A second facade shows that both work on the same catalog: two loads of four modules give
    // eight.
    ProductDefinitionCatalog other;
    pdc.loadFromMem(Fixture);
    other.loadFromMem(Fixture);
    EXPECT_EQ(pdc.getModules().size(), 8u);
    // The product is now stored twice, but the query stops at the first match, so its modules are
    // not doubled.
    EXPECT_EQ(pdc.getModulesForProduct("0", false).size(), 2u);
    // Clearing through the other facade must empty what this one sees.
    other.clear();
    EXPECT_TRUE(pdc.getModules().empty());
    EXPECT_EQ(pdc.getProductName("0"), "");
}

TEST_F(ProductDefinitionCatalogTest, DocumentsThatGiveNothing)
{
    struct Case {
        const char* name;
        std::string document;
        std::vector<std::string> messages;
        bool failed;
    };
    // A document without matching elements loads quietly with no records, while text without a
    // root element fails at the first path evaluated.
    const std::vector<Case> cases = {
        {"root other than Catalog", "<Other><Modules><Module id='a' cfg='b'/></Modules></Other>", {}, false},
        {"empty text", "", {"ERROR Error parsing document for path: /Catalog/Modules/Module"}, true},
        {"no sections", "<Catalog/>", {}, false},
    };
    // No clear is needed between the cases, since none of them may add a record; anything left
    // behind would fail the next case too.
    for (const auto& c : cases) {
        LogCapture log("PDC");
        pdc.loadFromMem(c.document);
        for (const auto& m : c.messages)
            EXPECT_TRUE(log.contains(m)) << c.name;
        EXPECT_EQ(log.contains("ERROR Failed to parse PDC XML."), c.failed) << c.name;
        EXPECT_TRUE(pdc.getModules().empty()) << c.name;
        EXPECT_EQ(pdc.getProductName("0"), "") << c.name;
    }
}

TEST_F(ProductDefinitionCatalogTest, FileLoads)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "pdc.xml", Fixture);
    pdc.loadFromFile(dir / "pdc.xml");
    EXPECT_EQ(pdc.getProductName("0"), "Halvex");

    // The first load has to be cleared, or its records would hide whether the missing file added
    // any.
    pdc.clear();
    LogCapture log("PDC");
    pdc.loadFromFile(dir / "missing.xml");
    EXPECT_TRUE(log.contains("ERROR Failed to parse PDC XML."));
    EXPECT_TRUE(pdc.getModules().empty());
}

// The start-up load reads catalog 3 from the database in the data folder, through the store
// it is handed; a missing database or catalog leaves the lists empty.
class PdcDatabaseTest : public hx::test::RulesTest {
protected:
    void TearDown() override { pdc.clear(); }

    // A load through a store that has not connected yet, as the service's at start-up.
    void loadThroughFreshStore()
    {
        pdc.clear();
        // A new store has no open connection, so the load really opens the database instead of
        // reusing one that is already connected.
        Tivor::XMLCatalog::XMLCatalogStorage store(*storage);
        pdc.loadFromInternalDB(store);
    }

    ProductDefinitionCatalog pdc;
};

TEST_F(PdcDatabaseTest, LoadsCatalogThreeOfTheDataFoldersDatabase)
{
    ::setenv("APP_DATAPATH", dir.path().c_str(), 1);
    {
        // Each stage has its own block and its own capture, so messages from one stage cannot
        // satisfy the checks of the next.
        LogCapture log("PDC");
        loadThroughFreshStore();
        EXPECT_TRUE(log.contains("ERROR XML Catalog DB is not available"));
        EXPECT_TRUE(pdc.getModules().empty());
    }
    connectCatalogs();
    // Only catalog 2 exists at this point. The query for 3 succeeds without a row, the text stays
    // empty, and the load fails in parsing, not with "not available".
    storeCatalog(2, "<pbm/>");
    {
        LogCapture log("PDC");
        loadThroughFreshStore();
        EXPECT_TRUE(log.contains("ERROR Failed to parse PDC XML."));
        EXPECT_TRUE(pdc.getModules().empty());
    }
    storeCatalog(3, Fixture);
    {
        LogCapture log("PDC");
        loadThroughFreshStore();
        EXPECT_FALSE(log.contains("Failed to parse PDC XML."));
        // Covers both database messages, since each ends in these words.
        EXPECT_FALSE(log.contains("not available"));
        EXPECT_EQ(pdc.getProductName("0"), "Halvex");
    }
}

} // namespace
