#include "ScanRequest.h"

#include <QByteArray>
#include <QFileInfo>

#include <optional>

namespace Tivor::Gui {

namespace {

// The ";"-separated items of a request, empty ones left out.
QStringList itemsOf(const QString& request)
{
    QStringList items;
    for (const QString& part : request.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive)) {
        if (!part.isEmpty()) {
            items.append(part);
        }
    }
    return items;
}

// An item's bytes up to their first zero byte; nothing when it is no Base64 or decodes to nothing.
// Lenient decoding would turn a damaged item into a path nobody chose.
std::optional<QByteArray> decodedItem(const QString& item)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(item.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        return std::nullopt;
    }
    const int zero = decoded.decoded.indexOf('\0');
    return zero < 0 ? decoded.decoded : decoded.decoded.left(zero);
}

} // namespace

QStringList decodeScanRequest(const QString& request)
{
    QStringList paths;
    for (const QString& item : itemsOf(request)) {
        if (const std::optional<QByteArray> bytes = decodedItem(item)) {
            paths.append(QString::fromUtf8(*bytes));
        }
    }
    return paths;
}

CheckedScanRequest checkScanRequest(const QString& request)
{
    CheckedScanRequest checked;
    for (const QString& item : itemsOf(request)) {
        const std::optional<QByteArray> bytes = decodedItem(item);
        const QString path = bytes ? QString::fromUtf8(*bytes) : QString();
        // A plain path is often valid Base64 too; what it decodes to is then no UTF-8 text.
        if (!bytes || bytes->isEmpty() || path.toUtf8() != *bytes) {
            checked.errors.append(QStringLiteral("Not a Base64 scan item: ") + item);
            continue;
        }
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            checked.errors.append(QStringLiteral("Path not found: ") + path);
            continue;
        }
        checked.paths.append(path);
    }
    return checked;
}

} // namespace Tivor::Gui
