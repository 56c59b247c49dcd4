/*
 * Tests the worker's walk over trees built from XML, with a recorder in place of real actions, so
 * that a decision is checked as the list of action names it executed. A table of small trees uses
 * sample properties to switch conditions on and off. The other tests stop and resume a walk on one
 * context, hand the worker contexts it must refuse, and run the shipped tree. Log captures supply
 * what the recorder can't show, such as evaluation counts and error texts.
 */
#include "Tivor/BLLibrary/DecisionTreeWorker.h"
#include "Tivor/BLLibrary/DecisionTree.h"
#include "Tivor/Sample/Sample.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace Tivor::BLLibrary;
using Tivor::Sample;

namespace {

// Records executed actions; answers false for the names in `failing` and postpones the
// walk at the names in `postponing`.
class RecordingActions : public IActions {
public:
    bool execute(const std::string& action, DecisionContext* context) override
    {
        std::string line = action;
        if (context->async)
            line += "[async]";
        // The worker's run fires DEFAULT without touching params, so whatever the context still
        // holds was not set for it and stays out of the record.
        if (action != "DEFAULT" && context->params != nullptr) {
            for (const auto& [id, value] : *context->params)
                line += " " + id + "=" + value;
        }
        executed.push_back(line);
        if (postponing.count(action) != 0)
            context->postponed = true;
        // The last answer decides about DEFAULT: with A then B, a false from B leads to A, B,
        // DEFAULT, while a false from A alone is outweighed by B's true.
        return failing.count(action) == 0;
    }

    std::vector<std::string> executed;
    std::set<std::string> failing;
    std::set<std::string> postponing;
};

// Conditions a..d read the sample properties "classification" (a), "sub_classification" (b),
// "malware_id" (c) and "detection_id" (d): true when the property is "1".
const std::string Conditions = R"(<conditions>
  <condition id="a"><c left="param://classification" op="equal" right="constant://STRING:1"/></condition>
  <condition id="b"><c left="param://sub_classification" op="equal" right="constant://STRING:1"/></condition>
  <condition id="c"><c left="param://malware_id" op="equal" right="constant://STRING:1"/></condition>
  <condition id="d"><c left="param://detection_id" op="equal" right="constant://STRING:1"/></condition>
  <condition id="absent"><c left="param://popup" op="equal" right="constant://STRING:&lt;non existed&gt;"/></condition>
  <condition id="pid"><c left="param://pid" op="equal" right="constant://STRING:42"/></condition>
</conditions>)";

struct WalkCase {
    const char* name;
    std::string actions;                  // inside <actions>
    std::string truths;                   // which of a..d are true
    std::set<std::string> failing;
    std::vector<std::string> expected;
    // Zero is a real expectation, as in the row where nothing is evaluated, so SIZE_MAX marks the
    // rows that don't check the count.
    size_t evaluated = SIZE_MAX;          // conditions evaluated, when it matters
};

std::vector<std::string> walk(const WalkCase& c, size_t& evaluated)
{
    DecisionTreePrivate tree;
    EXPECT_TRUE(tree.buildFromMem("<adm>" + Conditions + "<actions>" + c.actions + "</actions></adm>"));
    Sample sample;
    const Sample::SampleKey keys[] = {Sample::CLASSIFICATION, Sample::SUB_CLASSIFICATION, Sample::MALWARE_ID,
                                      Sample::DETECTION_ID};
    // Truths "bc" gives the four properties 0, 1, 1, 0: keys[i] pairs with the letter 'a' + i, so
    // the order of keys must match the conditions a to d.
    for (size_t i = 0; i < 4; ++i)
        sample.set(keys[i], c.truths.find(static_cast<char>('a' + i)) != std::string::npos ? "1" : "0");
    sample.pid = 42;
    RecordingActions actions;
    actions.failing = c.failing;
    DecisionContext context(&sample, &actions, tree.getRoot(), nullptr);
    hx::test::LogCapture log("decision_tree");
    EXPECT_TRUE(DecisionTreeWorker().run(&context));
    evaluated = log.count("Evaluating condition:");
    return actions.executed;
}

