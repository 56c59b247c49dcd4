// The report document saved and printed through the dialog seam: the golden HTML, escaping,
// the file-name rule, UTF-8 whatever the locale, and a PDF page rendered for the developer.
#include <hx/test/TestSupport.h>

#include "ReportPrinter.h"

#include "app/AppSettings.h"
#include "backends/Configuration.h"
#include "backends/Reports.h"
#include "models/ReportModel.h"

#include "FakeService.h"
#include "ScopedEnv.h"
#include "ScriptAnswers.h"
#include "StoredEvents.h"

#include <service_api/service_api.pb.h>

#include <QPrinter>

#include <gtest/gtest.h>

#include <ctime>
#include <iostream>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;
using namespace Tivor::ServiceAPI;

// Answers the dialogs as the case says and sends printed pages to a PDF file.
class ScriptedDialogs : public DialogProvider {
public:
    // The pdf path is used only by print(), the file name only by save(); a case may leave the one
    // it does not need empty.
    ScriptedDialogs(QString fileName, bool accept, QString pdf)
        : _fileName(std::move(fileName))
        , _accept(accept)
        , _pdf(std::move(pdf))
    { }

    QString saveFileName(const QString& caption, const QString& filter) override
    {
        // Caption and filter are joined, so a case can check the number of dialogs and both texts
        // with one list comparison.
        captions.append(caption + QStringLiteral("|") + filter);
        return _fileName;
    }
    void choosePrinterOutput(QPrinter& printer) override
    {
        // PDF output needs no installed printer, so printing also works on a machine without one.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(_pdf);
    }
    bool acceptPrint(QPrinter&) override { return _accept; }

    QStringList captions;

private:
    QString _fileName;
    bool _accept;
    QString _pdf;
};

// A fixed moment in UTC keeps the dates in the golden file constant.
const QDateTime March2021(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);

std::string twoEvents()
{
    // The first event has a file name full of markup characters and a detection ID, 7, that the
    // fixture's service resolves to "Test.Eicar". The second has a path with a two-byte UTF-8
    // character, which shows whether the encoding survives.
    return eventsAnswer({storedEvent("DETECTION", March2021,
                             {{TYPE, "file"}, {MALWARE_TYPE, "100"}, {FILENAME, "<a&b>"}, {DETECTION_ID, "7"},
                                 {EVENT_KEY_5E000108, "3"}}),
        storedEvent("SCAN", March2021,
            {{TYPE, "scan"}, {SCAN_TYPE, "2"}, {SCAN_PATHS, "/home/jos\xC3\xA9"}, {SCAN_EVENT, "Finished"}})});
}

// Feeds a real ReportModel from a fake service with two stored events, and gives each case a
// printer with scripted dialogs. The environment members stand before the service and the client,
// so they are constructed first.
class ReportPrinterTest : public ::testing::Test {
protected:
    ReportPrinterTest()
        : _tz("TZ", "UTC")
        , _lang("LANG", "C")
        , _service(route("Reports.getEvents", twoEvents()) + ","
                  + route("Qivapi.getMalwareName", malwareNamesAnswer({{7, "Test.Eicar"}})),
              "\"product.language\": {\"type\": \"string\", \"value\": \"eng\"}")
    {
        // The C library keeps its own copy of the time zone and has to be told to read TZ again.
        tzset();
        _client = _service.connectClient();
        _reports = std::make_unique<Reports>(
            _client.get(), [] { return true; }, [] { return 0; });
        _configuration = std::make_unique<Configuration>(_client.get());
        // Stands in for the lookup of malware type names; only code 100, the one in the first
        // event, has a name.
        model = std::make_unique<ReportModel>(_reports.get(), _configuration.get(),
            [](const QString& code) { return code == QLatin1String("100") ? QStringLiteral("Malware") : QString(); });
        model->retrieveData();
        model->updateData();
        // Timespan and scan ID together give the caption "Daily Report (Scan #12)" that the golden
        // case looks for.
        model->setTimespan(ReportModel::TIMESPAN_DAY);
        model->setScanID(12);
        // Images that are not there: the document is built all the same, with empty data.
        hx::test::writeFile(dir / "look.ini",
            "[General]\ntray.icon.enabled=" + (dir / "none.png") + "\nui.report.image=" + (dir / "none.png") + "\n");
        settings = std::make_unique<AppSettings>(QString::fromStdString(dir / "look.ini"), QSettings::IniFormat);
    }
    ~ReportPrinterTest() override { tzset(); }

