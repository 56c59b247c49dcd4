// Configuration files are read at every start and may have been damaged or edited: both
// serializers' load, over plain text and over text enciphered as the service writes it, and
// the type check that every written value passes.
#include "Tivor/Configuration/ConfigurationTree.h"
#include "Tivor/Configuration/ConfigurationTypeValidator.h"
#include "Tivor/Configuration/EncryptingConfigurationSerializer.h"
#include "Tivor/Configuration/PlainTextConfigurationSerializer.h"
#include "Tivor/Base/SecretStore.h"

#include <Poco/AutoPtr.h>
#include <Poco/Crypto/Cipher.h>
#include <Poco/Exception.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace Tivor::Configuration;

struct Folder {
  std::filesystem::path dir;
  std::unique_ptr<Tivor::SecretStore> secrets;
  std::unique_ptr<EncryptingConfigurationSerializer> enciphered;

  Folder() {
    char pattern[] = "/tmp/hx_fuzz_config.XXXXXX";
    dir = ::mkdtemp(pattern);
    const auto secretsPath = dir / "hx_secrets.json";
    // A cipher of the fuzzer's own: the format matters here, not the shipped values.
    std::ofstream(secretsPath) << R"({"config.cipher.name": "aes-256-cbc",)"
                               << R"( "config.cipher.passphrase": "fuzzing-passphrase-0123456789ab",)"
                               << R"( "config.cipher.salt": "fuzzing-salt-0123456789abcdefghi"})";
    ::chmod(secretsPath.c_str(), 0600);
    secrets = std::make_unique<Tivor::SecretStore>(secretsPath.string());
    enciphered = std::make_unique<EncryptingConfigurationSerializer>(*secrets);
  }
  ~Folder() { std::filesystem::remove_all(dir); }
};

Folder* folder = nullptr;

void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void load(AbstractConfigurationSerializer& serializer, const std::string& path) {
  Poco::AutoPtr<ConfigurationTree> tree(new ConfigurationTree);
  try {
    serializer.load(*tree, path);
    // What loads must render and load again: the service saves what it loaded.
    const std::string rendered = AbstractConfigurationSerializer::render(*tree);
    put(path, rendered);
    Poco::AutoPtr<ConfigurationTree> again(new ConfigurationTree);
    PlainTextConfigurationSerializer().load(*again, path);
  } catch (const Poco::Exception&) {
    // A damaged file is refused; the service then falls back to its copies.
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Kept for the process's life, as the service keeps its secrets.
  folder = new Folder;
  std::atexit([] { delete folder; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string path = (folder->dir / "hx_service.conf").string();

  put(path, text);
  PlainTextConfigurationSerializer plain;
  load(plain, path);

  // The enciphering serializer: the raw bytes as a damaged file, then the text enciphered.
  put(path, text);
  load(*folder->enciphered, path);
  put(path, folder->enciphered->cipher()->encryptString(text, Poco::Crypto::Cipher::ENC_NONE));
  load(*folder->enciphered, path);

  const ConfigurationTypeValidator validator;
  for (auto type : {TYPE_UINT64, TYPE_BOOL, TYPE_STRING, TYPE_DOUBLE, TYPE_STRING_LIST, TYPE_UINT64_LIST}) {
    (void)validator.validate(type, Poco::Dynamic::Var(text));
  }
  return 0;
}
