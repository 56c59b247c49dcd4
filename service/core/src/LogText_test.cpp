#include "Tivor/Base/LogText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(LogText, ControlCharactersAreEscapedAndEverythingElseStays)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"proxy.host", "proxy.host"},
        {"a\nERROR [      main] X", "a\\nERROR [      main] X"},
        {"cr\r lf\n tab\t", "cr\\r lf\\n tab\\t"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {" ~", " ~"},
        // A backslash is doubled, so a name cannot spell an escape the log would show as one.
        {"C:\\dir\\n", "C:\\\\dir\\\\n"},
        {"a\\nERROR", "a\\\\nERROR"},
        // UTF-8 outside the C1 controls stays; stray bytes stay.
        {"caf\xc3\xa9 \xe2\x80\xa6", "caf\xc3\xa9 \xe2\x80\xa6"},
        {"\x80\xff", "\x80\xff"},
        {"\xc2\xa0\xc2\x7f", "\xc2\xa0\xc2\\x7f"},
        {"end\xc2", "end\xc2"},
        // U+0080..U+009F, CSI (U+009B) among them.
        {"\xc2\x9b" "31m", "\\u009b31m"},
        {"\xc2\x80\xc2\x85\xc2\x9f", "\\u0080\\u0085\\u009f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tivor::logSafe(c.in), c.out) << c.out;
    }
}

TEST(LogText, EveryByteBelowSpaceAndDeleteLeaveNoControlCharacter)
{
    for (int byte = 0; byte < 256; ++byte) {
        const std::string safe = Tivor::logSafe(std::string(1, static_cast<char>(byte)));
        for (const char c : safe) {
            const auto u = static_cast<unsigned char>(c);
            EXPECT_TRUE(u >= 0x20 && u != 0x7f) << "byte " << byte;
        }
        EXPECT_EQ(safe.size(), (byte < 0x20 || byte == 0x7f) ? (byte == '\n' || byte == '\r' || byte == '\t' ? 2u : 4u)
                               : byte == '\\'                  ? 2u
                                                               : 1u)
            << "byte " << byte;
    }
}

} // namespace

TEST(LogText, PasswordsOfUrlsAreMasked)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"http://user:secret@a.example/x?u=b@c", "http://user:***@a.example/x?u=b@c"},
        {"https://u:p:q@h:8080", "https://u:***@h:8080"},
        {"http://a:b@c@h/p", "http://a:***@h/p"},
        {"http://name@h/", "http://name@h/"},
        {"http://h/p?mail=a:b@c", "http://h/p?mail=a:b@c"},
        {"no scheme", "no scheme"},
        {"http://u:p@h/\nx", "http://u:***@h/\\nx"},
    };
    for (const auto& [uri, logged] : cases)
        EXPECT_EQ(Tivor::logSafeUri(uri), logged) << uri;
}
