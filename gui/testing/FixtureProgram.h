#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace Tivor::Gui::Testing {

// Small shell programs in a folder whose path holds a blank, standing in for the system's
// tools; the recorder writes its arguments one per line and exits with a chosen status.
class FixturePrograms {
public:
    FixturePrograms()
        : _dir(QDir::tempPath() + "/hx fixture XXXXXX")
    {
    }

    bool isValid() const { return _dir.isValid(); }
    QString path(const QString& name) const { return _dir.filePath(name); }

    // A program whose body is the given shell text; answers its path.
    QString write(const QString& name, const QByteArray& body) const
    {
        const QString file = path(name);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return {};
        }
        out.write("#!/bin/sh\n" + body + "\n");
        out.close();
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return file;
    }

    // A recorder exiting with `status`; what it was given lands in recordFile().
    QString writeRecorder(const QString& name, int status) const
    {
        return write(name, "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + recordFile().toUtf8() +
                               "\"; done\nexit " + QByteArray::number(status));
    }

    QString recordFile() const { return path("record.txt"); }

    // The recorded arguments; empty when the recorder never ran.
    QStringList recorded() const
    {
        QFile in(recordFile());
        if (!in.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    bool recorderRan() const { return QFile::exists(recordFile()); }
    void clearRecord() const { QFile::remove(recordFile()); }

private:
    QTemporaryDir _dir;
};

} // namespace Tivor::Gui::Testing
