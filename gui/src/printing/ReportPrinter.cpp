/*
 * Builds one HTML string from a report model and sends it either to a UTF-8 file or, through a
 * QTextDocument, to a printer. Both ways ask the dialog provider first and return false without
 * building the document when the user cancels. The images are read from the paths in the look
 * settings and embedded as base64, so the result refers to no other file. Texts go through the
 * translation lookup, and table texts through one escaping helper.
 */
#include "ReportPrinter.h"

#include "app/AppSettings.h"
#include "models/ReportModel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace Tivor::Gui {

namespace {

// The texts are marked where they stand, so that lupdate finds them under this context.
QString translated(const char* text)
{
    // The context must equal the one in the QT_TRANSLATE_NOOP marks; with another one the lookup
    // finds nothing and returns the source text.
    return QCoreApplication::translate("ReportPrinter", text);
}

QString title(int timespan)
{
    switch (timespan) {
    case ReportModel::TIMESPAN_ALL:
        return translated(QT_TRANSLATE_NOOP("ReportPrinter", "All Time Report"));
    case ReportModel::TIMESPAN_MONTH:
        return translated(QT_TRANSLATE_NOOP("ReportPrinter", "Monthly Report"));
    case ReportModel::TIMESPAN_WEEK:
        return translated(QT_TRANSLATE_NOOP("ReportPrinter", "Weekly Report"));
    case ReportModel::TIMESPAN_DAY:
        return translated(QT_TRANSLATE_NOOP("ReportPrinter", "Daily Report"));
    default:
        // An empty title tells getHtmlFrom() to leave out the caption element.
        return {};
    }
}

QString cell(const char* tag, const QString& text)
{
    // Both texts go into one arg() call, which replaces in a single pass, so a "%1" inside an
    // event text stays as it is. A td with <a&b> becomes <td>&lt;a&amp;b&gt;</td>.
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), text.toHtmlEscaped());
}

} // namespace

// Without a provider the system's dialogs are used, so _dialogs is not null afterwards. The
// settings are only borrowed and must outlive the printer.
ReportPrinter::ReportPrinter(AppSettings* settings, std::unique_ptr<DialogProvider> dialogs, QObject* parent)
    : QObject(parent)
    , _settings(settings)
    , _dialogs(dialogs ? std::move(dialogs) : std::make_unique<SystemDialogs>())
{ }

ReportPrinter::~ReportPrinter() = default;

QString ReportPrinter::imageBase64(const QString& key, const char* format) const
{
    // The setting holds a file path. Null settings or a file that cannot be loaded give a null
    // image and so an empty string.
    const QImage image(_settings != nullptr ? _settings->value(key).toString() : QString());
    if (image.isNull()) {
        return {};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded anew in the wanted format, whatever the format of the file it came
    // from.
    image.save(&buffer, format);
    return QString::fromLatin1(bytes.toBase64());
}

QString ReportPrinter::getHtmlFrom(const QVariant& data) const
{
    // The cast gives null when data holds no ReportModel; the document then has an empty table,
    // without caption, headings or rows.
    const auto* model = qobject_cast<ReportModel*>(data.value<QObject*>());
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html>\n\t<head>\n");
    // The attribute value has no quotes. That works because base64 contains neither spaces nor
    // '>', which end the value.
    html += QStringLiteral("<link rel=\"icon\" href=data:image/ico;base64,")
        + imageBase64(QStringLiteral("tray.icon.enabled"), "ICO") + QStringLiteral(">");
    html += QStringLiteral("<meta charset=\"utf-8\"/>");
    html += QStringLiteral("\t\t<style>\n"
                           "\t\t\ttable{font-family: arial, sans-serif; width: 100%; }\n"
                           "\t\t\tcaption{text-align: center; font: bold 20px sans-serif;}\n"
                           "\t\t\ttd,th {text-align: left; padding: 8px; }\n"
                           "\t\t</style>\n"
                           "\t</head>\n"
                           "\t<body>\n");
    html += QStringLiteral("\t\t<img src=data:image/png;base64,")
        + imageBase64(QStringLiteral("ui.report.image"), "PNG") + QStringLiteral(" width='50' height='50'>\n");
    html += QStringLiteral("\t\t<table border='1px solid black'>\n");
    if (model != nullptr) {
        const QString caption = title(model->timespan());
        if (!caption.isEmpty()) {
            // A scan ID of -1 means no particular scan. With ID 12 the daily caption reads "Daily
            // Report (Scan #12)".
            const QString suffix = model->scanID() == -1
                ? QString()
                : QStringLiteral(" (") + translated(QT_TRANSLATE_NOOP("ReportPrinter", "Scan #"))
                    + QString::number(model->scanID()) + QStringLiteral(")");
            html += QStringLiteral("\t\t\t") + cell("caption", caption + suffix) + QStringLiteral("\n");
        }
        html += QStringLiteral("\t\t\t<tr>") + cell("th", translated(QT_TRANSLATE_NOOP("ReportPrinter", "EVENT")))
            + cell("th", translated(QT_TRANSLATE_NOOP("ReportPrinter", "DETAILS")))
            + cell("th", translated(QT_TRANSLATE_NOOP("ReportPrinter", "RESULT")))
            + cell("th", translated(QT_TRANSLATE_NOOP("ReportPrinter", "DATE"))) + QStringLiteral("</tr>\n");
        for (int row = 0; row < model->rowCount(); ++row) {
            const auto text = [&](int role) { return model->text(row, role); };
            // simplified() turns line breaks and runs of spaces into single spaces, so details of
            // several lines fill one line of the cell.
            html += QStringLiteral("\t\t\t<tr>") + cell("td", text(ReportModel::IssueRole))
                + cell("td", text(ReportModel::DetailsRole).simplified()) + cell("td", text(ReportModel::ResultRole))
                + cell("td", text(ReportModel::DateRole)) + QStringLiteral("</tr>\n");
        }
    }
    html += QStringLiteral("\t\t</table>\n\t</body>\n</html>\n");
    return html;
}

bool ReportPrinter::save(const QVariant& data)
{
    const QString filter = translated(QT_TRANSLATE_NOOP("ReportPrinter", "HTML document (*.html)"));
    QString name = _dialogs->saveFileName(translated(QT_TRANSLATE_NOOP("ReportPrinter", "Save report")), filter);
    if (name.isEmpty()) {
        return false;
    }
    // The comparison is case-sensitive and looks only behind the last dot: "r.html" is kept, while
    // "r.HTML" becomes "r.HTML.html" and "r" becomes "r.html".
    if (QFileInfo(name).suffix() != QLatin1String("html")) {
        name += QStringLiteral(".html");
    }
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "failed openning file";
        return false;
    }
    // UTF-8 whatever the locale: the document's own meta element says so.
    const QByteArray bytes = getHtmlFrom(data).toUtf8();
    // Compared with the size in bytes, not characters, since UTF-8 may need several bytes for one
    // character.
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (!written) {
        qWarning() << "failed writing file";
    }
    return written;
}

bool ReportPrinter::print(const QVariant& data)
{
    QPrinter printer(QPrinter::ScreenResolution);
    _dialogs->choosePrinterOutput(printer);
    // Set before the dialog runs, so that the dialog starts from these margins.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!_dialogs->acceptPrint(printer)) {
        return false;
    }
    QTextDocument document;
    document.setHtml(getHtmlFrom(data));
    document.print(&printer);
    return true;
}

bool ReportPrinter::isAvailablePrinters() const
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

} // namespace Tivor::Gui
