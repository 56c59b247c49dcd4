/*
 * Compares ConfigurationTree with Poco's own JSON classes, which get the same content and serve as
 * the reference. Written text is held against what JSONConfiguration saves, for an assigned
 * document, for single setters and after each step of a chain of changes; reads are held against
 * Poco::JSON::Query. document() supplies the shared input and pocoText() the expected text. The
 * replacement test has no reference object and spells its expected text out.
 */
#include "Tivor/Configuration/ConfigurationTree.h"

#include <Poco/AutoPtr.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Query.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Poco::JSON::Object;
using Poco::Util::JSONConfiguration;
using Tivor::Configuration::ConfigurationTree;

// Every byte value once, in a value and in a key.
std::string everyByte()
{
    std::string text;
    // Starts at 1, so the string has 255 characters and no NUL. The counter is an int because an
    // unsigned char would wrap from 255 to 0 and the loop would not end.
    for (int c = 1; c < 256; ++c)
        text.push_back(static_cast<char>(c));
    return text;
}

// A document with every kind of value the parser makes, the shapes Poco lays out
// differently (empty and nested objects, arrays of objects) and strings that need escaping.
Object::Ptr document()
{
    const std::string json = R"({
        "default": {"proxy": {"host": {"user_value": "h/x \"q\" \\ tab\t", "locked": true, "attrs": 3},
                              "port": {"user_value": "8080", "path": "/a/b \"q\" \\ c", "factor": 1.5, "negative": -42,
                                       "big": 18446744073709551615, "none": null}},
                    "empty": {}, "list": [1, "two", {"three": [3.25, []]}, false]},
        "on_demand": {"engine": {"fs": {"heuristics": {"enable": {"user_value": false}}}}},
        "utf8": "d\u00e9j\u00e0 vu \u2603", "": "empty key"
    })";
    Object::Ptr root = Poco::JSON::Parser().parse(json).extract<Object::Ptr>();
    const std::string bytes = everyByte();
    // Set after parsing, because JSON text may not hold raw control characters inside a string.
    // Using the bytes as both key and value covers the escaping of each.
    root->set(bytes, bytes);
    return root;
}

std::string pocoText(const JSONConfiguration& tree, unsigned int indent)
{
    std::ostringstream text;
    tree.save(text, indent);
    return text.str();
}

TEST(ConfigurationTree, TextIsByteForByteWhatPocoWrites)
{
    const Object::Ptr root = document();
    ConfigurationTree tree;
    tree.assign(*root);
    // Shares root with the assigned tree, so a difference can come only from how each side holds
    // and writes it. The AutoPtr takes over the reference that new created.
    Poco::AutoPtr<JSONConfiguration> poco(new JSONConfiguration(root));
    // Indent 0 is Poco's condensed form without line breaks, a different layout from the other
    // two.
    for (unsigned int indent : {0u, 2u, 4u})
        EXPECT_EQ(tree.text(indent), pocoText(*poco, indent)) << "indent " << indent;
}

TEST(ConfigurationTree, ValuesSetThroughTheConfigurationInterfaceAreWrittenAsPocoWritesThem)
{
    ConfigurationTree tree;
    Poco::AutoPtr<JSONConfiguration> poco(new JSONConfiguration);
    // The casts give both pointers one type, without which the braced list has no element type to
    // deduce.
    for (Poco::Util::AbstractConfiguration* target : {static_cast<Poco::Util::AbstractConfiguration*>(&tree),
                                                      static_cast<Poco::Util::AbstractConfiguration*>(poco.get())}) {
        target->setBool("default.a.locked", true);
        // Byte 1 has to be escaped in JSON, while c3 a9 is one two-byte UTF-8 character.
        target->setString("default.a.user_value", "/path/\x01\xc3\xa9");
        target->setUInt64("default.b.user_value", 18446744073709551615ull);
        target->setInt("default.c.user_value", -7);
        // 0.1 has no exact binary form, so the digits chosen for a double are compared too.
        target->setDouble("default.d.user_value", 0.1);
        target->setString("on_exec.e.user_value", "");
    }
    // text() without an argument has to match Poco's layout at indent 2.
    EXPECT_EQ(tree.text(), pocoText(*poco, 2));
}

