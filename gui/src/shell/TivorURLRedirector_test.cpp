// The web-page link builder against hx_fake_service's configuration table, with the desktop's
// URL handler replaced by a spy.
#include <hx/test/TestSupport.h>

#include "TivorURLRedirector.h"

#include "backends/Configuration.h"

#include "FakeService.h"
#include "LogCapture.h"

#include <QDesktopServices>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;

// Takes the place of the browser. QDesktopServices calls the slot by its name, "open", with the
// address as the only argument, so the slot's name and signature must match the registration in
// the fixture.
class UrlSpy : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// The value goes between the quotes without escaping, so it must not contain quotes or
// backslashes.
std::string stringEntry(const std::string& key, const std::string& value)
{
    return "\"" + key + "\": {\"type\": \"string\", \"value\": \"" + value + "\"}";
}

class TivorURLRedirectorTest : public ::testing::Test {
protected:
    // The custom id is present but empty, which is why the expected addresses show "custom=" with
    // nothing after it.
    TivorURLRedirectorTest()
        : service("", stringEntry("product.id", "P") + "," + stringEntry("product.language", "eng") + "," +
                          stringEntry("product.custom.id", ""))
        , client(service.connectClient())
        , configuration(client.get())
    {
        // "file" is registered too, so that a file address let through by mistake would show up in
        // the spy and not reach the desktop.
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::setUrlHandler(scheme, &spy, "open");
        }
    }
    // The handlers are registered for the whole process and point to spy, which is destroyed with
    // this fixture.
    ~TivorURLRedirectorTest() override
    {
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    QString base() const { return TivorURLRedirector::redirectorBase(); }
    // The fully encoded form keeps %26 and %3D visible, so the tests can compare the escaping
    // itself.
    QString lastOpened() const { return spy.opened.isEmpty() ? QString() : spy.opened.last().toString(QUrl::FullyEncoded); }

    // The order of these members matters: the client connects to service and configuration uses
    // the client, so they are built in this order and destroyed in reverse.
    FakeService service;
    std::unique_ptr<Tivor::ServiceAPI::ServiceAPIClient> client;
    Configuration configuration;
    UrlSpy spy;
};

TEST_F(TivorURLRedirectorTest, BuildsThePageAddressFromTheProductIdentity)
{
    TivorURLRedirector redirector(&configuration);
    redirector.redirectTo("WebHelp", QVariantMap{{"TopicId", 0}});
    ASSERT_EQ(spy.opened.size(), 1);
    EXPECT_EQ(lastOpened(), base() + "?app=WebHelp&prod=P&lang=eng&custom=&TopicId=0");

    // Read afresh, in the order id, language, custom.
    std::vector<std::string> keys;
    // Counts only the string reads; records of other routes are passed over.
    for (const RecordedRequest& request : service.records()) {
        if (request.route == "Configuration.getString") {
            keys.push_back(request.dataHex);
        }
    }
    // Fatal, because the lines below index up to keys[2].
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_NE(keys[0].find(hx::test::toHex("product.id")), std::string::npos);
    EXPECT_NE(keys[1].find(hx::test::toHex("product.language")), std::string::npos);
    EXPECT_NE(keys[2].find(hx::test::toHex("product.custom.id")), std::string::npos);

    // Without a map the address ends right after "custom=".
    redirector.redirectTo("CompanyHome");
    EXPECT_EQ(lastOpened(), base() + "?app=CompanyHome&prod=P&lang=eng&custom=");
}

TEST_F(TivorURLRedirectorTest, ExtraValuesComeInKeyOrderAndEncoded)
{
    TivorURLRedirector redirector(&configuration);
    QVariantMap values;
    // Inserted as b, then a, so the expected "a=2&b=1" can only come from key order.
    values.insert("b", 1);
    values.insert("a", 2);
    redirector.redirectTo("X", values);
    EXPECT_EQ(lastOpened(), base() + "?app=X&prod=P&lang=eng&custom=&a=2&b=1");

    // Unencoded, this value would end at "x" and add a second query value, y=z.
    redirector.redirectTo("Quorvent", QVariantMap{{"IDVIRUS", "x&y=z"}});
    EXPECT_EQ(lastOpened(), base() + "?app=Quorvent&prod=P&lang=eng&custom=&IDVIRUS=x%26y%3Dz");
}

TEST_F(TivorURLRedirectorTest, FillsTheTemplatesPlaceholders)
{
    TivorURLRedirector redirector(&configuration);
    // Only the exact-case {Lang} is filled; {lang} is left over and its braces are encoded when
    // the address becomes a URL.
    redirector.redirectTo("https://help.example/{Lang}/{lang}", "", "");
    EXPECT_EQ(lastOpened(), "https://help.example/eng/%7Blang%7D");
    // One placeholder used twice is filled in both places, and the empty custom id leaves "c="
    // bare.
    redirector.redirectTo("https://help.example/{ProductID}/{ProductID}?c={CustomID}", "", "");
    EXPECT_EQ(lastOpened(), "https://help.example/P/P?c=");
    redirector.redirectTo("https://help.example/plain", "", "");
    EXPECT_EQ(lastOpened(), "https://help.example/plain");
}

TEST_F(TivorURLRedirectorTest, OpensOnlyWebAddresses)
{
    TivorURLRedirector redirector(&configuration);
    LogCapture log;
    // The scheme decides: a valid placeholder in the link does not get a file address opened.
    redirector.redirectTo("file:///etc/{Lang}", "", "");
    EXPECT_TRUE(spy.opened.isEmpty());
    EXPECT_TRUE(log.contains("Refusing to open"));
}

} // namespace

#include "TivorURLRedirector_test.moc"
