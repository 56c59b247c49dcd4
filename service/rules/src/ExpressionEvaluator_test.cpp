/*
 * Checks operand parsing, operators, rule documents and the set and restore actions against a real
 * configuration object, and the key collection of RulesParser. Most tests build a small rule
 * document, run its rules with a visitor, and then look at the configuration and at the captured
 * "PBM" log. The fixture stores one key of each type used, since an operand is read as a key only
 * if the configuration has it. Operator tests skip the document and build an if node directly,
 * with probes that count which branch ran.
 */
#include "Tivor/PBM/ExpressionEvaluator.h"
#include "Tivor/PBM/ExpressionFactory.h"
#include "Tivor/PBM/RulesParser.h"

#include "RulesTestFixture.h"
#include "hx/test/LogCapture.h"

#include <functional>
#include <memory>

namespace {

using hx::test::LogCapture;
using hx::test::P0;
using Poco::Dynamic::Var;
using Tivor::PBM::Expression;
using Tivor::PBM::ExpressionEvaluator;
using Tivor::PBM::ExpressionFactory;
using Tivor::PBM::IfExpression;
using Tivor::PBM::RulesParser;

const std::string AvKey = "protection.av.enable";
const std::string MalwareKey = "protection.url.malware.enable";
const std::string DepthKey = "engine.fs.analyze.archive.max.depth.level";
const std::string PathsKey = "engine.fs.path.exclusion.list";
const std::string PortsKey = "interception.network.https.port.list";
const std::string NameKey = "product.name";

// Records whether the evaluator ran it.
class Probe : public Expression {
public:
    explicit Probe(int& runs) : _runs(runs) {}
    void accept(Tivor::PBM::Visitor&) override { ++_runs; }

private:
    // The counter belongs to the test and has to outlive the probe.
    int& _runs;
};

// The rules of a document, freed with the object.
struct Rules {
    // The factory is declared before the list because members are initialized in declaration order
    // and the list is read from the factory.
    explicit Rules(const std::string& xml) : factory(xml), list(factory.getExpresions()) {}
    ~Rules()
    {
        // getExpresions hands over ownership, and deleting a top node also deletes everything
        // below it.
        for (Expression* e : list)
            delete e;
    }
    void run(Tivor::PBM::Visitor& visitor)
    {
        for (Expression* e : list)
            e->accept(visitor);
    }
    ExpressionFactory factory;
    std::vector<Expression*> list;
};

std::string pbm(const std::string& rules)
{
    return "<pbm><rules>" + rules + "</rules></pbm>";
}

class EvaluatorTest : public hx::test::RulesTest {
protected:
    void SetUp() override
    {
        RulesTest::SetUp();
        // Keys count as keys once the configuration holds them.
        ASSERT_TRUE(configuration->setBool(P0, AvKey, true, false, false));
        ASSERT_TRUE(configuration->setBool(P0, MalwareKey, true, false, false));
        // The cases below rely on these stored values, for instance on the depth being 5 and the
        // port list holding 443.
        ASSERT_TRUE(configuration->setUInt64(P0, DepthKey, 5, false, false));
        ASSERT_TRUE(configuration->setStringList(P0, PathsKey, {"a", "b"}, false, false));
        ASSERT_TRUE(configuration->setUInt64List(P0, PortsKey, {443, 8443}, false, false));
        ASSERT_TRUE(configuration->setString(P0, NameKey, "Halvex", false, false));
        evaluator = std::make_unique<ExpressionEvaluator>(*configuration);
    }

    // Whether "if left op right" takes its body.
    bool holds(const std::string& left, const std::string& op, const std::string& right)
    {
        int body = 0;
        int otherwise = 0;
        IfExpression condition(left, op, right);
        condition.addBodyChild(new Probe(body));
        condition.addElseChild(new Probe(otherwise));
        condition.accept(*evaluator);
        // Exactly one branch may run, also when the operator is unknown or throws.
        EXPECT_EQ(body + otherwise, 1);
        return body == 1;
    }

    bool locked(const std::string& key) const { return configuration->isLocked(P0, key); }

