// Signature updates are downloaded: the package's member table read as the update opens its
// members, and the signature trailer checked as the update checks a file before it trusts it.
#include "FuzzInput.h"
#include "ResultCodes.h"
#include "zetcoord.h"
#include "zetcrypt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The public half of a key made for the committed seeds; the private half was thrown away.
// A seed signed with it reaches the signature check itself, not only the trailer's reading.
constexpr char kTrustedKey[] =
    "-----BEGIN PUBLIC KEY-----\\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEnk33j/5Hw3Zz2a4z8oMrQNkNlGTF\\n"
    "0He+FybCzWVhI0piPjYoD08byJVF7MN2j7nMdu1aIOcvjHXLhAm2LbmDtw==\\n"
    "-----END PUBLIC KEY-----\\n";

// Members an engine package carries: the plug-in manager's, a ciphered one, and one usually
// withheld.
constexpr std::uint32_t kMembers[] = {1018, 7, 9, 1019};

std::string* g_folder = nullptr;
std::string* g_package = nullptr;

void readMembers()
{
    for (const std::uint32_t identifier : kMembers) {
        COORD_DISK_STREAM* stream = nullptr;
        if (COORD_BASDISK_Open(g_package->c_str(), "rb", &stream) != ZET_OK)
            std::abort();
        COORD_MEMFILE* member = nullptr;
        if (COORD_PLATSIG_Open(stream, identifier, &member) == ZET_OK && member != nullptr) {
            std::uint64_t length = 0;
            if (COORD_PLATSIG_Filelength(member, &length) == ZET_OK && length != 0 && length <= (1u << 24)) {
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
                (void)COORD_PLATSIG_Read(bytes.data(), 1, length, member, nullptr);
                (void)COORD_PLATSIG_Seek(member, 0, 0);
            }
            COORD_PLATSIG_Close(member);
        }
        COORD_BASDISK_Close(stream);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/hx_fuzz_update_file.XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        std::abort();
    g_folder = new std::string(pattern);
    g_package = new std::string(*g_folder + "/update.pkg");
    const std::string etc = *g_folder + "/etc";
    const std::string secrets = std::string("{\"engine.update.sign.public.key\": \"") + kTrustedKey + "\"}";
    if (::mkdir(etc.c_str(), 0700) != 0)
        std::abort();
    engine_fuzz::writeInput(etc + "/hx_secrets.json", secrets.data(), secrets.size());
    ::setenv("APP_DATAPATH", g_folder->c_str(), 1);
    std::atexit([] {
        ::unlink(g_package->c_str());
        ::unlink((*g_folder + "/etc/hx_secrets.json").c_str());
        ::rmdir((*g_folder + "/etc").c_str());
        ::rmdir(g_folder->c_str());
        delete g_package;
        delete g_folder;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    engine_fuzz::writeInput(*g_package, data, size);
    readMembers();
    std::uint32_t payload = 0;
    (void)VerifyUpdateSignature(data, static_cast<std::uint32_t>(size), &payload);
    return 0;
}
