// Blowfish decryption of the cloud's answers with the module's own key. The cloud peer
// holds the same key, so it comes from the secrets file, never from the code.
#include "zetcrypt.h"

#include "EngineSecrets.h"
#include "HexDigit.h"

#include <openssl/blowfish.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr const char* kKeyName = "engine.crypt.blowfish.key";
// Blowfish takes 4 to 56 key bytes.
constexpr std::size_t kMinKeyDigits = 8;
constexpr std::size_t kMaxKeyDigits = 112;


bool keyFromHex(const std::string& text, std::string& key)
{
    if (text.size() < kMinKeyDigits || text.size() > kMaxKeyDigits || text.size() % 2 != 0)
        return false;
    key.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = engine::hexDigitValue(text[i]);
        const int low = engine::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        key.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

struct ModuleKey {
    bool usable = false;
    BF_KEY schedule {};
};

// Read once, on first use: the engine runs for days and the key never changes under it.
const ModuleKey& moduleKey()
{
    static ModuleKey key;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string text;
        std::string bytes;
        if (zetcrypt::readSecret(zetcrypt::secretsPath(), kKeyName, text) == zetcrypt::SecretStatus::Found
            && keyFromHex(text, bytes)) {
            BF_set_key(&key.schedule, static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()));
            key.usable = true;
        }
        std::memset(text.data(), 0, text.size());
        std::memset(bytes.data(), 0, bytes.size());
    });
    return key;
}

} // namespace

extern "C" int32_t BlowfishDecrypt(void* buffer, uint32_t length, uint32_t size)
{
    if (size < length || (buffer == nullptr && length != 0))
        return -1;
    const ModuleKey& key = moduleKey();
    if (!key.usable)
        return -1;
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (uint32_t offset = 0; offset + BF_BLOCK <= length; offset += BF_BLOCK)
        BF_ecb_encrypt(bytes + offset, bytes + offset, &key.schedule, BF_DECRYPT);
    return 0;
}
