/*
 * Tests how XML documents become a decision tree: nodes with flags and params, named conditions
 * and the lists that refer to them, definitions, and values written as text. The tests build trees
 * of their own and compare the resulting nodes, or the text that a tree or value streams, with
 * what is expected. Much bad input does not stop a build; the offending piece is skipped or marked
 * invalid and a log line records it, so captures of the decision_tree log are part of many checks.
 */
#include "Tivor/BLLibrary/DecisionTree.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Tivor::BLLibrary;

namespace {

// A document and its dump, shared with the hx_dtree tests.
const std::string TestData = hx::test::sourceDir() + "/service/decisions/bllibrary/testdata/";
// Objects at namespace scope in one file are initialised from top to bottom, so TestData has to
// stay above the two strings that use it.
const std::string SmallDocument = hx::test::readFile(TestData + "small_tree.xml");
const std::string SmallDump = hx::test::readFile(TestData + "small_tree.dump");

std::string dump(const DecisionTreePrivate& tree)
{
    std::ostringstream out;
    out << tree;
    return out.str();
}

std::string streamed(const MultiValue& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST(DecisionTree, DumpOfSmallDocument)
{
    hx::test::LogCapture log("decision_tree");
    DecisionTreePrivate tree;
    ASSERT_TRUE(tree.buildFromMem(SmallDocument));
    EXPECT_EQ(dump(tree), SmallDump);
    EXPECT_EQ(log.count("WARN "), 0u);
    EXPECT_EQ(log.count("ERROR "), 0u);
    // The path is the root's first child, that node's last child, then its first child. Editing
    // small_tree.xml can break it, and the cast gives null if the node there isn't an ActionNode.
    auto* allow = dynamic_cast<ActionNode*>(tree.getRoot()->children().front()->children().back()->children().front());
    ASSERT_NE(allow, nullptr);
    EXPECT_EQ(allow->params().at("kernel_cache_ttl"), "1,500");
}

TEST(DecisionTree, NotXmlLeavesTreeUnchanged)
{
    hx::test::LogCapture log("decision_tree");
    DecisionTreePrivate tree;
    EXPECT_FALSE(tree.buildFromMem("this is not xml"));
    EXPECT_TRUE(log.contains("Error during parsing memory stream: Exception message is:"));
    // A tree has a root before anything is built, and a failed parse must add nothing below it.
    EXPECT_TRUE(tree.getRoot()->children().empty());
    EXPECT_FALSE(tree.build("/nonexistent/tree.xml"));
}

TEST(DecisionTree, SecondBuildAddsToRootAndFirstDefinitionWins)
{
    DecisionTreePrivate tree;
    ASSERT_TRUE(tree.buildFromMem(SmallDocument));
    ASSERT_TRUE(tree.buildFromMem(R"(<adm><definitions><def id="YES" value="constant://STRING:2"/></definitions>
        <actions><action id="SECOND"/></actions></adm>)"));
    // The later value for YES is ignored without failing the build, while actions accumulate: one
    // child from the first document, then SECOND.
    EXPECT_EQ(tree.definitions().at("YES"), "constant://STRING:1");
    ASSERT_EQ(tree.getRoot()->children().size(), 2u);
    EXPECT_EQ(tree.getRoot()->children().back()->node_name(), "SECOND");
}

TEST(DecisionTree, ExternalEntitiesAreNotResolved)
{
    hx::test::TempDir dir;
    // The file holds a well-formed value, so if the entity were expanded the param p would read
    // "leaked", which is what the loop looks for.
    hx::test::writeFile(dir / "secret.txt", "constant://STRING:leaked");
    DecisionTreePrivate tree;
    const std::string document = "<!DOCTYPE adm [<!ENTITY ext SYSTEM \"file://" + dir.path() +
                                 "/secret.txt\">]><adm><actions><action id=\"A\"><params>"
                                 "<param id=\"p\" value=\"&ext;\"/></params></action></actions></adm>";
    // The result isn't asserted, since refusing the document and building it without the file's
    // text both satisfy the test.
    tree.buildFromMem(document);
    std::ostringstream out;
    out << tree;
    for (DecisionNode* node : tree.getRoot()->children()) {
        if (auto* action = dynamic_cast<ActionNode*>(node); action != nullptr && action->params().count("p") != 0) {
            EXPECT_EQ(action->params().at("p").find("leaked"), std::string::npos);
        }
    }
}

// Each facade has a tree of its own: a document built into one is not in the other. A tree
// made after the others are gone starts empty and still parses, although the XML library
// was released with the last of them.
TEST(DecisionTree, FacadesHoldTreesOfTheirOwn)
{
    using V = std::vector<std::string>;
    const auto topNames = [](const DecisionTree& tree) {
        V names;
        for (const DecisionNode* node : tree.getRoot()->children())
            names.push_back(node->node_name());
        return names;
    };
    {
        DecisionTree first;
        DecisionTree second;
        ASSERT_TRUE(first.buildFromMem(R"(<adm><actions><action id="FIRST"/></actions></adm>)"));
        ASSERT_TRUE(second.buildFromMem(R"(<adm><actions><action id="SECOND"/></actions></adm>)"));
        EXPECT_EQ(topNames(first), V{"FIRST"});
        EXPECT_EQ(topNames(second), V{"SECOND"});
    }
    DecisionTree later;
    EXPECT_TRUE(later.getRoot()->children().empty());
    ASSERT_TRUE(later.buildFromMem(SmallDocument));
    EXPECT_EQ(dump(later.tree()), SmallDump);
}

struct ValueCase {
    const char* text;
    std::string stream;
    const char* log;  // a line of the log, or "" when nothing is logged
};

TEST(DecisionTree, ValueTexts)
{
    DecisionTreePrivate tree;
    ASSERT_TRUE(tree.buildFromMem(R"(<adm><definitions>
        <def id="TRUE" value="constant://BOOL:1"/><def id="TRUE" value="constant://BOOL:0"/>
        <def id="X" value="constant://STRING:x"/></definitions></adm>)"));
    // A defined name stands for its value, also inside a | list. Other texts split at :// and, for
    // constants, at the first colon after it, so STRING:a:b keeps a:b. Numbers are read from the
    // front: 42abc gives 42, while abc fails and so does 99999999999, which exceeds 32 bits.
    // UNRESOLVED alone is no error, since param and cfg values stream it with nothing logged; the
    // ERROR line tells failures apart. In "a|" both parts fail, yet the list itself is kept.
    const std::vector<ValueCase> cases{
        {"constant://STRING:a:b", "type:2 subtype:2:a:b ", ""},
        {"constant://STRING:", "type:2 subtype:2: ", ""},
        {"constant://UINT32:42abc", "type:2 subtype:3:42 ", ""},
        {"constant://UINT32: -7", "type:2 subtype:3:-7 ", ""},
        {"constant://BOOL:2", "type:2 subtype:5:1 ", ""},
        {"constant://BOOL:0", "type:2 subtype:5:0 ", ""},
        {"constant://DOUBLE:0.5", "type:2 subtype:4:0.5 ", ""},
        {"TRUE", "type:2 subtype:5:1 ", ""},
        {"X|constant://STRING:y", "type:5 subtype:1:type:2 subtype:2:x type:2 subtype:2:y ", ""},
        {"constant://STRING:a|constant://STRING:b", "type:5 subtype:1:type:2 subtype:2:a type:2 subtype:2:b ", ""},
        {"param://filename", "type:4 subtype:1:UNRESOLVED ", ""},
        {"cfg://engine.cache.enable", "type:3 subtype:1:UNRESOLVED ", ""},
        {"constant://UINT32:abc", "type:1 subtype:1:UNRESOLVED ", "ERROR Failed to read the number of the value:constant://UINT32:abc"},
        {"constant://UINT32:99999999999", "type:1 subtype:1:UNRESOLVED ", "ERROR Failed to read the number of the value:constant://UINT32:99999999999"},
        {"constant://DOUBLE:x", "type:1 subtype:1:UNRESOLVED ", "ERROR Failed to read the number of the value:constant://DOUBLE:x"},
        {"plain", "type:1 subtype:1:UNRESOLVED ", "ERROR Failed to find parameter id for the value:plain"},
        {"", "type:1 subtype:1:UNRESOLVED ", "ERROR Failed to find parameter id for the value:"},
        {"a|", "type:5 subtype:1:type:1 subtype:1:UNRESOLVED type:1 subtype:1:UNRESOLVED ", "ERROR Failed to find parameter id for the value:a"},
        {"file://x", "type:1 subtype:1:UNRESOLVED ", "ERROR Failed to find value type:file://x"},
        {"param://nosuch", "type:1 subtype:1:UNRESOLVED ", "ERROR Failed to find parameter key for the value:param://nosuch"},
        {"constant://STRING", "type:1 subtype:1:UNRESOLVED ", "ERROR Failed to find parameter id for the value:STRING"},
        {"constant://TEXT:a", "type:1 subtype:1:UNRESOLVED ", "ERROR Failed to find value type:TEXT:a"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        // One capture per row, opened after the build, so an empty log speaks for this value
        // alone.
        hx::test::LogCapture log("decision_tree");
        EXPECT_EQ(streamed(tree.parseValue(c.text)), c.stream);
        if (std::string(c.log).empty()) {
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_TRUE(log.contains(c.log)) << (log.lines().empty() ? "" : log.lines().front());
        }
    }
    // Single precision: equal to itself, not to the double read at full precision.
    const MultiValue tenth = tree.parseValue("constant://DOUBLE:0.1");
    EXPECT_TRUE(MultiValueOperators::equal(tenth, tree.parseValue("constant://DOUBLE:0.1")));
    // As a float 0.1 becomes about 0.1000000015, so it no longer equals the double 0.1.
    EXPECT_FALSE(MultiValueOperators::equal(tenth, MultiValue(0.1, MV_CONSTANT, MV_DOUBLE)));
    // A param value holds a numeric key, whereas a cfg value keeps its path as text.
    EXPECT_EQ(tree.parseValue("param://filename").value<int>(), 0x5E000005);
    EXPECT_EQ(tree.parseValue("cfg://engine.cache.enable").value<std::string>(), "engine.cache.enable");
}

TEST(DecisionTree, Split)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(DecisionTreePrivate::split("a|b", "|", false), (V{"a", "b"}));
    // With true the separators come back as elements of their own, so a caller can see which one
    // stood before each name; the ! isn't a separator here and stays on b.
    EXPECT_EQ(DecisionTreePrivate::split("a,!b|c", ",|", true), (V{"a", ",", "!b", "|", "c"}));
    EXPECT_EQ(DecisionTreePrivate::split("", ",", false), V{});
    // A trailing separator yields an empty last element, although an empty input yields no
    // elements at all.
    EXPECT_EQ(DecisionTreePrivate::split("a,", ",", false), (V{"a", ""}));
}

struct ListCase {
    const char* list;
    std::vector<std::pair<std::string, cond_flag_t>> conditions;
    size_t warnings;
};

TEST(DecisionTree, ConditionLists)
{
    const std::string conditions = R"(<conditions>
        <condition id="a"><c left="constant://STRING:1" op="equal" right="constant://STRING:1"/></condition>
        <condition id="b"><c left="constant://STRING:1" op="less_than" right="constant://STRING:2"/></condition>
        <condition id="c"><c left="constant://STRING:1" op="is" right="constant://STRING:1"/>
                          <c left="constant://STRING:1" op="equal" right="constant://STRING:2"/></condition>
        <condition id="bad"><c left="constant://STRING:1" op="like" right="constant://STRING:2"/></condition>
        <condition id="empty"> </condition>
        </conditions>)";
    // The separator before a name sets its flag. A name that can't be found is dropped with one
    // warning, but its flag carries over: in a,nosuch|b the AND before nosuch joins the OR before
    // b. An empty name, as in a,,b or |a, is dropped the same way. The condition called empty was
    // never stored, so it warns like an unknown name, while an empty list has no names and no
    // warnings.
    const std::vector<ListCase> cases{
        {"a,!b|c", {{"a", 0}, {"b", COND_AND | COND_NOT}, {"c", COND_OR}}, 0},
        {"!a", {{"a", COND_NOT}}, 0},
        {"a,,b", {{"a", 0}, {"b", COND_AND}}, 1},
        {"|a", {{"a", COND_OR}}, 1},
        {"a,nosuch|b", {{"a", 0}, {"b", COND_AND | COND_OR}}, 1},
        {"empty", {}, 1},
        {"", {}, 0},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.list);
        DecisionTreePrivate tree;
        hx::test::LogCapture log("decision_tree");
        ASSERT_TRUE(tree.buildFromMem("<adm>" + conditions + "<actions><case condition=\"" + c.list +
                                      "\"/></actions></adm>"));
        // Comes from the condition named bad, whose operator is unknown. The shared conditions are
        // built anew for each row, hence exactly one.
        EXPECT_EQ(log.count("ERROR Invalid operation type"), 1u);
        EXPECT_EQ(log.count("WARN Can't process condition: "), c.warnings);
        ASSERT_EQ(tree.getRoot()->children().size(), 1u);
        const ConditionList& got = tree.getRoot()->children().front()->conditions();
        // Has to stop the test on a mismatch, because the loop below indexes the expected list by
        // the length of got.
        ASSERT_EQ(got.size(), c.conditions.size());
        size_t i = 0;
        for (const Condition& condition : got) {
            EXPECT_EQ(std::get<3>(condition), c.conditions[i].first);
            EXPECT_EQ(std::get<4>(condition), c.conditions[i].second);
            ++i;
        }
    }
    DecisionTreePrivate tree;
    ASSERT_TRUE(tree.buildFromMem("<adm>" + conditions + "</adm>"));
    // Only the first element child counts; a condition without one adds nothing.
    EXPECT_EQ(std::get<2>(tree.conditions().at("c")), OP_IS);
    // An unknown operator leaves the condition stored, marked OP_INVALID.
    EXPECT_EQ(std::get<2>(tree.conditions().at("bad")), OP_INVALID);
    EXPECT_EQ(tree.conditions().count("empty"), 0u);
}

TEST(DecisionTree, NodesFlagsAndParams)
{
    hx::test::LogCapture log("decision_tree");
    DecisionTreePrivate tree;
    // An action without an id takes its tag as name, and for a repeated param the last value wins,
    // unlike definitions. Param n, the <other> element, the flag LATER, the params under the
    // switch and the <unknown> tag are rejected with log lines while the build still succeeds.
    ASSERT_TRUE(tree.buildFromMem(R"(<adm><actions id="root">
        <action flags="ASYNC"><params><param id="p" value="constant://STRING:1"/><param id="p" value="constant://STRING:2"/>
            <param id="n" value="constant://UINT32:3"/><other/></params></action>
        <action id="B" flags="ASYNC,LATER"/>
        <switch><params/><param id="q" value="constant://STRING:1"/><actions><action id="LOST"/></actions></switch>
        <unknown/>
        </actions></adm>)"));
    const NodeList& top = tree.getRoot()->children();
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(tree.getRoot()->node_name(), "root");
    auto it = top.begin();
    // The increment moves on after the current node is read. B is read twice below, so only its
    // second use advances.
    auto* first = dynamic_cast<ActionNode*>(*it++);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->node_name(), "action");
    EXPECT_EQ(first->flags(), NODE_FLAG_ASYNC);
    EXPECT_EQ(first->params(), (ActionNode::Params{{"p", "2"}}));
    EXPECT_EQ((*it)->node_name(), "B");
    EXPECT_EQ((*it++)->flags(), NODE_FLAG_ASYNC);
    EXPECT_EQ((*it)->node_name(), "switch");
    EXPECT_EQ((*it)->flags(), 0u);
    // Neither the params nor the nested actions element adds a child here, so LOST is not part of
    // the switch.
    EXPECT_TRUE((*it)->children().empty());
    EXPECT_EQ((*it)->parrent(), tree.getRoot());
    EXPECT_TRUE(log.contains("ERROR Fatal error: bad value inside <params> tag"));
    EXPECT_TRUE(log.contains("ERROR Fatal error : bad item in <params> tag. It should be only <param>"));
    EXPECT_TRUE(log.contains("ERROR Invalid flag LATER"));
    EXPECT_TRUE(log.contains("ERROR bad cast from decision_node to ActionNode"));
    EXPECT_TRUE(log.contains("ERROR Failed to find node identificator: unknown"));
    EXPECT_EQ(tree.parseFlags(""), 0u);
}

} // namespace
