#include "SingleApplication.h"

#include "ForwardedArgs.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace Tivor::Gui {

namespace {

// The running instance waits this long for a launch's command line, without blocking.
constexpr int ForwardWaitMs = 30000;
constexpr int ConnectWaitMs = 100;

// Only a process of this same user may hand over a command line.
bool peerIsThisUser(const QLocalSocket& socket)
{
    struct ucred peer{};
    socklen_t size = sizeof peer;
    const int fd = static_cast<int>(socket.socketDescriptor());
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

} // namespace

class SingleApplicationPrivate {
public:
    std::unique_ptr<QLockFile> lockFile;
    std::unique_ptr<QLocalServer> server;
};

QString SingleApplication::serverName()
{
    QString name = QString::number(getuid()) + QCoreApplication::organizationName() + QCoreApplication::applicationName();
    return name.remove(QRegularExpression(QStringLiteral("[^\\w\\-. ]")));
}

QString SingleApplication::runtimeFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        qDebug() << "Error: QStandardPaths::RuntimeLocation : return empty sting";
        return QStringLiteral("/tmp");
    }
    return folder;
}

SingleApplication::SingleApplication(int& argc, char** argv)
    : QApplication(argc, argv), d(std::make_unique<SingleApplicationPrivate>())
{
    const QString name = serverName();
    qDebug() << "Server name = " << name << " , pid = " << QCoreApplication::applicationPid();
    const QString base = runtimeFolder() + QLatin1Char('/') + name;
    const QString socketPath = base + QStringLiteral(".socket");
    d->lockFile = std::make_unique<QLockFile>(base);
    // Stale only when its owner is gone: by default the toolkit also takes a lock older than
    // 30 s, which would let every later launch start a second instance beside a running one.
    d->lockFile->setStaleLockTime(0);
    qDebug() << "Lock file location :" << base;
    qDebug() << "Trying attach to gui";

    if (d->lockFile->tryLock(0)) {
        qDebug() << "Created lock file";
        d->server = std::make_unique<QLocalServer>();
        d->server->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(socketPath);
        d->server->listen(socketPath);
        connect(d->server.get(), &QLocalServer::newConnection, this, &SingleApplication::slotConnectionEstablished);
        return;
    }

    qDebug() << "Already locked";
    int status = 1;
    {
        QLocalSocket socket;
        socket.connectToServer(socketPath, QIODevice::ReadWrite);
        if (socket.waitForConnected(ConnectWaitMs)) {
            socket.write(encodeForwardedArgs(QCoreApplication::arguments()));
            socket.flush();
            socket.waitForBytesWritten(ConnectWaitMs * 10);
            socket.disconnectFromServer();
            status = 0;
        } else {
            qDebug() << "Failed connect to gui";
        }
    }
    d.reset();
    std::exit(status);
}

SingleApplication::~SingleApplication()
{
    if (d && d->lockFile) {
        d->lockFile->unlock();
    }
    if (d && d->server) {
        d->server->close();
    }
}

void SingleApplication::slotConnectionEstablished()
{
    QLocalSocket* socket = d->server->nextPendingConnection();
    if (socket == nullptr) {
        return;
    }
    if (!peerIsThisUser(*socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    emit showUp();

    // Bytes gathered until the launch closes its end or the wait runs out; then the last
    // whole message is its command line. Every connection below dies with the socket.
    struct Pending {
        QByteArray received;
        bool done = false;
    };
    auto pending = std::make_shared<Pending>();
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    auto finish = [this, socket, pending, timer]() {
        if (pending->done) {
            return;
        }
        pending->done = true;
        timer->stop();
        pending->received.append(socket->readAll());
        emit handleArgs(decodeForwardedArgs(pending->received).value_or(QStringList()));
        socket->close();
        socket->deleteLater();
    };
    connect(socket, &QLocalSocket::readyRead, socket, [socket, pending] { pending->received.append(socket->readAll()); });
    connect(socket, &QLocalSocket::disconnected, socket, finish, Qt::QueuedConnection);
    connect(timer, &QTimer::timeout, socket, finish);
    timer->start(ForwardWaitMs);
    if (socket->state() != QLocalSocket::ConnectedState) {
        QTimer::singleShot(0, socket, finish);
    }
}

} // namespace Tivor::Gui
