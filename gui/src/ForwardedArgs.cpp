#include "ForwardedArgs.h"

#include <QDataStream>

namespace Tivor::Gui {

QByteArray encodeForwardedArgs(const QStringList& arguments)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_6);
    out << arguments;
    return bytes;
}

std::optional<QStringList> decodeForwardedArgs(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_6);
    std::optional<QStringList> last;
    while (!in.atEnd()) {
        QStringList arguments;
        in >> arguments;
        if (in.status() != QDataStream::Ok) {
            break;
        }
        last = arguments;
    }
    return last;
}

} // namespace Tivor::Gui
