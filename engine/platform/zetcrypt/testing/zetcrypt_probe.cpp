// zetcrypt_probe <hex>: deciphers the bytes with BlowfishDecrypt under this process's
// APP_DATAPATH and prints the answer and the bytes in hex, so each test key gets a process
// of its own (the module reads its key once).
#include "zetcrypt.h"

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2 || std::strlen(argv[1]) % 2 != 0)
        return 2;
    std::vector<unsigned char> bytes;
    for (const char* p = argv[1]; *p != '\0'; p += 2) {
        unsigned value = 0;
        if (std::sscanf(p, "%2x", &value) != 1)
            return 2;
        bytes.push_back(static_cast<unsigned char>(value));
    }
    const auto length = static_cast<uint32_t>(bytes.size());
    const int32_t result = BlowfishDecrypt(bytes.data(), length, length);
    std::printf("%d ", result);
    for (unsigned char b : bytes)
        std::printf("%02x", b);
    std::printf("\n");
    return 0;
}
