/*
 * Runs redirectAddress over a table of templates, URLs and languages and compares the whole
 * result. The cases cover filling, cutting, encoding and the dropped scheme, with fixed ids and a
 * fixed category so that each row holds just what varies.
 */
#include "RedirectAddress.h"

#include <gtest/gtest.h>

using Tivor::RedirectSettings;

namespace {

struct RedirectCase {
    const char* name;
    std::string templateText;
    uint64_t limit;
    std::string url;
    std::string language;
    std::string expected;
};

TEST(RedirectAddress, FillsCutsEncodesAndDropsTheScheme)
{
    // The prefix has 17 characters, so 383 more make 400, well above the limit of 325.
    const std::string longUrl = "http://long.test/" + std::string(383, 'a');
    ASSERT_EQ(longUrl.size(), 400u);
    const std::string cut = longUrl.substr(0, 325);
    // In the row that is shorter than the scheme, the filled template is eng, 3 characters, so
    // nothing is left. In the doubled row the cut applies to each copy: 325 + 325 - 7 leaves 643
    // characters.
    const RedirectCase cases[] = {
        {"ordinary", "http://block.local/b?cat={Category}&lang={Lang}&u={URLBlocked}", 325, "http://bad.test/x", "eng",
         "block.local/b?cat=12&lang=eng&u=http://bad.test/x"},
        {"empty template", "", 325, "http://bad.test/x", "eng", ""},
        {"shorter than the scheme", "{Lang}", 325, "x", "eng", ""},
        {"twice and cut", "{URLBlocked}{URLBlocked}", 325, longUrl, "eng", (cut + cut).substr(7)},
        {"space and line feed", "http://b/?u={URLBlocked}", 325, "http://bad.test/a b\nc", "eng",
         "b/?u=http://bad.test/a%20b%0Ac"},
        {"quotes, brackets and high bytes", "http://b/?u={URLBlocked}", 325, "http://x/\"<>\\^`{|}\x7f\xc3\xa9", "eng",
         "b/?u=http://x/%22%3C%3E%5C%5E%60%7B%7C%7D%7F%C3%A9"},
        {"ordinary characters stay", "http://b/?u={URLBlocked}", 325, "https://x.test/a?b=c&d=%41#e~f:g@h[i]j!k$l'm(n)o*p+q,r;s",
         "eng", "b/?u=https://x.test/a?b=c&d=%41#e~f:g@h[i]j!k$l'm(n)o*p+q,r;s"},
        {"language encoded", "http://b/?l={Lang}", 325, "", "e n\rg", "b/?l=e%20n%0Dg"},
        {"ids", "http://b/{ProdID}/{CustomID}/{BrandID}", 325, "", "eng", "b/1/2/3"},
        {"inserted placeholder stays", "http://b/{Lang}", 325, "", "{Category}", "b/%7BCategory%7D"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, as all rows share one assertion.
        SCOPED_TRACE(c.name);
        RedirectSettings settings;
        settings.templateText = c.templateText;
        settings.maxUrlSize = c.limit;
        settings.productId = "1";
        settings.customId = "2";
        settings.brandId = "3";
        settings.language = c.language;
        EXPECT_EQ(Tivor::redirectAddress(settings, 12, c.url), c.expected);
    }
}

} // namespace
