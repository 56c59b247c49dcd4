#include "Tivor/Configuration/ConfigurationTree.h"

#include <Poco/AutoPtr.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using Poco::JSON::Object;
using Poco::Util::JSONConfiguration;
using Tivor::Configuration::ConfigurationTree;

// Every byte value once, in a value and in a key.
std::string everyByte()
{
    std::string text;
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
    Poco::AutoPtr<JSONConfiguration> poco(new JSONConfiguration(root));
    for (unsigned int indent : {0u, 2u, 4u})
        EXPECT_EQ(tree.text(indent), pocoText(*poco, indent)) << "indent " << indent;
}

TEST(ConfigurationTree, ValuesSetThroughTheConfigurationInterfaceAreWrittenAsPocoWritesThem)
{
    ConfigurationTree tree;
    Poco::AutoPtr<JSONConfiguration> poco(new JSONConfiguration);
    for (Poco::Util::AbstractConfiguration* target : {static_cast<Poco::Util::AbstractConfiguration*>(&tree),
                                                      static_cast<Poco::Util::AbstractConfiguration*>(poco.get())}) {
        target->setBool("default.a.locked", true);
        target->setString("default.a.user_value", "/path/\x01\xc3\xa9");
        target->setUInt64("default.b.user_value", 18446744073709551615ull);
        target->setInt("default.c.user_value", -7);
        target->setDouble("default.d.user_value", 0.1);
        target->setString("on_exec.e.user_value", "");
    }
    EXPECT_EQ(tree.text(), pocoText(*poco, 2));
}

TEST(ConfigurationTree, AssignReplacesTheWholeContent)
{
    ConfigurationTree tree;
    tree.setString("old.key", "1");
    tree.assign(*Poco::JSON::Parser().parse(R"({"new": {"key": "2"}})").extract<Object::Ptr>());
    EXPECT_FALSE(tree.hasProperty("old.key"));
    EXPECT_EQ(tree.getString("new.key"), "2");
    EXPECT_EQ(tree.text(), "{\n  \"new\": {\n    \"key\": \"2\"\n  }\n}");
}

} // namespace