    // A printer whose dialogs answer with this name and acceptance.
    ReportPrinter printer(const std::string& fileName, bool accept = true)
    {
        auto dialogs = std::make_unique<ScriptedDialogs>(
            QString::fromStdString(fileName), accept, QString::fromStdString(dir / "report.pdf"));
        // The printer takes ownership in the next line, so this pointer is valid only as long as
        // the returned printer lives.
        lastDialogs = dialogs.get();
        // A QObject can be neither copied nor moved. Returning it by value works because the
        // unnamed object is constructed directly in the caller's variable.
        return ReportPrinter(settings.get(), std::move(dialogs));
    }

    // The cast makes the variant hold a plain QObject pointer, the type getHtmlFrom() asks for
    // before it casts back to ReportModel.
    QVariant data() { return QVariant::fromValue(static_cast<QObject*>(model.get())); }

    // Declared before the settings, so the folder is removed only after the settings object that
    // uses a file in it is gone.
    hx::test::TempDir dir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ReportModel> model;
    ScriptedDialogs* lastDialogs = nullptr;

private:
    ScopedEnv _tz;
    ScopedEnv _lang;
    FakeService _service;
    std::unique_ptr<ServiceAPIClient> _client;
    std::unique_ptr<Reports> _reports;
    std::unique_ptr<Configuration> _configuration;
};

// Compares the whole file with the golden one, then checks single parts, so that a failure also
// names the part that differs.
TEST_F(ReportPrinterTest, ASavedReportMatchesTheGoldenFileInUtf8)
{
    ASSERT_EQ(model->rowCount(), 2);
    ReportPrinter saving = printer(dir / "r.HTML");
    ASSERT_TRUE(saving.save(data()));
    // Exactly one save dialog was opened, with the untranslated texts.
    EXPECT_EQ(lastDialogs->captions, QStringList {"Save report|HTML document (*.html)"});
    // A suffix in capitals is not "html".
    ASSERT_TRUE(hx::test::fileExists(dir / "r.HTML.html"));
    const std::string saved = hx::test::readFile(dir / "r.HTML.html");
    EXPECT_EQ(saved, hx::test::readFile(HX_GUI_TEST_SOURCE_DIR "/src/printing/ReportPrinter_test.golden.html"));
    EXPECT_NE(saved.find("\t\t\t<caption>Daily Report (Scan #12)</caption>\n"), std::string::npos);
    EXPECT_NE(
        saved.find("\t\t\t<tr><th>EVENT</th><th>DETAILS</th><th>RESULT</th><th>DATE</th></tr>\n"), std::string::npos);
    // Two lines of details, one line in the cell; the file name as text.
    EXPECT_NE(saved.find("<td>Test.Eicar found in &lt;a&amp;b&gt;</td>"), std::string::npos);
    EXPECT_NE(saved.find("<td>Scanning: /home/jos\xC3\xA9</td>"), std::string::npos);
}

TEST_F(ReportPrinterTest, ANameEndingInHtmlIsKeptAndAnUnknownTimespanWritesNoCaption)
{
    // title() has no case for 7 and returns an empty string, which drops the caption but keeps the
    // headings.
    model->setTimespan(static_cast<ReportModel::ReportTimespan>(7));
    ReportPrinter saving = printer(dir / "plain.html");
    ASSERT_TRUE(saving.save(data()));
    EXPECT_FALSE(hx::test::fileExists(dir / "plain.html.html"));
    const std::string saved = hx::test::readFile(dir / "plain.html");
    EXPECT_EQ(saved.find("<caption>"), std::string::npos);
    EXPECT_NE(saved.find("<th>EVENT</th>"), std::string::npos);
}

