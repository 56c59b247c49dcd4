/*
 * Tests the Base64 encoder, the Blowfish decryption and the secrets reader with known values and
 * refused input. Decryption that needs a key goes through SecretsFolder, which writes a secrets
 * file into a temporary folder and runs the probe program on it. A child process per case is
 * needed because the module loads its key once per process. The probe prints the answer and then
 * the bytes in hex, and the tests compare that line.
 */
#include "zetcrypt.h"

#include "EngineSecrets.h"
#include "HexBytes.h"
#include "RunChild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using engine_test::fromHex;
using engine_test::hexOf;

// Encodes in the two calls a caller makes: a null output to learn the size, then a buffer of just
// that size. The size includes the NUL, which is checked and dropped.
std::string base64(const std::string& input)
{
    uint32_t size = 0;
    EXPECT_EQ(EncodeBase64(input.data(), static_cast<uint32_t>(input.size()), nullptr, &size), 0);
    // Filled with a non-zero byte, so a NUL at the end can only come from the encoder.
    std::string out(size, '\xAA');
    EXPECT_EQ(EncodeBase64(input.data(), static_cast<uint32_t>(input.size()), out.data(), &size), 0);
    EXPECT_EQ(out.back(), '\0');
    out.pop_back();
    return out;
}

TEST(EncodeBase64, Rfc4648Vectors)
{
    const struct {
        const char* input;
        const char* text;
    } rows[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& row : rows)
        EXPECT_EQ(base64(row.input), row.text) << row.input;
    // Covers the last two characters of the alphabet and a zero byte, hence the explicit length.
    // The bits split into 62, 63, 60 and 0, which are "+", "/", "8" and "A".
    EXPECT_EQ(base64(std::string("\xFB\xFF\x00", 3)), "+/8A");
}

TEST(EncodeBase64, SizesAskedAndRefused)
{
    uint32_t size = 0;
    ASSERT_EQ(EncodeBase64("hello", 5, nullptr, &size), 0);
    // Five bytes make two groups of four characters, plus the NUL: (5 + 2) / 3 * 4 + 1 = 9.
    EXPECT_EQ(size, 9u);
    // Eight bytes would hold the text but not its NUL, so the call is refused, stores the size
    // needed and writes no text.
    char small[8] = {};
    size = sizeof(small);
    EXPECT_EQ(EncodeBase64("hello", 5, small, &size), 1);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(small[0], '\0');
    char exact[9];
    size = sizeof(exact);
    ASSERT_EQ(EncodeBase64("hello", 5, exact, &size), 0);
    EXPECT_STREQ(exact, "aGVsbG8=");
    EXPECT_EQ(EncodeBase64("hello", 5, exact, nullptr), 1);
    EXPECT_EQ(EncodeBase64(nullptr, 5, exact, &size), 1);
}

// A data folder of its own with etc/hx_secrets.json as the row gives it.
class SecretsFolder {
public:
    SecretsFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "zetcrypt_XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        fs::create_directories(root / "etc");
    }
    // Runs also when a failed ASSERT leaves the test early.
    ~SecretsFolder() { fs::remove_all(root); }

    fs::path file() const { return root / "etc/hx_secrets.json"; }

    // The mode is set explicitly, so the rows that test permissions do not depend on the umask.
    void write(const std::string& text, mode_t mode = 0600) const
    {
        std::ofstream(file()) << text;
        ::chmod(file().c_str(), mode);
    }

    // Runs the probe under this folder; its output holds the answer and the bytes.
    engine_test::ChildResult decrypt(const std::string& bytes) const
    {
        ::setenv("APP_DATAPATH", root.c_str(), 1);
        // The variable must be set before the child starts, since the probe takes its data folder
        // from the environment.
        auto result = engine_test::runChild({HX_ZETCRYPT_PROBE, hexOf(bytes)});
        ::unsetenv("APP_DATAPATH");
        return result;
    }

    fs::path root;
};

// The second entry shows that the key is found by name. The key text goes in unescaped, so it must
// hold nothing that JSON would need escaped.
std::string keyFile(const std::string& key)
{
    return "{\"other\": \"x\", \"engine.crypt.blowfish.key\": \"" + key + "\"}";
}

TEST(BlowfishDecrypt, PublishedVectors)
{
    // Eric Young's Blowfish ECB test vectors: key, plaintext, ciphertext.
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } rows[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"0123456789ABCDEF", "1111111111111111", "61f9c3802281b096"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    };
    // A fresh folder and process for each key. One key is written in capitals, so both cases of
    // hex digit are read.
    for (const auto& row : rows) {
        SecretsFolder folder;
        folder.write(keyFile(row.key));
        const auto result = folder.decrypt(fromHex(row.cipher));
        EXPECT_EQ(result.out, std::string("0 ") + row.plain + "\n") << row.key;
    }
}

