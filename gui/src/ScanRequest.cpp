#include "ScanRequest.h"

#include <QByteArray>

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

} // namespace Tivor::Gui
