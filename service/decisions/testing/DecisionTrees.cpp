/*
 * Prepares the data folder and the catalog 1 decision trees that tests run against.
 * makeDecisionDataFolder has to come first, since it makes the catalog database that
 * replaceDecisionTree later writes to through a child process. askTree and disinfectTree only
 * supply XML, and neither is stored until it is passed to replaceDecisionTree.
 */
#include "DecisionTrees.h"

#include "hx/test/TestSupport.h"

#include <cstdlib>
#include <stdexcept>

#include <sys/stat.h>

namespace Tivor::Testing {

void makeDecisionDataFolder(const std::string& folder)
{
    hx::test::makeDataFolder(folder);
    ::setenv("APP_DATAPATH", folder.c_str(), 1);
    ::mkdir((folder + "/tmp").c_str(), 0700);
    hx::test::makeCatalogDatabase(folder);
}

const std::string& askTree()
{
    // The case without a condition is the fallback: a response of DENY picks the first case,
    // another response ends in INTERCEPTION_ACTION_ALLOW.
    static const std::string tree = R"(<adm>
  <definitions><def id="DENY" value="constant://STRING:DENY"/></definitions>
  <conditions>
    <condition id="said_deny"><c left="param://ask_user_suspicious_response" op="equal" right="DENY"/></condition>
  </conditions>
  <actions>
    <action id="ASK"><switch><case condition="said_deny"><action id="INTERCEPTION_ACTION_DENY"/></case>
      <case><action id="INTERCEPTION_ACTION_ALLOW"/></case></switch></action>
  </actions>
</adm>)";
    return tree;
}

const std::string& disinfectTree()
{
    static const std::string tree = R"(<adm>
  <definitions><def id="INFECTED_YES" value="constant://STRING:1"/></definitions>
  <conditions>
    <condition id="infected"><c left="param://infected" op="equal" right="INFECTED_YES"/></condition>
  </conditions>
  <actions>
    <switch id="verdict">
      <case id="threat" condition="infected">
        <action id="INTERCEPTION_ACTION_DENY"/>
        <action id="DISINFECT"/>
      </case>
      <case id="clean"><action id="INTERCEPTION_ACTION_ALLOW"/></case>
    </switch>
  </actions>
</adm>)";
    return tree;
}

void replaceDecisionTree(const std::string& dataFolder, const std::string& xml)
{
    // Has to stay in scope until the child has finished, because its destructor takes tree.xml
    // away.
    hx::test::TempDir scratch;
    const std::string file = scratch / "tree.xml";
    hx::test::writeFile(file, xml);
    hx::test::ChildOptions options;
    options.env = {{"APP_DATAPATH", dataFolder}};
    const auto result = hx::test::runChild(
        {hx::test::programPath("hx_xmlcatalog"), "--db", dataFolder + "/etc/xml_catalog.db", "add", "1", file}, options,
        std::chrono::seconds(30));
    // Either sign is enough to throw: exited being false, or a nonzero exit code, with the child's
    // error output carried in the message.
    if (!result.exited || result.exitCode != 0)
        throw std::runtime_error("hx_xmlcatalog failed: " + result.err);
}

} // namespace Tivor::Testing
