// The machine identifier computed from the hardware address of the machine's
// primary Ethernet interface: a physical interface of type 1 (Ethernet), the one
// that carries the default route, else the one with the lowest interface index.
#include "Internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

namespace {

std::string firstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool isPhysicalEthernet(const std::string& interfaceFolder, const std::string& name)
{
    struct stat st{};
    return name != "lo" && firstLine(interfaceFolder + "/type") == "1"
        && ::stat((interfaceFolder + "/device").c_str(), &st) == 0;
}

// The interface of the first default route in the routing table, or "".
std::string defaultRouteInterface(const std::string& procRoot)
{
    std::ifstream in(procRoot + "/net/route");
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        char name[64] = {};
        char destination[16] = {};
        if (std::sscanf(line.c_str(), "%63s %15s", name, destination) == 2 && std::strcmp(destination, "00000000") == 0)
            return name;
    }
    return "";
}

std::string primaryInterface(const std::string& sysRoot, const std::string& procRoot)
{
    const std::string netFolder = sysRoot + "/class/net";
    DIR* dir = ::opendir(netFolder.c_str());
    if (dir == nullptr)
        return "";
    const std::string routed = defaultRouteInterface(procRoot);
    std::string chosen;
    long lowest = -1;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !isPhysicalEthernet(netFolder + "/" + name, name))
            continue;
        if (name == routed) {
            chosen = name;
            break;
        }
        const long index = std::strtol(firstLine(netFolder + "/" + name + "/ifindex").c_str(), nullptr, 10);
        if (lowest < 0 || index < lowest) {
            lowest = index;
            chosen = name;
        }
    }
    ::closedir(dir);
    return chosen;
}

// "aa:bb:cc:dd:ee:ff" to the 12 lower-case digits; false for anything else.
bool hardwareAddressText(const std::string& address, char* text)
{
    unsigned char bytes[6];
    if (std::sscanf(address.c_str(), "%2hhx:%2hhx:%2hhx:%2hhx:%2hhx:%2hhx", &bytes[0], &bytes[1], &bytes[2], &bytes[3],
                    &bytes[4], &bytes[5])
        != 6)
        return false;
    std::snprintf(text, 13, "%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return true;
}

} // namespace

// The 48-bit address in base 36 as 12 characters (leading zeros), split 4-6-2,
// then the sum of its six bytes modulo 1000: "XXXX-XXXXXX-XXNNN".
void calculateSerial(char* serial, const char* hardwareAddress)
{
    std::uint64_t value = std::strtoull(hardwareAddress, nullptr, 16) & 0xFFFFFFFFFFFFull;
    unsigned sum = 0;
    for (int i = 0; i < 6; ++i)
        sum += static_cast<unsigned>((value >> (8 * i)) & 0xFF);
    char digits[13];
    for (int i = 11; i >= 0; --i) {
        const auto digit = static_cast<int>(value % 36);
        digits[i] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        value /= 36;
    }
    digits[12] = '\0';
    std::snprintf(serial, 18, "%.4s-%.6s-%.2s%03u", digits, digits + 4, digits + 10, sum % 1000);
}

void MUID_CalculateIn(const char* sysRoot, const char* procRoot, char* identifier)
{
    std::snprintf(identifier, kMachineIdLength + 1, "%s", kMachineIdNoInterface);
    const std::string name = primaryInterface(sysRoot, procRoot);
    if (name.empty())
        return;
    char text[13];
    if (!hardwareAddressText(firstLine(std::string(sysRoot) + "/class/net/" + name + "/address"), text))
        return;
    char serial[18];
    calculateSerial(serial, text);
    MUID_IdentifierFromSerial(serial, identifier);
}

// The serial's 15 characters other than its hyphens, each as two hexadecimal digits.
void MUID_IdentifierFromSerial(const char* serial, char* identifier)
{
    const auto* s = reinterpret_cast<const unsigned char*>(serial);
    std::snprintf(identifier, kMachineIdLength + 1, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x00",
                  s[0], s[1], s[2], s[3], s[5], s[6], s[7], s[8], s[9], s[10], s[12], s[13], s[14], s[15], s[16]);
}

void MUID_Calculate(const char*, char* identifier)
{
    MUID_CalculateIn("/sys", "/proc", identifier);
}
