// The machine identifier over fake /sys and /proc trees.
#include "LoadedQivapi.h"

#include <cctype>

#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::QivapiTest {
namespace {

class MuidTest : public LoadedQivapiTest {
protected:
    void addInterface(const std::string& name, int type, bool physical, int index, const std::string& address)
    {
        const std::string folder = dir + "/sys/class/net/" + name;
        ::mkdir((dir + "/sys").c_str(), 0700);
        ::mkdir((dir + "/sys/class").c_str(), 0700);
        ::mkdir((dir + "/sys/class/net").c_str(), 0700);
        ::mkdir(folder.c_str(), 0700);
        writeFile(folder + "/type", std::to_string(type) + "\n");
        writeFile(folder + "/ifindex", std::to_string(index) + "\n");
        writeFile(folder + "/address", address + "\n");
        if (physical)
            ::mkdir((folder + "/device").c_str(), 0700);
    }
    void defaultRoute(const std::string& name)
    {
        ::mkdir((dir + "/proc").c_str(), 0700);
        ::mkdir((dir + "/proc/net").c_str(), 0700);
        writeFile(dir + "/proc/net/route",
                  "Iface\tDestination\tGateway\tFlags\n" + name + "\t00000000\t0101A8C0\t0003\n");
    }
    std::string compute()
    {
        char id[37] = {};
        fn<void (*)(const char*, const char*, char*)>("MUID_CalculateIn")((dir + "/sys").c_str(),
                                                                           (dir + "/proc").c_str(), id);
        return id;
    }
    std::string identifierOf(const char* serial)
    {
        char id[37] = {};
        fn<void (*)(const char*, char*)>("MUID_IdentifierFromSerial")(serial, id);
        return id;
    }
    std::string idFor(const std::string& address)
    {
        char text[13] = {};
        for (std::size_t i = 0, j = 0; i < address.size(); ++i)
            if (address[i] != ':')
                text[j++] = address[i];
        char serial[18] = {};
        fn<void (*)(char*, const char*)>("calculateSerial")(serial, text);
        return identifierOf(serial);
    }
};

const char kNone[] = "66666666-6666-6666-6666-666666666666";

// Lower-case hexadecimal pairs in groups 4-2-2-2-6 (as bytes), the last pair "00".
bool hasIdentifierForm(const std::string& id)
{
    if (id.size() != 36 || id.substr(34) != "00")
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'a' && id[i] <= 'f')))
            return false;
    }
    return true;
}

// "XXXX-XXXXXX-XXNNN" with capital letters and digits, NNN decimal.
bool hasSerialForm(const std::string& serial)
{
    if (serial.size() != 17 || serial[4] != '-' || serial[11] != '-')
        return false;
    for (std::size_t i = 0; i < serial.size(); ++i) {
        const char c = serial[i];
        if (i == 4 || i == 11)
            continue;
        if (i >= 14 ? !std::isdigit(static_cast<unsigned char>(c))
                    : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

TEST_F(MuidTest, NoInterfaceGivesTheFixedIdentifier)
{
    load();
    EXPECT_EQ(compute(), kNone);
}

TEST_F(MuidTest, LoopbackAndVirtualInterfacesDoNotCount)
{
    addInterface("lo", 772, false, 1, "00:00:00:00:00:00");
    addInterface("veth0", 1, false, 2, "02:42:ac:11:00:02");
    load();
    EXPECT_EQ(compute(), kNone);
}

TEST_F(MuidTest, DefaultRouteWinsOverLowestIndex)
{
    addInterface("eth0", 1, true, 2, "00:11:22:33:44:55");
    addInterface("eth1", 1, true, 3, "66:77:88:99:aa:bb");
    load();
    const std::string lowest = compute();
    EXPECT_EQ(lowest, idFor("00:11:22:33:44:55"));
    defaultRoute("eth1");
    const std::string routed = compute();
    EXPECT_EQ(routed, idFor("66:77:88:99:aa:bb"));
    EXPECT_NE(routed, lowest);
    EXPECT_TRUE(hasIdentifierForm(routed)) << routed;
}

TEST_F(MuidTest, SerialForm)
{
    load();
    auto serialOf = [&](const char* text) {
        char serial[18] = {};
        fn<void (*)(char*, const char*)>("calculateSerial")(serial, text);
        return std::string(serial);
    };
    // 0 in base 36, then the byte sum 0.
    EXPECT_EQ(serialOf("000000000000"), "0000-000000-00000");
    const std::string all = serialOf("ffffffffffff");
    EXPECT_TRUE(hasSerialForm(all)) << all;
    EXPECT_EQ(all.substr(14), "530");  // 6 * 255 = 1530
    // 0x24 is 36: "10" in base 36, in the last two places; byte sum 36.
    EXPECT_EQ(serialOf("000000000024"), "0000-000000-10036");
}

TEST_F(MuidTest, IdentifierSpellsTheSerialInHexadecimal)
{
    load();
    EXPECT_EQ(identifierOf("ABCD-EFGHIJ-KL123"), "41424344-4546-4748-494a-4b4c31323300");
}

} // namespace
} // namespace Tivor::QivapiTest