TEST(DecisionTreeWorker, Walks)
{
    using V = std::vector<std::string>;
    // Condition lists are read left to right with no precedence. A true result stops at the next
    // OR and a false one at the next AND, so a,b|c with a false ends after one evaluation although
    // c is true. For a|b,c|d with b and d true, a fails, b holds, c fails and d holds, which takes
    // four. A list opening with AND starts from false and stops before its first condition.
    const std::vector<WalkCase> cases{
        {"empty tree", "", "", {}, V{"DEFAULT"}},
        {"switch with inactive cases", R"(<switch><case condition="a"><action id="A"/></case></switch>)", "", {},
         V{"DEFAULT"}},
        {"switch takes the first active case",
         R"(<switch><case condition="a"><action id="A"/></case><case condition="b"><action id="B"/></case></switch>)",
         "ab", {}, V{"A"}},
        {"case runs all active actions in order",
         R"(<case><action id="A"/><action id="X" condition="c"/><action id="B"/></case>)", "", {}, V{"A", "B"}},
        {"last action false fires default", R"(<action id="A"/><action id="B"/>)", "", {"B"}, V{"A", "B", "DEFAULT"}},
        {"first action false, last true", R"(<action id="A"/><action id="B"/>)", "", {"A"}, V{"A", "B"}},
        {"action before its children", R"(<action id="A"><action id="A1"/><action id="A2"/></action><action id="B"/>)",
         "", {}, V{"A", "A1", "A2", "B"}},
        {"params and async", R"(<action id="A" flags="ASYNC"><params><param id="t" value="constant://STRING:5"/></params></action>)",
         "", {}, V{"A[async] t=5"}},
        {"a|b,c: b true c false", R"(<action id="X" condition="a|b,c"/>)", "b", {}, V{"DEFAULT"}, 3},
        {"a|b,c: b and c true", R"(<action id="X" condition="a|b,c"/>)", "bc", {}, V{"X"}, 3},
        {"a|b,c: a true", R"(<action id="X" condition="a|b,c"/>)", "a", {}, V{"X"}, 1},
        {"a,b|c: a false", R"(<action id="X" condition="a,b|c"/>)", "bc", {}, V{"DEFAULT"}, 1},
        {"a,b|c: a and c", R"(<action id="X" condition="a,b|c"/>)", "ac", {}, V{"X"}, 3},
        {"a|b,c|d: d", R"(<action id="X" condition="a|b,c|d"/>)", "bd", {}, V{"X"}, 4},
        {"!a", R"(<action id="X" condition="!a"/>)", "", {}, V{"X"}, 1},
        {"first condition with AND", R"(<action id="X" condition=",a"/>)", "a", {}, V{"DEFAULT"}, 0},
        {"absent property reads <non existed>", R"(<action id="X" condition="absent"/>)", "", {}, V{"X"}},
        {"pid field is not a property", R"(<action id="X" condition="pid"/>)", "", {}, V{"DEFAULT"}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        size_t evaluated = 0;
        EXPECT_EQ(walk(c, evaluated), c.expected);
        if (c.evaluated != SIZE_MAX) {
            EXPECT_EQ(evaluated, c.evaluated);
        }
    }
}

TEST(DecisionTreeWorker, PostponeAndResume)
{
    DecisionTreePrivate tree;
    ASSERT_TRUE(tree.buildFromMem(
        R"(<adm><actions><action id="ASK"><action id="AFTER"/></action><action id="LAST"/></actions></adm>)"));
    Sample sample;
    RecordingActions actions;
    actions.postponing = {"ASK"};
    DecisionContext context(&sample, &actions, tree.getRoot(), nullptr);
    DecisionTreeWorker worker;
    EXPECT_TRUE(worker.run(&context));
    EXPECT_EQ(actions.executed, std::vector<std::string>{"ASK"});
    ASSERT_FALSE(context.stack.empty());
    // The worker popped the root at the start, so finding ASK on top means the walk stored its
    // stopping point for the next run.
    EXPECT_EQ(context.stack.back()->node_name(), "ASK");

    context.resumed = true;
    // Must be cleared before run: the worker pops the top node before it looks at postponed, so
    // with the flag still set it would drop ASK, visit nothing and still return true.
    context.postponed = false;
    context.askEventId = -1;
    EXPECT_TRUE(worker.run(&context));
    // ASK appears once: with resumed set, the walk goes on to its child without executing it
    // again.
    EXPECT_EQ(actions.executed, (std::vector<std::string>{"ASK", "AFTER", "LAST"}));
    // The walk resets the flag itself, so it affects the stored node and not the ones after it.
    EXPECT_FALSE(context.resumed);
}

TEST(DecisionTreeWorker, RefusesBadContexts)
{
    hx::test::LogCapture log("decision_tree");
    DecisionTreeWorker worker;
    EXPECT_FALSE(worker.run(nullptr));
    EXPECT_TRUE(log.contains("ERROR DecisionTreeWorker empty context"));
    Sample sample;
    DecisionTreePrivate tree;
    // Each context passes the checks before the one it is meant to fail: this one has a root but
    // no actions, and noStart has actions but no root, which leaves its stack empty.
    DecisionContext noActions(&sample, nullptr, tree.getRoot(), nullptr);
    EXPECT_FALSE(worker.run(&noActions));
    EXPECT_TRUE(log.contains("ERROR DecisionTreeWorker: no actions set"));
    RecordingActions actions;
    DecisionContext noStart(&sample, &actions, nullptr, nullptr);
    EXPECT_FALSE(worker.run(&noStart));
    EXPECT_TRUE(log.contains("ERROR Decision context call stack is empty"));
    EXPECT_TRUE(actions.executed.empty());

    ActionNode node;
    // Called directly because run rejects a null context before reaching a node.
    EXPECT_EQ(node.processNode(nullptr), nullptr);
    EXPECT_TRUE(log.contains("DEBUG ERROR, no action callbacks defined"));
}

// The shipped tree: built without complaint, and the factory decisions.
TEST(DecisionTreeWorker, DefaultTree)
{
    DecisionTreePrivate tree;
    {
        // The block limits this capture to the build, so log lines from the walks below don't
        // count.
        hx::test::LogCapture log("decision_tree");
        ASSERT_TRUE(tree.build(hx::test::sourceDir() + "/install/catalogs/decision_tree.xml"));
        EXPECT_EQ(log.count("WARN "), 0u);
        EXPECT_EQ(log.count("ERROR "), 0u);
    }
    using V = std::vector<std::string>;
    // Expected when an infected sample is not quarantined, either because it is marked critical or
    // because its type is already quarantine.
    const V threatInPlace{"INTERCEPTION_ACTION_DENY", "ADD_TO_REPORT", "SHOW_TO_USER"};
    const std::vector<std::pair<std::map<Sample::SampleKey, std::string>, V>> cases{
        {{{Sample::TYPE, "file"}}, V{"INTERCEPTION_ACTION_ALLOW kernel_cache_ttl=60000"}},
        {{{Sample::TYPE, "file"}, {Sample::INFECTED, "1"}},
         V{"INTERCEPTION_ACTION_DENY", "QUARANTINE", "ADD_TO_REPORT", "SHOW_TO_USER"}},
        {{{Sample::TYPE, "file"}, {Sample::INFECTED, "1"}, {Sample::IS_CRITICAL, "true"}}, threatInPlace},
        {{{Sample::TYPE, "quarantine"}, {Sample::INFECTED, "1"}}, threatInPlace},
        {{{Sample::TYPE, "quarantine"}}, V{"INTERCEPTION_ACTION_ALLOW kernel_cache_ttl=60000"}},
        {{{Sample::TYPE, "url"}, {Sample::RECOMMENDED_ACTION, "deny"}}, V{"REDIRECT", "ADD_TO_REPORT", "SHOW_TO_USER"}},
        {{{Sample::TYPE, "url"}, {Sample::RECOMMENDED_ACTION, "allow"}}, V{"INTERCEPTION_ACTION_ALLOW"}},
    };
    for (const auto& [properties, expected] : cases) {
        Sample sample;
        sample.profile = 2;
        for (const auto& [key, value] : properties)
            sample.set(key, value);
        RecordingActions actions;
        DecisionContext context(&sample, &actions, tree.getRoot(), nullptr);
        EXPECT_TRUE(DecisionTreeWorker().run(&context));
        EXPECT_EQ(actions.executed, expected) << sample.get(Sample::TYPE);
    }
}

} // namespace
