/*
 * Checks the choice of language through an environment held in a map, so the variables of the
 * process running the tests have no effect. The locale file is either absent or written to a
 * temporary directory.
 */
#include "Tivor/Platform/SystemLocale.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Tivor::Platform;

std::string languageWith(const std::map<std::string, std::string>& env, const std::string& localeFile)
{
    return preferredLanguage(
        [&env](const char* name) -> const char* {
            const auto found = env.find(name);
            // The pointer refers into env, which outlives the call; null stands for an unset
            // variable, as with getenv.
            return found == env.end() ? nullptr : found->second.c_str();
        },
        localeFile);
}

TEST(SystemLocale, EnvironmentOrder)
{
    hx::test::TempDir dir;
    const std::string none = dir / "missing";
    struct Case {
        std::map<std::string, std::string> env;
        const char* expected;
    };
    // Each row adds a stronger variable or an empty one. An empty LANGUAGE or LC_ALL must fall
    // through to LANG, while C and POSIX count as no language.
    const Case cases[] = {
        {{{"LANG", "pt_BR.UTF-8"}}, "pt-BR"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, "fr-FR"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "it_IT@euro"}}, "it-IT"},
        {{{"LANG", "de_DE"}, {"LANGUAGE", "sv:en_GB:en"}}, "sv"},
        {{{"LANG", "de_DE"}, {"LANGUAGE", ""}}, "de-DE"},
        {{{"LANG", "de_DE"}, {"LC_ALL", ""}}, "de-DE"},
        {{{"LANG", "C.UTF-8"}}, ""},
        {{{"LANG", "POSIX"}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(languageWith(c.env, none), c.expected);
}

TEST(SystemLocale, DefaultLocaleFileWhenEnvironmentIsEmpty)
{
    hx::test::TempDir dir;
    // The LANGUAGE line does not match the prefix "LANG=", and the quotes must be stripped before
    // normalising.
    hx::test::writeFile(dir / "locale", "# written by the installer\nLANG=\"es_ES.UTF-8\"\nLANGUAGE=es_ES:es\n");
    EXPECT_EQ(languageWith({}, dir / "locale"), "es-ES");
    EXPECT_EQ(languageWith({{"LANG", "ja_JP.UTF-8"}}, dir / "locale"), "ja-JP");
}

TEST(SystemLocale, Normalise)
{
    EXPECT_EQ(normaliseLocaleName("pt_BR.UTF-8"), "pt-BR");
    EXPECT_EQ(normaliseLocaleName("sr_RS@latin"), "sr-RS");
    EXPECT_EQ(normaliseLocaleName("en"), "en");
    EXPECT_EQ(normaliseLocaleName("C"), "");
}

} // namespace