    std::unique_ptr<ExpressionEvaluator> evaluator;
};

TEST_F(EvaluatorTest, OperandsReadAsListsKeysDefinitionsAndLiterals)
{
    // The table covers the special paths: "self" and "7" name themselves, "a" and "b" form a
    // cycle, "nested" reaches a key through two definitions, and the depth key has a definition
    // that must lose to the key.
    evaluator->setDefinitions({{"self", "self"}, {"7", "7"}, {"toKey", AvKey}, {"a", "b"}, {"b", "a"},
                               {"depth", "'shadowed'"}, {DepthKey, "'shadowed'"}, {"nested", "toKey"}});
    // Builds the expected value as a vector of Var, the same type that parseArg returns for lists.
    const auto list = [](std::vector<Var> items) { return Var(items); };
    struct Case {
        std::string operand;
        Var expected;
        bool unknownLogged;
    };
    // In "[a,]" the first item ends in the cycle and the second is empty text, so both are empty
    // and the error is logged. "['a,b']" is cut at the comma into two halves with one quote each,
    // and neither resolves.
    const std::vector<Case> cases = {
        {" [ 1, 2 ,3 ] ", list({Poco::UInt64(1), Poco::UInt64(2), Poco::UInt64(3)}), false},
        {"[]", list({}), false},
        {"[a,]", list({Var(), Var()}), true},
        {"['a,b']", list({Var(), Var()}), true},
        {"'", std::string(), false},
        {"''", std::string(), false},
        {"'x y'", std::string("x y"), false},
        {" true ", true, false},
        {"false", false, false},
        {"TRUE", Var(), true},
        {"007", Poco::UInt64(7), false},
        {"-1", -1.0, false},
        {"2.5", 2.5, false},
        {"[", Var(), true},
        {"self", Var(), true},
        {"7", Poco::UInt64(7), false},
        {"toKey", true, false},
        {"nested", true, false},
        {"a", Var(), true},
        {" " + DepthKey + "\t", Poco::UInt64(5), false},
        {PathsKey, list({std::string("a"), std::string("b")}), false},
        {PortsKey, list({Poco::UInt64(443), Poco::UInt64(8443)}), false},
        {NameKey, std::string("Halvex"), false},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps a message logged by one case from satisfying the next.
        LogCapture log("PBM");
        const Var value = evaluator->parseArg(c.operand);
        EXPECT_EQ(value.isEmpty(), c.expected.isEmpty()) << c.operand;
        if (!c.expected.isEmpty()) {
            // The type is compared as well as the text, so that "007" has to come back as UInt64
            // and "-1" as double.
            EXPECT_EQ(value.type().name(), c.expected.type().name()) << c.operand;
            EXPECT_EQ(Var::toString(value), Var::toString(c.expected)) << c.operand;
        }
        EXPECT_EQ(log.contains("ERROR UNKNOWN TYPE for expresion "), c.unknownLogged) << c.operand;
    }
}

TEST_F(EvaluatorTest, Operators)
{
    struct Case {
        std::string left, op, right;
        bool expected;
        bool errorLogged;
    };
    // TRUE and FALSE in capitals are unknown operands, so both are empty and count as equal; for
    // the same reason TRUE is found in [1, TRUE]. The last two cases fail inside the evaluation,
    // one by converting a list to bool and one by an operator name that is not in the table.
    const std::vector<Case> cases = {
        {DepthKey, "equal", "5", true, false},
        {DepthKey, "equal", "'5'", true, false},
        {AvKey, "equal", "true", true, false},
        {AvKey, "equal", "'true'", true, false},
        {AvKey, "equal", "1", false, false},
        {"TRUE", "equal", "FALSE", true, false},
        {"TRUE", "!equal", "1", true, false},
        {"1", "!equal", "1", false, false},
        {"2", "in", "[1, 2]", true, false},
        {"3", "in", "[1, 2]", false, false},
        {"1", "in", "[]", false, false},
        {"1", "!in", "[]", true, false},
        {"1", "in", "1", false, false},
        {"'a'", "in", "'a'", false, false},
        {"'b'", "in", PathsKey, true, false},
        {"'c'", "!in", PathsKey, true, false},
        {"443", "in", PortsKey, true, false},
        {"TRUE", "in", "[1, TRUE]", true, false},
        {"true", "or", "TRUE", false, false},
        {"false", "or", "1", true, false},
        {"true", "and", "1", true, false},
        {"true", "and", "0", false, false},
        {"'false'", "or", "'0'", false, false},
        {"[1]", "or", "true", false, true},
        {"1", "equals", "1", false, true},
    };
    for (const auto& c : cases) {
        LogCapture log("PBM");
        EXPECT_EQ(holds(c.left, c.op, c.right), c.expected) << c.left << " " << c.op << " " << c.right;
        // Tells a plain false, such as "1 in 1", from a false that stands for a caught error.
        EXPECT_EQ(log.contains("ERROR error parsing " + c.left + " " + c.op + " " + c.right + " expresion"),
                  c.errorLogged)
            << c.left << " " << c.op << " " << c.right;
        // The condition is traced exactly once, even after an error.
        EXPECT_EQ(log.count("TRACE IF " + c.left + "("), 1u);
    }
}

TEST_F(EvaluatorTest, IfStructure)
{
    // Two bodies: the last counts. No body: the children are the body.
    Rules twoBodies(pbm("<if left='1' op='equal' right='1'><body><set name='" + NameKey +
                        "' value=\"'first'\" mode='user'/></body><body><set name='" + NameKey +
                        "' value=\"'second'\" mode='user'/></body></if>"
                        "<if left='1' op='equal' right='1'><restore name='x'/><set name='" +
                        DepthKey + "' value='9' mode='user'/></if>"));
    // The two bodies belong to one if, so the document holds two rules.
    ASSERT_EQ(twoBodies.list.size(), 2u);
    twoBodies.run(*evaluator);
    EXPECT_EQ(configuration->getString(P0, NameKey, false), "second");
    // The depth was 5 before, so 9 shows that children placed directly under the if were run as
    // its body.
    EXPECT_EQ(configuration->getUInt64(P0, DepthKey, false), 9u);

    struct Failing {
        const char* name;
        std::string rules;
    };
    const Failing failing[] = {
        {"else without body", "<if left='1' op='equal' right='1'><else/></if>"},
        {"body at the top", "<body/>"},
        {"unknown element", "<if left='1' op='equal' right='1'><body><unset name='a'/></body></if>"},
        {"case matters", "<SET name='a' value='1'/>"},
    };
    // The documents are well-formed, so the constructor accepts them; the failure comes when the
    // rules are built, and one bad element deep inside is enough to refuse the whole document.
    for (const auto& f : failing) {
        ExpressionFactory factory(pbm(f.rules));
        EXPECT_THROW(factory.getExpresions(), std::bad_function_call) << f.name;
    }
}

TEST_F(EvaluatorTest, DocumentsThatAreNoRules)
{
    EXPECT_ANY_THROW(ExpressionFactory(""));
    EXPECT_ANY_THROW(ExpressionFactory("<pbm><rules>"));
    // A well-formed document without sections is accepted and simply has no rules and no
    // definitions.
    ExpressionFactory noSections("<pbm/>");
    EXPECT_TRUE(noSections.getExpresions().empty());
    EXPECT_TRUE(noSections.getDefinitions().empty());
    ExpressionFactory definitions("<pbm><definitions><d name='a' value='1'/><x name='a' value='2'/>"
                                  "<d name='b'/></definitions><definitions><d name='c' value='3'/></definitions></pbm>");
    // A later entry replaces an earlier one of the same name whatever its element is called, a
    // missing value reads as empty text, and the second definitions section is not read.
    EXPECT_EQ(definitions.getDefinitions(), (std::map<std::string, std::string>{{"a", "2"}, {"b", ""}}));
}

TEST_F(EvaluatorTest, SetLocksAndRestoreUnlocks)
{
    // The element has no mode attribute, and the checks below show that the key is locked in that
    // case.
    Rules rules(pbm("<set name='" + MalwareKey + "' value='false'/>"));
    LogCapture log("PBM");
    rules.run(*evaluator);
    EXPECT_TRUE(locked(MalwareKey));
    EXPECT_FALSE(configuration->getBool(P0, MalwareKey, false));
    EXPECT_TRUE(log.contains("TRACE     set " + MalwareKey + " value = false"));

    Rules restore(pbm("<restore name='" + MalwareKey + "' value='ignored'/>"));
    restore.run(*evaluator);
    EXPECT_FALSE(locked(MalwareKey));
    // The value stored by the fixture was true; it was hidden by the locked false and comes back
    // on unlocking.
    EXPECT_TRUE(configuration->getBool(P0, MalwareKey, false));
    EXPECT_TRUE(log.contains("TRACE     restore " + MalwareKey));
    // Restoring a key that is not locked changes nothing.
    restore.run(*evaluator);
    EXPECT_TRUE(configuration->getBool(P0, MalwareKey, false));
}

TEST_F(EvaluatorTest, SetModesAndValues)
{
    struct Case {
        std::string key;
        std::string value;
        std::string mode;
        bool throws;
        bool lockedAfter;
        std::function<void()> check;
    };
    // The cases share one configuration and run in order, so values written by one are still there
    // for the next. An empty mode locks just as "lock" does, and "LOCK" does not. The quoted '12'
    // shows text being converted to the key's number type, and NOPE, an unknown operand, clears a
    // list key but fails a number key.
    const std::vector<Case> cases = {
        {AvKey, "false", "user", false, false, [&] { EXPECT_FALSE(configuration->getBool(P0, AvKey, false)); }},
        {AvKey, "false", "LOCK", false, false, [] {}},
        {DepthKey, "'12'", "lock", false, true, [&] { EXPECT_EQ(configuration->getUInt64(P0, DepthKey, false), 12u); }},
        {PathsKey, "['x', 'y']", "", false, true,
         [&] { EXPECT_EQ(configuration->getStringList(P0, PathsKey, false), (std::vector<std::string>{"x", "y"})); }},
        {PortsKey, "NOPE", "user", false, false,
         [&] { EXPECT_TRUE(configuration->getUInt64List(P0, PortsKey, false).empty()); }},
        // Values that do not fit fail the set and leave the key unlocked.
        {DepthKey, "NOPE", "", true, false, [] {}},
        {DepthKey, "'abc'", "lock", true, false, [] {}},
        {PathsKey, "[a]", "", true, false, [] {}},
        {PathsKey, "'not a list'", "", true, false, [] {}},
    };
    for (const auto& c : cases) {
        // Clears a lock left by an earlier case on the same key, so that the later check sees only
        // what this case did.
        configuration->unlockKey(P0, c.key);
        // The value sits in double quotes because the operands themselves use single quotes.
        Rules rules(pbm("<set name='" + c.key + "' value=\"" + c.value + "\" mode='" + c.mode + "'/>"));
        if (c.throws)
            EXPECT_ANY_THROW(rules.run(*evaluator)) << c.key << " " << c.value;
        else
            EXPECT_NO_THROW(rules.run(*evaluator)) << c.key << " " << c.value;
        EXPECT_EQ(locked(c.key), c.lockedAfter) << c.key << " " << c.value << " " << c.mode;
        c.check();
    }

    LogCapture log("PBM");
    Rules unknown(pbm("<set name='no.such.key' value='1'/>"));
    // An unknown key is logged and skipped; the run does not throw.
    unknown.run(*evaluator);
    EXPECT_TRUE(log.contains("ERROR Failed to set no.such.key"));
}

TEST_F(EvaluatorTest, SecretValuesAreNotLogged)
{
    ASSERT_TRUE(configuration->setString(P0, "proxy.password", "hunter2", false, false));
    // The condition reads the secret key and the action writes it, so both trace messages handle a
    // secret value. The new value is a quoted literal, so its operand text names no secret key and
    // it is hidden because of the key being written.
    Rules rules(pbm("<if left='proxy.password' op='!equal' right=\"''\"><set name='proxy.password' "
                    "value=\"'s3cret'\" mode='user'/></if>"));
    LogCapture log("PBM");
    rules.run(*evaluator);
    EXPECT_EQ(configuration->getString(P0, "proxy.password", false), "s3cret");
    EXPECT_TRUE(log.contains("TRACE     set proxy.password value = <redacted>"));
    // Every captured line is searched for the old and the new value, so messages other than the
    // two traces are covered too.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    }
}

TEST_F(EvaluatorTest, ParserCollectsKeysOfConditionsOnly)
{
    // The document places keys where they must not count: the depth and path keys appear only in a
    // set, and the malware key only inside a list literal. The first operand has spaces around it
    // and is still collected under its trimmed name.
    Rules rules(pbm("<if left=' " + AvKey + " ' op='equal' right='toKey'><body><if left='1' op='in' right='[" +
                    MalwareKey + "]'><set name='" + DepthKey + "' value='" + PathsKey +
                    "'/></if></body><else><if left='" + PortsKey + "' op='equal' right='" + NameKey +
                    "'/></else></if>"));
    RulesParser parser(*configuration);
    // Running the rules with the parser changes no key and walks both branches: the nested if in
    // the body is reached as well as the one in the else, whose two keys are in the expected set.
    rules.run(parser);
    EXPECT_EQ(parser.getRulesDependentConfigs(), (std::set<std::string>{AvKey, NameKey, PortsKey}));
}

} // namespace
