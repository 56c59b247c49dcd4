#include "ScanRequest.h"

#include <QByteArray>
#include <QFileInfo>

namespace Tivor::Gui {

QStringList decodeScanRequest(const QString& request)
{
    QStringList paths;
    for (const QString& part : request.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive)) {
        if (part.isEmpty()) {
            continue;
        }
        // Lenient decoding would turn a damaged item into a path nobody chose.
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(part.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty()) {
            continue;
        }
        const QByteArray& bytes = decoded.decoded;
        const int zero = bytes.indexOf('\0');
        paths.append(QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero)));
    }
    return paths;
}

CheckedScanRequest checkScanRequest(const QString& request)
{
    CheckedScanRequest checked;
    for (const QString& part : request.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive)) {
        if (part.isEmpty()) {
            continue;
        }
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(part.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
        const int zero = decoded ? decoded.decoded.indexOf('\0') : -1;
        const QByteArray bytes = !decoded ? QByteArray() : zero < 0 ? decoded.decoded : decoded.decoded.left(zero);
        const QString path = QString::fromUtf8(bytes);
        // A plain path is often valid Base64 too; what it decodes to is then no UTF-8 text.
        if (!decoded || bytes.isEmpty() || path.toUtf8() != bytes) {
            checked.errors.append(QStringLiteral("Not a Base64 scan item: ") + part);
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
