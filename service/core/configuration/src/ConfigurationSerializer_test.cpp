/*
 * Checks how configuration trees are written to files and read back, enciphered and as plain JSON,
 * and which texts the type validator accepts for each type. Most tests build a tree from JSON with
 * treeOf(), pass it through a serializer and compare rendered texts or file bytes. Failure cases
 * look at what is left behind as well as at the exception: an unchanged tree, or no file. The
 * validator test stands apart and needs neither the fixture nor files.
 */
#include "ConfigurationTestFixture.h"

#include "Tivor/Configuration/ConfigurationTypeValidator.h"
#include "Tivor/Configuration/EncryptingConfigurationSerializer.h"
#include "Tivor/Configuration/PlainTextConfigurationSerializer.h"

#include <Poco/AutoPtr.h>

#include <sys/stat.h>

namespace {

using namespace hx::test;
using namespace Tivor::Configuration;

// Builds a tree from JSON text, which must hold an object at the top; extract() throws for any
// other kind. The parsed document is a temporary, but assign() copies its members, and nested
// objects are held by shared pointers, so the tree stays valid after it is gone.
Poco::AutoPtr<ConfigurationTree> treeOf(const std::string& json)
{
    Poco::AutoPtr<ConfigurationTree> tree(new ConfigurationTree);
    tree->assign(*Poco::JSON::Parser().parse(json).extract<Poco::JSON::Object::Ptr>());
    return tree;
}

// Mixes texts, booleans and a number, at different depths and in two profiles, so a round trip has
// to keep types as well as names. The port is a quoted text, not a number.
const char* const Sample = R"({"default":{"proxy":{"host":{"user_value":"h","locked":true,"attrs":3},
                                           "port":{"user_value":"8080"}}},
                              "on_demand":{"engine":{"fs":{"heuristics":{"enable":{"user_value":false}}}}}})";

TEST_F(ConfigurationTest, EncipheredRoundTripKeepsEveryValue)
{
    EncryptingConfigurationSerializer serializer(*secrets);
    const auto original = treeOf(Sample);
    const std::string path = dir / "round.conf";
    serializer.save(*original, path);
    // A key name that could be read in the file would mean the text was written unenciphered.
    EXPECT_EQ(readFile(path).find("proxy"), std::string::npos);
    EXPECT_EQ(readFile(path).size() % 16, 0u);  // one raw AES-CBC ciphertext

    Poco::AutoPtr<ConfigurationTree> loaded(new ConfigurationTree);
    serializer.load(*loaded, path);
    // Members are rendered in name order, so equal trees give equal texts whatever order they were
    // filled in.
    EXPECT_EQ(AbstractConfigurationSerializer::render(*loaded), AbstractConfigurationSerializer::render(*original));
    EXPECT_EQ(loaded->getString("default.proxy.host.user_value"), "h");
    EXPECT_TRUE(loaded->getBool("default.proxy.host.locked"));

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode; what remains must be read and write for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Compares the file with a one-step encryption of the same text. This works only while the cipher
// gives the same bytes for the same text each time, that is, with a fixed key and initialization
// vector.
TEST_F(ConfigurationTest, EncipheredFileIsWhatTheCipherMakesOfTheTextAtEveryBlockRemainder)
{
    EncryptingConfigurationSerializer serializer(*secrets);
    auto cipher = serializer.cipher();
    // Each step makes the text one byte longer, so 40 consecutive lengths meet all 16 remainders
    // of the AES block size at least twice. That includes the exact multiple, where padding adds a
    // whole block.
    for (size_t length = 0; length < 40; ++length) {
        const auto tree = treeOf(R"({"default":{"k":{"user_value":")" + std::string(length, 'v') + "\"}}}");
        const std::string path = dir / "blocks.conf";
        serializer.save(*tree, path);
        EXPECT_EQ(readFile(path), cipher->encryptString(AbstractConfigurationSerializer::render(*tree),
                                                       Poco::Crypto::Cipher::ENC_NONE))
            << length;
    }
}

TEST_F(ConfigurationTest, PlainFileIsJsonIndentedTwoSpaces)
{
    const std::string path = dir / "plain.json";
    PlainTextConfigurationSerializer().save(*treeOf(R"({"default":{"proxy":{"port":{"user_value":"1"}}}})"), path);
    // The exact bytes matter: each level is indented two spaces more, a closing brace goes back
    // one level, and no newline follows the last one. The port keeps its quotes because it is a
    // text.
    EXPECT_EQ(readFile(path), "{\n  \"default\": {\n    \"proxy\": {\n      \"port\": {\n"
                              "        \"user_value\": \"1\"\n      }\n    }\n  }\n}");
    Poco::AutoPtr<ConfigurationTree> loaded(new ConfigurationTree);
    PlainTextConfigurationSerializer().load(*loaded, path);
    EXPECT_EQ(loaded->getString("default.proxy.port.user_value"), "1");

    // The enciphering serializer does not take plain text for its own.
    EXPECT_THROW(EncryptingConfigurationSerializer(*secrets).load(*loaded, path), Poco::Exception);
}

