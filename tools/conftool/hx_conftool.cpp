// hx_conftool: shows and writes enciphered configuration files with the service's own
// serializers, so provisioning and tests need no second copy of the cipher.
//
//   hx_conftool [--secrets PATH] decrypt FILE
//   hx_conftool [--secrets PATH] decrypt --raw FILE
//   hx_conftool [--secrets PATH] encrypt JSON_FILE OUT_FILE
//
// Exit status 0 on success, 1 with one line on stderr on failure, 2 with the usage on
// bad arguments.

#include "Tivor/Configuration/ConfigurationTree.h"
#include "Tivor/Configuration/EncryptingConfigurationSerializer.h"
#include "Tivor/Configuration/PlainTextConfigurationSerializer.h"
#include "Tivor/Base/SecretStore.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Tivor::Configuration::EncryptingConfigurationSerializer;
using Tivor::Configuration::PlainTextConfigurationSerializer;

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

const char* const Usage =
    "usage: hx_conftool [--secrets PATH] decrypt FILE\n"
    "       hx_conftool [--secrets PATH] decrypt --raw FILE\n"
    "       hx_conftool [--secrets PATH] encrypt JSON_FILE OUT_FILE\n"
    "\n"
    "  decrypt   print the deciphered configuration FILE as JSON, indented 2 spaces\n"
    "  --raw     print the deciphered bytes of any file so enciphered (the verdict cache) unchanged\n"
    "  encrypt   write JSON_FILE to OUT_FILE enciphered as the service writes it\n"
    "  --secrets the secrets file (default: etc/hx_secrets.json in the data folder)\n";

// Bad arguments send the text to stderr and leave stdout empty; --help prints the same text to
// stdout and exits with 0 instead.
int usage()
{
    std::cerr << Usage;
    return ExitUsage;
}

int fail(const std::string& line)
{
    std::cerr << line << "\n";
    return ExitFailure;
}

// Builds the cipher now, so that an unusable secrets file is told apart from a file
// that does not decipher.
bool secretsUsable(const EncryptingConfigurationSerializer& serializer, const Tivor::SecretStore& secrets,
                   std::string& problem)
{
    try {
        // The result is dropped: the call matters only for what it throws.
        serializer.cipher();
        return true;
    } catch (const Tivor::SecretError& e) {
        std::string message = e.message();
        // A message with this start is taken to name the file already, so only its first letter
        // changes: "Cannot read secrets file /x: reason" becomes "cannot read secrets file /x:
        // reason". Any other message gets the path put in front.
        const std::string prefix = "Cannot read secrets file ";
        if (message.rfind(prefix, 0) == 0)
            problem = "cannot read secrets file " + message.substr(prefix.size());
        else
            problem = "cannot read secrets file " + secrets.path() + ": " + message;
    } catch (const Poco::Exception& e) {
        problem = "cannot read secrets file " + secrets.path() + ": " + e.displayText();
    }
    return false;
}

int decrypt(EncryptingConfigurationSerializer& serializer, const std::string& file)
{
    // AutoPtr takes over the new tree's first reference without adding one, so the tree is
    // released on each way out.
    Poco::AutoPtr<Tivor::Configuration::ConfigurationTree> tree(new Tivor::Configuration::ConfigurationTree);
    try {
        // Loading is finished before anything is printed, so a failure here leaves stdout empty. A
        // missing file and one that does not decipher get the same line.
        serializer.load(*tree, file);
    } catch (const Poco::Exception&) {
        return fail("cannot decipher " + file);
    }
    std::cout << Tivor::Configuration::AbstractConfigurationSerializer::render(*tree) << "\n";
    return std::cout.good() ? 0 : ExitFailure;
}

int decryptRaw(const EncryptingConfigurationSerializer& serializer, const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // This catches a file that could not be opened. An empty file opens well and goes on to the
    // cipher as an empty string.
    if (!in)
        return fail("cannot decipher " + file);
    std::string plain;
    try {
        // ENC_NONE takes the input as raw bytes, with no Base64 or hex layer around them.
        plain = serializer.cipher()->decryptString(bytes.str(), Poco::Crypto::Cipher::ENC_NONE);
    } catch (const Poco::Exception&) {
        return fail("cannot decipher " + file);
    }
    // Unlike decrypt(), this adds no newline: the output must match the deciphered bytes exactly.
    std::cout.write(plain.data(), static_cast<std::streamsize>(plain.size()));
    // Flushed before the check, because a write error on buffered output shows only once the
    // buffer is written out.
    std::cout.flush();
    return std::cout.good() ? 0 : ExitFailure;
}

int encrypt(EncryptingConfigurationSerializer& serializer, const std::string& jsonFile, const std::string& outFile)
{
    Poco::AutoPtr<Tivor::Configuration::ConfigurationTree> tree(new Tivor::Configuration::ConfigurationTree);
    try {
        PlainTextConfigurationSerializer().load(*tree, jsonFile);
    } catch (const Poco::FileException&) {
        // FileException derives from Exception, so its handler has to come first; otherwise an
        // unreadable file would be reported as bad JSON.
        return fail("cannot read " + jsonFile);
    } catch (const Poco::Exception&) {
        return fail(jsonFile + " is not a JSON object");
    }
    try {
        // Reached only once the JSON has loaded, so bad input leaves outFile untouched.
        serializer.save(*tree, outFile);
    } catch (const Poco::Exception&) {
        return fail("cannot write " + outFile);
    }
    return 0;
}

} // namespace

// Sorts all arguments into options and words before acting on them, so options may stand before,
// between or after the words. If --secrets is repeated, the last one wins.
int main(int argc, char** argv)
{
    std::string secretsPath;
    std::vector<std::string> words;
    bool raw = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << Usage;
            return 0;
        }
        if (argument == "--secrets") {
            if (i + 1 >= argc)
                return usage();
            // The next argument is taken as the path whatever it looks like, even if it starts
            // with "-".
            secretsPath = argv[++i];
        } else if (argument.rfind("--secrets=", 0) == 0) {
            // "--secrets=/a" gives "/a"; "--secrets=" gives an empty path, which selects the
            // default below.
            secretsPath = argument.substr(std::string("--secrets=").size());
        } else if (argument == "--raw") {
            raw = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not get here and counts as a word. A file whose name starts with "-"
            // can be given as "./-name".
            return usage();
        } else {
            words.push_back(argument);
        }
    }
    if (words.empty())
        return usage();
    const std::string& command = words[0];
    if (!((command == "decrypt" && words.size() == 2) || (command == "encrypt" && words.size() == 3)))
        return usage();
    // --raw may come before the command, so it can be judged only after the loop.
    if (raw && command != "decrypt")
        return usage();
    if (secretsPath.empty())
        secretsPath = Tivor::SecretStore::defaultPath();

    Tivor::SecretStore secrets(secretsPath);
    EncryptingConfigurationSerializer serializer(secrets);
    std::string problem;
    // Checked before any input or output file is touched, so a bad secrets file is reported first
    // even if FILE is missing too.
    if (!secretsUsable(serializer, secrets, problem))
        return fail(problem);
    if (command == "decrypt")
        return raw ? decryptRaw(serializer, words[1]) : decrypt(serializer, words[1]);
    return encrypt(serializer, words[1], words[2]);
}
