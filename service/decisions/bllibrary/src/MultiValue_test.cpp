/*
 * Pins down how values compare, print and copy. One table runs its pairs through equal, less,
 * greater and is, so a case states what must be false as well as what must be true. A second table
 * checks the exact stream output, trailing spaces included, and a last test checks that a copy
 * keeps its list when the original is reassigned. Small helpers build the constants, pairing a C++
 * type with the subtype under which it is read back.
 */
#include "Tivor/BLLibrary/MultiValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace Tivor::BLLibrary;

namespace {

MultiValue text(const std::string& value)
{
    return MultiValue(value, MV_CONSTANT, MV_STRING);
}
MultiValue number(int value)
{
    return MultiValue(value, MV_CONSTANT, MV_UINT32);
}
MultiValue real(double value)
{
    return MultiValue(value, MV_CONSTANT, MV_DOUBLE);
}
MultiValue flag(bool value)
{
    return MultiValue(value, MV_CONSTANT, MV_BOOL);
}

// The rows below are brace-initialised, so the order of these fields fixes the meaning of their
// four flags.
struct OperatorCase {
    const char* name;
    MultiValue left;
    MultiValue right;
    bool equal;
    bool less;
    bool greater;
    bool is;
};

TEST(MultiValueOperators, Table)
{
    // NaN is unequal to itself and unordered, so all four answers are false.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const MultiValue listAB({text("a"), text("b")});
    const MultiValue listAC({text("a"), text("c")});
    // In the "bytes unsigned" row, "\xff" counts as 255 and is greater than "a" at 97; compared as
    // a signed char it would be -1 and come out less.
    const std::vector<OperatorCase> cases{
        {"unset vs unset", MultiValue(), MultiValue(), false, false, false, false},
        {"same strings", text("abc"), text("abc"), true, false, false, false},
        {"abc < abd", text("abc"), text("abd"), false, true, false, false},
        {"abd > abc", text("abd"), text("abc"), false, false, true, false},
        {"prefix is less", text("ab"), text("abc"), false, true, false, false},
        {"longer is greater", text("abc"), text("ab"), false, false, true, false},
        {"bytes unsigned", text("\xff"), text("a"), false, false, true, false},
        {"text 10 vs number 10", text("10"), number(10), false, false, false, false},
        {"-1 < 0", number(-1), number(0), false, true, false, false},
        {"equal numbers", number(7), number(7), true, false, false, false},
        {"doubles", real(0.5), real(1.5), false, true, false, false},
        {"NaN equals nothing", real(nan), real(nan), false, false, false, false},
        {"true == true", flag(true), flag(true), true, false, false, false},
        {"true != false", flag(true), flag(false), false, false, false, false},
        {"cfg refs never compare", MultiValue("a.b", MV_CFG, MV_UNRESOLVED),
         MultiValue("a.b", MV_CFG, MV_UNRESOLVED), false, false, false, false},
        {"param refs never compare", MultiValue(5, MV_PARAM, MV_UNRESOLVED), MultiValue(5, MV_PARAM, MV_UNRESOLVED),
         false, false, false, false},
        {"cfg string vs constant string", MultiValue("x", MV_CFG, MV_STRING), text("x"), false, false, false, false},
        {"b is in [a,b]", text("b"), listAB, false, false, false, true},
        {"b is not in [a,c]", text("b"), listAC, false, false, false, false},
        {"is against non-list", text("b"), text("b"), true, false, false, false},
        {"list on the left", listAB, listAB, false, false, false, false},
        {"number not in strings", number(1), MultiValue(std::vector<MultiValue>{text("1")}), false, false, false, false},
        {"list in list never matches", text("a"), MultiValue(std::vector<MultiValue>{listAB}), false, false, false, false},
    };
    for (const OperatorCase& c : cases) {
        // Puts the case name into a failure message, which would otherwise show only the
        // expressions.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MultiValueOperators::equal(c.left, c.right), c.equal);
        EXPECT_EQ(MultiValueOperators::less(c.left, c.right), c.less);
        EXPECT_EQ(MultiValueOperators::greater(c.left, c.right), c.greater);
        EXPECT_EQ(MultiValueOperators::is(c.left, c.right), c.is);
    }
}

TEST(MultiValue, StreamForm)
{
    // The digits are the enums' numeric values, for example type 2 for MV_CONSTANT and 5 for
    // MV_LIST, so renumbering the enums breaks these strings.
    const std::vector<std::pair<MultiValue, std::string>> cases {
        {MultiValue(), "type:1 subtype:1:UNRESOLVED "},
        {text("a b"), "type:2 subtype:2:a b "},
        {number(-4), "type:2 subtype:3:-4 "},
        {real(0.25), "type:2 subtype:4:0.25 "},
        {flag(true), "type:2 subtype:5:1 "},
        {MultiValue("engine.cache.enable", MV_CFG, MV_UNRESOLVED), "type:3 subtype:1:UNRESOLVED "},
        {MultiValue({text("a"), text("b")}), "type:5 subtype:1:type:2 subtype:2:a type:2 subtype:2:b "},
        // Texts come from the configuration a client sets and only ever reach a log line.
        {text("/x\nERROR forged \\n \x1b[2J"), "type:2 subtype:2:/x\\nERROR forged \\\\n \\x1b[2J "},
        {MultiValue(std::vector<MultiValue> {text("a\rb")}), "type:5 subtype:1:type:2 subtype:2:a\\rb "},
    };
    for (const auto& [value, expected] : cases) {
        std::ostringstream out;
        out << value;
        EXPECT_EQ(out.str(), expected);
    }
}

TEST(MultiValue, CopiesAreDeep)
{
    // The vector is spelled out because braces around a single value could also be read as a copy
    // of that value.
    MultiValue original(std::vector<MultiValue>{text("a")});
    MultiValue copy(original);
    // Swaps one element for two, so a copy that shared storage would show size 2 or "z".
    original = MultiValue({text("z"), text("y")});
    // Ends the test on a wrong size, since the next line indexes element 0.
    ASSERT_EQ(copy.value<const std::vector<MultiValue>&>().size(), 1u);
    EXPECT_EQ(copy.value<std::vector<MultiValue>>()[0].value<std::string>(), "a");
    // An unset value reads as 0 and as empty text.
    EXPECT_EQ(MultiValue().value<int>(), 0);
    EXPECT_TRUE(MultiValue().value<std::string>().empty());
}

} // namespace