TEST_F(ConfigurationTest, DocumentsThatAreNoObjectFailToLoadAndLeaveTheTree)
{
    auto tree = treeOf(Sample);
    const std::string before = AbstractConfigurationSerializer::render(*tree);
    // Covers valid JSON of another kind, such as the array, as well as an empty file and an object
    // that is cut off.
    for (const char* text : {"[1,2]", "\"text\"", "42", "", "{"}) {
        const std::string path = dir / "doc.json";
        writeFile(path, text);
        EXPECT_THROW(PlainTextConfigurationSerializer().load(*tree, path), Poco::Exception) << text;
        // The tree was filled beforehand, so a load that cleared it before accepting the document
        // would show here.
        EXPECT_EQ(AbstractConfigurationSerializer::render(*tree), before) << text;
    }
    EXPECT_THROW(PlainTextConfigurationSerializer().load(*tree, dir / "missing.json"), Poco::Exception);
}

TEST_F(ConfigurationTest, UnwritableTargetGivesTheSerializersIoError)
{
    // A regular file used as a directory makes opening the target fail whatever the permissions
    // are, even for a privileged user.
    writeFile(dir / "file", "");
    const std::string path = dir / "file/hx_service.conf";
    for (AbstractConfigurationSerializer* serializer :
         {static_cast<AbstractConfigurationSerializer*>(&manager->serializer(true)), &manager->serializer(false)}) {
        try {
            serializer->save(*treeOf(Sample), path);
            // Reached only if save() returns normally. ADD_FAILURE does not end the test, so the
            // other serializer is still tried.
            ADD_FAILURE() << "saved below a regular file";
        } catch (const Poco::IOException& e) {
            EXPECT_EQ(e.message(), "Unable to write config to the file, check paths and permissions");
        }
    }
    // The manager reports the same failure as a result code instead of letting the exception out.
    EXPECT_EQ(manager->save(path, true), Tivor::ERR_SAVE_FAILED);
    EXPECT_EQ(manager->save(dir / "etc/ok.conf", true), Tivor::ERR_SUCCESS);
}

TEST_F(ConfigurationTest, CipherIsBuiltOnFirstUseFromTheSecretsFile)
{
    Tivor::SecretStore missing(dir / "etc/none.json");
    EncryptingConfigurationSerializer serializer(missing);  // constructing needs no secrets
    Poco::AutoPtr<ConfigurationTree> tree(new ConfigurationTree);
    // This test has not written x.conf, so getting SecretError rather than a file error shows that
    // the cipher is asked for before the file is opened.
    EXPECT_THROW(serializer.load(*tree, dir / "x.conf"), Tivor::SecretError);
    EXPECT_THROW(serializer.save(*tree, dir / "x.conf"), Tivor::SecretError);
    // A save that fails for lack of secrets must not leave an empty or partial target behind.
    EXPECT_FALSE(fileExists(dir / "x.conf"));

    // The shared cipher is the one the files are written with.
    EncryptingConfigurationSerializer real(*secrets);
    auto cipher = real.cipher();
    EXPECT_EQ(cipher->name(), "aes-256-cbc");
    real.save(*treeOf(Sample), dir / "y.conf");
    EXPECT_EQ(cipher->decryptString(readFile(dir / "y.conf"), Poco::Crypto::Cipher::ENC_NONE),
              AbstractConfigurationSerializer::render(*treeOf(Sample)));
}

TEST(ConfigurationTypeValidator, AcceptsOnlyTextsOfTheType)
{
    struct Case {
        CONFIG_VALUE_TYPE type;
        const char* text;
        bool valid;
    };
    // The limits are the point here: 18446744073709551615 is the largest 64-bit value and one more
    // is refused. An empty text fails as a number but passes as a boolean or as a list without
    // items. One bad item, as in "1;x", refuses the whole list, and a type outside the known ones
    // is refused whatever the text.
    const Case cases[] = {
        {TYPE_UINT64, "42", true},
        {TYPE_UINT64, "-1", false},
        {TYPE_UINT64, "12abc", false},
        {TYPE_UINT64, "", false},
        {TYPE_UINT64, "18446744073709551615", true},
        {TYPE_UINT64, "18446744073709551616", false},
        {TYPE_UINT64, " 7 ", true},
        {TYPE_BOOL, "yes", true},
        {TYPE_BOOL, "", true},
        {TYPE_STRING, "anything", true},
        {TYPE_DOUBLE, "1.5e3", true},
        {TYPE_DOUBLE, "abc", false},
        {TYPE_STRING_LIST, "a\nb", true},
        {TYPE_UINT64_LIST, "[1, 2,3]", true},
        {TYPE_UINT64_LIST, "1;2", true},
        {TYPE_UINT64_LIST, "1;x", false},
        {TYPE_UINT64_LIST, "[1,99999999999999999999]", false},
        {TYPE_UINT64_LIST, "", true},
        {TYPE_UINT64_LIST, "{}", true},
        {static_cast<CONFIG_VALUE_TYPE>(9), "1", false},
    };
    const ConfigurationTypeValidator validator;
    // The text is wrapped in std::string so that the Var holds a string, not a character pointer.
    for (const auto& c : cases)
        EXPECT_EQ(validator.validate(c.type, Poco::Dynamic::Var(std::string(c.text))), c.valid)
            << c.type << " \"" << c.text << "\"";
}

} // namespace