// Each change is made to the tree and to Poco's own configuration alike; after each, the
// tree's text (made partly from what it kept of the text before) is Poco's.
TEST(ConfigurationTree, TextFollowsEveryChange)
{
    ConfigurationTree tree;
    Poco::AutoPtr<JSONConfiguration> poco(new JSONConfiguration);
    using Config = Poco::Util::AbstractConfiguration;
    // The order matters, as later steps work on what earlier ones left: locked goes from true to
    // false and is then removed, "flat" replaces the whole proxy object with its host, port and
    // ratio, and on_exec is removed and then built anew.
    const std::vector<std::function<void(Config&)>> changes = {
        [](Config& c) { c.setString("default.proxy.host.user_value", "h"); },
        [](Config& c) { c.setBool("default.proxy.host.locked", true); },
        [](Config& c) { c.setString("default.engine.cache.enable.user_value", "1"); },
        [](Config& c) { c.setString("on_exec.engine.cache.enable.user_value", "0"); },
        [](Config& c) { c.setBool("default.proxy.host.locked", false); },
        [](Config& c) { c.setUInt64("default.engine.cache.size.user_value", 18446744073709551615ull); },
        [](Config& c) { c.setInt64("default.engine.cache.offset.user_value", -5); },
        [](Config& c) { c.setUInt("default.engine.cache.count.user_value", 7); },
        [](Config& c) { c.setInt("default.proxy.port", 8080); },
        [](Config& c) { c.setDouble("default.proxy.ratio", 0.25); },
        [](Config& c) { c.remove("default.proxy.host.locked"); },
        [](Config& c) { c.setString("default.proxy", "flat"); },
        [](Config& c) { c.setString("top", "level"); },
        [](Config& c) { c.remove("on_exec"); },
        [](Config& c) { c.setString("on_exec.engine.cache.enable.user_value", "1"); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i](tree);
        changes[i](*poco);
        // Asking for the text after every change, not just at the end, makes each step start from
        // text kept by the one before. ASSERT stops at the first mismatch, since later steps would
        // inherit it; i counts from 0.
        ASSERT_EQ(tree.text(), pocoText(*poco, 2)) << "after change " << i;
    }
}

TEST(ConfigurationTree, AssignReplacesTheWholeContent)
{
    ConfigurationTree tree;
    tree.setString("old.key", "1");
    tree.setString("new.key", "1");
    // Members come out sorted by name, not in the order they were set: "new" precedes "old"
    // although old.key was set first.
    EXPECT_EQ(tree.text(), "{\n  \"new\": {\n    \"key\": \"1\"\n  },\n  \"old\": {\n    \"key\": \"1\"\n  }\n}");
    // The parsed object is a temporary that is gone after this statement, so the checks below also
    // show that the tree does not depend on it.
    tree.assign(*Poco::JSON::Parser().parse(R"({"new": {"key": "2"}})").extract<Object::Ptr>());
    EXPECT_FALSE(tree.hasProperty("old.key"));
    EXPECT_EQ(tree.getString("new.key"), "2");
    EXPECT_EQ(tree.text(), "{\n  \"new\": {\n    \"key\": \"2\"\n  }\n}");
}

// Reads walk plain paths member by member; every path, plain or not, finds what the library's
// own search finds, and the library's readers answer the same through the tree.
TEST(ConfigurationTree, ReadsFindWhatTheLibrarysSearchFinds)
{
    const Object::Ptr root = document();
    ConfigurationTree tree;
    tree.assign(*root);
    // Mixes plain paths, array indexes, steps below a scalar or a null, and empty path parts. For
    // example, list[2].three[0] reaches 3.25, while list[9] lies past the four elements.
    const char* const paths[] = {
        "default.proxy.host.user_value", "default.proxy.host.locked", "default.proxy.host.attrs",
        "default.proxy.port.factor", "default.proxy.port.negative", "default.proxy.port.big",
        "default.proxy.port.none", "default.proxy.port.none.deeper", "default.proxy.host", "default.empty",
        "default", "utf8", "default.proxy.host.user_value.more", "default.missing", "missing.x",
        "on_demand.engine.fs.heuristics.enable.user_value", "default.list", "default.list[1]",
        "default.list[2].three[0]", "default.list[9]", "default..proxy", ".default", "default.", "", ".",
    };
    for (const char* path : paths) {
        // No outcome is written down by hand; Query decides. It returns an empty Var for a missing
        // member and for a JSON null alike, so port.none counts as not found.
        const Poco::Dynamic::Var expected = Poco::JSON::Query(root).find(path);
        std::string value;
        const bool found = tree.lookup(path, value);
        EXPECT_EQ(found, !expected.isEmpty()) << path;
        EXPECT_EQ(tree.hasProperty(path), !expected.isEmpty()) << path;
        // Converting an empty Var throws, hence the guard. An object or array converts to its JSON
        // text, so those paths are compared as well.
        if (found && !expected.isEmpty()) {
            EXPECT_EQ(value, expected.convert<std::string>()) << path;
            // getRawString leaves ${...} references unexpanded, so it must equal the looked-up
            // text.
            EXPECT_EQ(tree.getRawString(path), value) << path;
        }
    }
}

} // namespace
