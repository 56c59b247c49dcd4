#pragma once

#include "printing/DialogProvider.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

namespace Tivor::Gui {

class AppSettings;
class ReportModel;

// A report model's rows as one self-contained HTML document, printed on the printer the
// user picks or saved to the file the user names. Every event text is escaped, so web
// addresses and file names cannot add markup.
class ReportPrinter : public QObject {
    Q_OBJECT
public:
    // settings: the look settings naming the title icon and the report image.
    explicit ReportPrinter(
        AppSettings* settings, std::unique_ptr<DialogProvider> dialogs = nullptr, QObject* parent = nullptr);
    ~ReportPrinter() override;

    // data holds the ReportModel.
    Q_INVOKABLE bool save(const QVariant& data);
    Q_INVOKABLE bool print(const QVariant& data);
    Q_INVOKABLE bool isAvailablePrinters() const;

private:
    QString getHtmlFrom(const QVariant& data) const;
    QString imageBase64(const QString& key, const char* format) const;

    AppSettings* _settings = nullptr;
    std::unique_ptr<DialogProvider> _dialogs;
};

} // namespace Tivor::Gui
