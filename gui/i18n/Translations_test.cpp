// Every language the language box offers answers every text the sources mark for translation.
// The texts come from the sources through the translation tool itself, so a new text is
// checked the day it is written; each language's compiled catalogue is asked for each of them
// the way the running console asks.
// Before any Qt header: Qt's "signals" keyword would rename its parameters.
#include <hx/test/TestSupport.h>

#include "iso/ISOConverter.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tivor::Gui {
namespace {

// One text marked for translation, under the three-part key that QTranslator looks up. The same
// source text in two contexts makes two entries, because each can have a translation of its own.
struct Message {
    QString context;
    QString source;
    QString disambiguation;
};

// Walks the .ts file once and returns its messages in document order. A file that cannot be opened
// gives an empty list, which the test rejects before it asks any catalogue.
std::vector<Message> messagesIn(const std::string& tsFile)
{
    QFile file(QString::fromStdString(tsFile));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    std::vector<Message> messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto name = xml.name();
        // These two elements hold other elements, and readElementText() below would raise an error
        // on their first child. They are stepped over, so the next readNext() reaches that child.
        if (name == QLatin1String("TS") || name == QLatin1String("context")) {
            continue;
        }
        if (name == QLatin1String("message")) {
            // Clears the last message's fields, so that a message without a comment does not
            // inherit the previous disambiguation.
            message = Message{context, {}, {}};
            continue;
        }
        const QString text = xml.readElementText();
        if (name == QLatin1String("name")) {
            context = text;
        } else if (name == QLatin1String("source")) {
            message.source = text;
        } else if (name == QLatin1String("comment")) {
            message.disambiguation = text;
        } else if (name == QLatin1String("translation")) {
            // The translation comes after the source and the comment in a message, so the key is
            // complete here. The translated text itself is dropped.
            messages.push_back(message);
        }
    }
    return messages;
}

TEST(Translations, EveryOfferedLanguageTranslatesEveryMarkedText)
{
    hx::test::TempDir dir;
    const std::string extracted = dir / "extracted.ts";
    const std::string sources = HX_GUI_TEST_SOURCE_DIR;
    // The output goes to a new folder, so the list holds just what the sources mark now, with no
    // obsolete entries from an earlier extraction.
    const hx::test::ChildResult lupdate = hx::test::runChild(
        {HX_LUPDATE, "-silent", sources + "/src", sources + "/qml", sources + "/js", "-ts", extracted}, {},
        std::chrono::seconds(120));
    ASSERT_EQ(lupdate.exitCode, 0) << lupdate.err;
    const std::vector<Message> messages = messagesIn(extracted);
    ASSERT_FALSE(messages.empty()) << lupdate.err;

    const QStringList offered = ISOConverter::getISO_639_2CodesList();
    ASSERT_FALSE(offered.isEmpty());
    for (const QString& code : offered) {
        const QString catalogue = QStringLiteral(HX_GUI_I18N_DIR "/i18n_") + ISOConverter::toISO_639_1(code) +
                                  QStringLiteral(".qm");
        QTranslator translator;
        // A catalogue that does not load ends the whole test, while missing texts fail one
        // language and let the next be checked.
        ASSERT_TRUE(translator.load(catalogue)) << catalogue.toStdString();
        QStringList missing;
        for (const Message& m : messages) {
            const QByteArray context = m.context.toUtf8();
            const QByteArray source = m.source.toUtf8();
            const QByteArray disambiguation = m.disambiguation.toUtf8();
            // An empty result means that the catalogue has no entry for the key.
            if (translator
                    .translate(context.constData(), source.constData(),
                               m.disambiguation.isEmpty() ? nullptr : disambiguation.constData())
                    .isEmpty()) {
                missing.append(m.context + QStringLiteral(": ") + m.source);
            }
        }
        EXPECT_TRUE(missing.isEmpty()) << code.toStdString() << " has no translation of "
                                       << missing.size() << " texts:\n"
                                       << missing.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
} // namespace Tivor::Gui