TEST(BlowfishDecrypt, OpensslOutputWithATailLeftAsItIs)
{
    SecretsFolder folder;
    const std::string key = "00112233445566778899aabbccddeeff";
    folder.write(keyFile(key));
    const std::string plain = "sixteen bytes ok";
    std::ofstream(folder.root / "plain.bin", std::ios::binary) << plain;
    // -nopad keeps the 16 plain bytes at two whole blocks. OpenSSL 3 has Blowfish in its legacy
    // provider, and naming a provider stops the default one from loading by itself, so both are
    // named.
    const auto enc = engine_test::runChild({"/usr/bin/openssl", "enc", "-bf-ecb", "-nopad", "-K", key, "-provider",
                                            "legacy", "-provider", "default", "-in", (folder.root / "plain.bin").string(),
                                            "-out", (folder.root / "cipher.bin").string()});
    ASSERT_EQ(enc.status, 0) << enc.err;
    std::ifstream in(folder.root / "cipher.bin", std::ios::binary);
    std::string cipher((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(cipher.size(), 16u);
    // With 4 more bytes the length is 20: the blocks at 0 and 8 are deciphered, and the loop ends
    // at 16 because 16 + 8 exceeds 20.
    const std::string tail = "\x01\x02\x03\xFF";
    const auto result = folder.decrypt(cipher + tail);
    EXPECT_EQ(result.out, "0 " + hexOf(plain + tail) + "\n");
}

TEST(BlowfishDecrypt, RefusesWithoutAUsableKeyAndNeverShowsIt)
{
    const std::string key = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
    // The rows fail at successive stages: opening and checking the file, parsing it, finding the
    // entry, and turning its digits into key bytes. "a1b2c3" has 6 digits where at least 8 are
    // needed.
    const struct {
        const char* what;
        std::string text;
        mode_t mode;
        bool write;
    } rows[] = {
        {"missing file", "", 0600, false},
        {"mode 0644", keyFile(key), 0644, true},
        {"not an object", "[\"" + key + "\"]", 0600, true},
        {"not JSON", "{" + key, 0600, true},
        {"missing entry", "{\"other\": \"" + key + "\"}", 0600, true},
        {"odd digits", keyFile(key.substr(0, 31)), 0600, true},
        {"too short", keyFile("a1b2c3"), 0600, true},
        {"not hexadecimal", keyFile("zz" + key.substr(2)), 0600, true},
    };
    for (const auto& row : rows) {
        SecretsFolder folder;
        if (row.write)
            folder.write(row.text, row.mode);
        const auto result = folder.decrypt("12345678abcdefgh");
        // The bytes must come back unchanged with the -1, since decryption works in place.
        EXPECT_EQ(result.out, "-1 " + hexOf("12345678abcdefgh") + "\n") << row.what;
        // Looks for the first 8 digits only, so a partly printed key is caught as well.
        EXPECT_EQ(result.out.find(key.substr(0, 8)), std::string::npos) << row.what;
        EXPECT_EQ(result.err.find(key.substr(0, 8)), std::string::npos) << row.what;
    }
}

// Can run in this process: the sizes are compared before the key is loaded, so no secrets file is
// needed.
TEST(BlowfishDecrypt, SizeBelowLengthIsRefused)
{
    unsigned char buffer[16] = {};
    EXPECT_EQ(BlowfishDecrypt(buffer, 16, 8), -1);
}

TEST(EngineSecrets, ReaderTable)
{
    // Mode 0610 has a single group bit, execute, and is refused like 0644: any group or other bit
    // is enough.
    const struct {
        const char* what;
        std::string text;
        mode_t mode;
        bool write;
        zetcrypt::SecretStatus status;
    } rows[] = {
        {"found", "{\"a\": \"1\", \"k\": \"v\"}", 0600, true, zetcrypt::SecretStatus::Found},
        {"missing file", "", 0600, false, zetcrypt::SecretStatus::FileUnusable},
        {"mode 0644", "{\"k\": \"v\"}", 0644, true, zetcrypt::SecretStatus::FileUnusable},
        {"mode 0610", "{\"k\": \"v\"}", 0610, true, zetcrypt::SecretStatus::FileUnusable},
        {"not an object", "[1]", 0600, true, zetcrypt::SecretStatus::NotAnObject},
        {"a value not a text", "{\"k\": 1}", 0600, true, zetcrypt::SecretStatus::NotAnObject},
        {"missing entry", "{\"a\": \"1\"}", 0600, true, zetcrypt::SecretStatus::Missing},
    };
    for (const auto& row : rows) {
        SecretsFolder folder;
        if (row.write)
            folder.write(row.text, row.mode);
        std::string value;
        EXPECT_EQ(zetcrypt::readSecret(folder.file().string(), "k", value), row.status) << row.what;
        // The value stays empty for every status but Found.
        EXPECT_EQ(value, row.status == zetcrypt::SecretStatus::Found ? "v" : "") << row.what;
    }
    SecretsFolder folder;
    // The link's target has valid content and mode 0600, so the refusal can only come from the
    // path being a link.
    fs::create_symlink(folder.root / "elsewhere.json", folder.file());
    std::ofstream(folder.root / "elsewhere.json") << "{\"k\": \"v\"}";
    ::chmod((folder.root / "elsewhere.json").c_str(), 0600);
    std::string value;
    EXPECT_EQ(zetcrypt::readSecret(folder.file().string(), "k", value), zetcrypt::SecretStatus::FileUnusable);
}

// A slash is added only when the folder lacks one, so both spellings give the same path; with the
// variable unset the path is relative to the working folder.
TEST(EngineSecrets, PathFollowsTheDataFolder)
{
    ::setenv("APP_DATAPATH", "/data/here", 1);
    EXPECT_EQ(zetcrypt::secretsPath(), "/data/here/etc/hx_secrets.json");
    ::setenv("APP_DATAPATH", "/data/here/", 1);
    EXPECT_EQ(zetcrypt::secretsPath(), "/data/here/etc/hx_secrets.json");
    ::unsetenv("APP_DATAPATH");
    EXPECT_EQ(zetcrypt::secretsPath(), "./etc/hx_secrets.json");
}

} // namespace