// Covers three ways to fail: an empty name stops save(), a refused dialog stops print() before the
// PDF is written, and a missing folder makes opening the file fail.
TEST_F(ReportPrinterTest, ACancelledDialogWritesAndPrintsNothing)
{
    ReportPrinter cancelled = printer("", false);
    EXPECT_FALSE(cancelled.save(data()));
    EXPECT_FALSE(cancelled.print(data()));
    EXPECT_FALSE(hx::test::fileExists(dir / "report.pdf"));
    ReportPrinter unwritable = printer(dir / "no/such/folder/r.html");
    EXPECT_FALSE(unwritable.save(data()));
}

// Gives the settings real images and checks that each arrives in its own format, the icon as ICO
// although its source is a PNG file.
TEST_F(ReportPrinterTest, TheImagesAreEmbeddedAsIconAndPicture)
{
    const std::string images = HX_GUI_TEST_SOURCE_DIR "/resources/images/";
    hx::test::writeFile(dir / "look.ini",
        "[General]\ntray.icon.enabled=" + images + "tray_enabled.png" + "\nui.report.image=" + images
            + "tray_disabled.png\n");
    // The settings object is replaced after the file is rewritten and before printer() is called,
    // because printer() passes on the pointer that is current at that moment.
    settings = std::make_unique<AppSettings>(QString::fromStdString(dir / "look.ini"), QSettings::IniFormat);
    ReportPrinter saving = printer(dir / "images.html");
    ASSERT_TRUE(saving.save(data()));
    const QString saved = QString::fromStdString(hx::test::readFile(dir / "images.html"));
    // Cuts out the text between the marker and the next end character and decodes it. The icon's
    // data ends at the '>' of its tag, the picture's at the space before the width attribute.
    const auto base64After = [&saved](const QString& marker, QChar end) {
        const int from = saved.indexOf(marker) + marker.size();
        return QByteArray::fromBase64(saved.mid(from, saved.indexOf(end, from) - from).toLatin1());
    };
    // The length is given because the ICO signature starts with a zero byte, where a plain C
    // string would end and match anything.
    EXPECT_TRUE(base64After("data:image/ico;base64,", '>').startsWith(QByteArray("\x00\x00\x01\x00", 4)));
    EXPECT_TRUE(base64After("data:image/png;base64,", ' ').startsWith("\x89PNG"));
}

TEST_F(ReportPrinterTest, PrintingWritesAPageThatRendersToAPicture)
{
    // The empty file name does no harm here, as print() does not ask for one.
    ReportPrinter printing = printer("");
    ASSERT_TRUE(printing.print(data()));
    ASSERT_TRUE(hx::test::fileExists(dir / "report.pdf"));
    EXPECT_EQ(hx::test::readFile(dir / "report.pdf").substr(0, 5), "%PDF-");

    const std::string bin = hx::test::programPath("hx_gui");
    // Cuts the program's path at its last "/bin/": a program at /x/bin/hx_gui gives a folder below
    // /x/test-output.
    const std::string folder = bin.substr(0, bin.rfind("/bin/"))
        + "/test-output/screens/ReportPrinterTest.PrintingWritesAPageThatRendersToAPicture";
    hx::test::makeFolders(folder);
    // With -singlefile pdftoppm writes just the first page and adds no page number, so the name is
    // exactly report-print.png. The case needs the tool at this path.
    const hx::test::ChildResult rendered = hx::test::runChild(
        {"/usr/bin/pdftoppm", "-png", "-r", "60", "-singlefile", dir / "report.pdf", folder + "/report-print"});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    ASSERT_TRUE(hx::test::fileExists(folder + "/report-print.png"));
    std::cout << "SCREENSHOT " << folder << "/report-print.png" << std::endl;
}

} // namespace
