// The update files' signature check against keys and files made at test time by openssl
// and the packager's "sign", the way a publisher makes them.
#include "zetcrypt.h"

#include "RunChild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using engine_test::runChild;

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Escapes the line breaks of a PEM text, which a JSON string cannot hold raw. Quotes and
// backslashes pass through unchanged, so the text must have none.
std::string jsonText(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Gives each test a data folder of its own with two P-256 key pairs, a payload, that payload
// signed with "key", and a secrets file that trusts "key". The "other" pair is never trusted: it
// makes signatures that are well formed but come from the wrong key.
class UpdateSignature : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "zetcrypt_sig_XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        fs::create_directories(root / "etc");
        for (const char* name : {"key", "other"}) {
            const fs::path key = root / (std::string(name) + ".pem");
            ASSERT_EQ(runChild({"/usr/bin/openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out",
                                key.string()}).status, 0);
            ASSERT_EQ(runChild({"/usr/bin/openssl", "ec", "-in", key.string(), "-pubout", "-out",
                                (root / (std::string(name) + ".pub")).string()}).status, 0);
        }
        static const char bytes[] = "HXSC payload bytes \x00\x01\x02 and more";
        // The payload holds a NUL byte, so its size is given explicitly; sizeof also counts the
        // closing NUL, hence the minus 1.
        payload = std::string(bytes, sizeof bytes - 1);
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before sign runs the packager on it.
        std::ofstream(root / "payload", std::ios::binary) << payload;
        signedFile = sign("key.pem");
        trust(slurp(root / "key.pub"));
        ::setenv("APP_DATAPATH", root.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("APP_DATAPATH");
        fs::remove_all(root);
    }
    // Every call overwrites the same "signed" file, but the bytes are returned as a string, so an
    // earlier result stays usable.
    std::string sign(const std::string& key)
    {
        const fs::path out = root / "signed";
        const auto result = runChild({HX_ENGINEPACK, "sign", "--key", (root / key).string(),
                                      (root / "payload").string(), out.string()});
        EXPECT_EQ(result.status, 0) << result.err;
        return slurp(out);
    }
    // Replaces the trusted key. The mode must be 0600, because the reader refuses a secrets file
    // with any group or other bit.
    void trust(const std::string& pem)
    {
        const fs::path file = root / "etc/hx_secrets.json";
        std::ofstream(file) << "{\"engine.update.sign.public.key\": \"" << jsonText(pem) << "\"}";
        ::chmod(file.c_str(), 0600);
    }
    int32_t verify(const std::string& bytes, uint32_t* payloadSize)
    {
        return VerifyUpdateSignature(bytes.data(), static_cast<uint32_t>(bytes.size()), payloadSize);
    }

    fs::path root;
    std::string payload;
    std::string signedFile;
};

// Overwrites only the length field, which starts 12 bytes from the end (4 of length, 8 of mark),
// low byte first: 65536 becomes 00 00 01 00.
std::string withLength(std::string file, uint32_t length)
{
    const size_t at = file.size() - 12;
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<char>(length >> (8 * i));
    return file;
}

TEST_F(UpdateSignature, ASignedFileGivesItsPayload)
{
    ASSERT_GT(signedFile.size(), payload.size() + 12);
    EXPECT_EQ(signedFile.compare(0, payload.size(), payload), 0);
    EXPECT_EQ(signedFile.substr(signedFile.size() - 8), "HXUPSIG1");
    uint32_t size = 0;
    EXPECT_EQ(verify(signedFile, &size), 0);
    EXPECT_EQ(size, payload.size());
}

TEST_F(UpdateSignature, EveryDamageIsRefused)
{
    std::string changed = signedFile;
    changed[3] ^= 1;
    std::string wrongMark = signedFile;
    wrongMark.back() = '2';
    // The rows stop at different checks. The mark alone is 8 bytes, less than the 12 of the fixed
    // trailer. The whole file is at most 31 + 72 + 12 = 115 bytes, so its size as a length passes
    // the limit of 256 and is refused only for exceeding the room before the trailer; 65536 fails
    // the limit itself.
    const struct {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"unsigned", payload},
        {"signed with another key", sign("other.pem")},
        {"a payload byte changed", changed},
        {"truncated", signedFile.substr(0, signedFile.size() - 1)},
        {"only the mark", "HXUPSIG1"},
        {"wrong mark", wrongMark},
        {"length beyond the file", withLength(signedFile, static_cast<uint32_t>(signedFile.size()))},
        {"a signature of 0 bytes", withLength(signedFile, 0)},
        {"a 64 KiB length", withLength(signedFile, 65536)},
    };
    for (const auto& row : rows) {
        // A start value that no check would produce, to show that a refusal leaves the caller's
        // size untouched.
        uint32_t size = 12345;
        EXPECT_NE(verify(row.bytes, &size), 0) << row.what;
        EXPECT_EQ(size, 12345u) << row.what;
    }
    uint32_t size = 0;
    EXPECT_NE(VerifyUpdateSignature(nullptr, 40, &size), 0);
    EXPECT_NE(VerifyUpdateSignature(signedFile.data(), static_cast<uint32_t>(signedFile.size()), nullptr), 0);
}

// The signed file stays the same throughout and only the secrets entry changes, so each answer
// depends on the trusted key alone.
TEST_F(UpdateSignature, OnlyAProvisionedP256KeyVerifies)
{
    const fs::path rsa = root / "rsa.pem";
    ASSERT_EQ(runChild({"/usr/bin/openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                        "-out", rsa.string()}).status, 0);
    ASSERT_EQ(runChild({"/usr/bin/openssl", "pkey", "-in", rsa.string(), "-pubout", "-out",
                        (root / "rsa.pub").string()}).status, 0);
    // P-384 is an EC key too, so it passes the key type check that stops RSA and is refused by its
    // curve name.
    const fs::path p384 = root / "p384.pem";
    ASSERT_EQ(runChild({"/usr/bin/openssl", "ecparam", "-name", "secp384r1", "-genkey", "-noout", "-out",
                        p384.string()}).status, 0);
    ASSERT_EQ(runChild({"/usr/bin/openssl", "ec", "-in", p384.string(), "-pubout", "-out",
                        (root / "p384.pub").string()}).status, 0);
    for (const char* key : {"rsa.pub", "p384.pub"}) {
        trust(slurp(root / key));
        uint32_t size = 0;
        EXPECT_NE(verify(signedFile, &size), 0) << key;
    }
    // The packaged default: an empty entry refuses everything.
    trust("");
    uint32_t size = 0;
    EXPECT_NE(verify(signedFile, &size), 0);
    fs::remove(root / "etc/hx_secrets.json");
    EXPECT_NE(verify(signedFile, &size), 0);
    // The key is read at each check: provisioning it takes effect at once.
    trust(slurp(root / "key.pub"));
    EXPECT_EQ(verify(signedFile, &size), 0);
}

} // namespace
