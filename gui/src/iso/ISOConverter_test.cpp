/*
 * Pins down the code lookups, including the way unknown codes come back, the order of the language
 * list, and the date texts in English and Finnish.
 */
#include "ISOConverter.h"

#include <gtest/gtest.h>

namespace {

using Tivor::Gui::ISOConverter;

TEST(ISOConverterTest, LooksCodesUpExactlyAndGivesUnknownOnesBack)
{
    // "us" and "US" together show that the lookup is case-sensitive, and "cw" that an unknown code
    // is its own result.
    const std::vector<std::pair<QString, QString>> countries = {
        {"us", "United States of America"}, {"US", "US"}, {"hk", "Hong Kong"}, {"mo", "Macao"},
        {"an", "Netherlands Antilles"},     {"cw", "cw"}, {"ua", "Ukraine"},   {"", ""},
    };
    for (const auto& [code, name] : countries) {
        EXPECT_EQ(ISOConverter::getCountryName(code), name) << code.toStdString();
    }
    EXPECT_EQ(ISOConverter::toISO_639_1("por-BR"), "pt_br");
    EXPECT_EQ(ISOConverter::toISO_639_1("por"), "pt_pt");
    EXPECT_EQ(ISOConverter::toISO_639_1("spa"), "es");
    EXPECT_EQ(ISOConverter::toISO_639_1("pt"), "pt");
    EXPECT_EQ(ISOConverter::getCountryFlag("eng"), "US");
    EXPECT_EQ(ISOConverter::getLanguageName("jpn"), QString::fromUtf8("Japanese - 日本語"));
}

TEST(ISOConverterTest, ListsTheProductCodesInKeyOrder)
{
    // "por" sorts before "por-BR" because a prefix comes before the longer key.
    EXPECT_EQ(ISOConverter::getISO_639_2CodesList(), (QStringList{"dan", "eng", "fin", "fra", "ger", "hun", "ita",
                                                                  "jpn", "nld", "por", "por-BR", "rus", "spa", "swe"}));
}

TEST(ISOConverterTest, FormatsDatesForTheLocale)
{
    // March and a one-digit day also check the zero padding: 5 becomes "05" and 7 minutes become
    // "07".
    const QDateTime date(QDate(2020, 3, 5), QTime(14, 7));
    EXPECT_EQ(ISOConverter::getLocalizedDateString(QLocale("en"), date), "05-Mar-2020 14:07");
    EXPECT_EQ(ISOConverter::getLocalizedMonthString(QLocale("en"), date), "March");
    const QString finnish = ISOConverter::getLocalizedMonthString(QLocale("fi"), date);
    EXPECT_FALSE(finnish.contains('.'));
    // The expected name is taken from Qt and not written out, because locale data can differ
    // between Qt releases.
    EXPECT_EQ(finnish, QLocale("fi").standaloneMonthName(3, QLocale::ShortFormat).remove('.'));
}

} // namespace
