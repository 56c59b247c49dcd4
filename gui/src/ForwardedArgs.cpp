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
        // Qt makes room for the count a list announces before it reads a string: a count the
        // bytes left cannot hold (each string takes at least its four-byte length) is no
        // message, and any local program of the user could send one.
        const qint64 start = in.device()->pos();
        quint32 count = 0;
        in >> count;
        if (in.status() != QDataStream::Ok || count > (bytes.size() - in.device()->pos()) / 4) {
            break;
        }
        in.device()->seek(start);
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
