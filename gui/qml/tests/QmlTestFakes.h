#pragma once

// Recording stand-ins for the back-ends the QML components call, published under the same
// context names as in hx_gui.
#include "issues/ProtectionIssueInfo.h"

#include <QDateTime>
#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace Tivor::Gui::Testing {

// The QML warnings seen so far; each case's cleanup checks it is empty.
class WarningLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    using QObject::QObject;
    int count() const { return _lines.size(); }
    QString text() const { return _lines.join(QLatin1Char('\n')); }
    void add(const QString& line)
    {
        _lines.append(line);
        emit changed();
    }
signals:
    void changed();

private:
    QStringList _lines;
};

// Values set by the cases; writes succeed unless their key is refused, and then answer the
// opposite, as the real back-end does after a failed write.
class FakeConfig : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)
public:
    using QObject::QObject;
    QStringList calls() const { return _calls; }

    Q_INVOKABLE void setValue(const QString& key, const QVariant& value) { _values[key] = value; }
    Q_INVOKABLE void refuse(const QString& key) { _refused.append(key); }
    Q_INVOKABLE void clear()
    {
        _values.clear();
        _refused.clear();
        _calls.clear();
        emit callsChanged();
    }

    Q_INVOKABLE bool getBool(const QString& key, int profile = 0) { return read(QStringLiteral("getBool"), key, profile).toBool(); }
    Q_INVOKABLE quint64 getUInt64(const QString& key, int profile = 0)
    {
        return read(QStringLiteral("getUInt64"), key, profile).toULongLong();
    }
    Q_INVOKABLE QString getString(const QString& key, int profile = 0)
    {
        return read(QStringLiteral("getString"), key, profile).toString();
    }
    Q_INVOKABLE QStringList getVectorString(const QString& key, int profile = 0)
    {
        return read(QStringLiteral("getVectorString"), key, profile).toStringList();
    }
    Q_INVOKABLE QDateTime getDateTime(const QString& key, int profile = 0)
    {
        return read(QStringLiteral("getDateTime"), key, profile).toDateTime();
    }
    Q_INVOKABLE bool setBool(const QString& key, bool value, int profile = 0)
    {
        record(QStringLiteral("setBool"), key, profile, value ? QStringLiteral("true") : QStringLiteral("false"));
        if (_refused.contains(key)) {
            return !value;
        }
        _values[key] = value;
        return value;
    }
    Q_INVOKABLE QString setString(const QString& key, const QString& value, int profile = 0)
    {
        record(QStringLiteral("setString"), key, profile, value);
        if (_refused.contains(key)) {
            return _values.value(key).toString();
        }
        _values[key] = value;
        return value;
    }

signals:
    void callsChanged();

private:
    QVariant read(const QString& what, const QString& key, int profile)
    {
        record(what, key, profile, QString());
        return _values.value(key);
    }
    void record(const QString& what, const QString& key, int profile, const QString& value)
    {
        _calls.append(QStringLiteral("%1 %2 %3%4").arg(what, key).arg(profile).arg(value.isEmpty() ? QString() : QStringLiteral(" ") + value));
        emit callsChanged();
    }

    QVariantMap _values;
    QStringList _refused;
    QStringList _calls;
};

class FakeApplication : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString emptyString READ emptyString NOTIFY languageChanged)
    Q_PROPERTY(int x READ x CONSTANT)
    Q_PROPERTY(int y READ y CONSTANT)
    Q_PROPERTY(bool updateSupported READ updateSupported CONSTANT)
    Q_PROPERTY(int ungrabbed READ ungrabbed NOTIFY ungrabbedChanged)
public:
    using QObject::QObject;
    QString emptyString() const { return {}; }
    int x() const { return 100; }
    int y() const { return 80; }
    bool updateSupported() const { return true; }
    int ungrabbed() const { return _ungrabbed; }
    Q_INVOKABLE bool isServiceConnected() const { return true; }
    Q_INVOKABLE void setDisabled(bool) { }
    Q_INVOKABLE void ungrabMouseArea(QObject* area)
    {
        if (qobject_cast<QQuickItem*>(area) != nullptr) {
            ++_ungrabbed;
            emit ungrabbedChanged();
        }
    }
signals:
    void initUI();
    void serviceDisconnected();
    void serviceConnected();
    void socialNetworkClicked();
    void languageChanged();
    void firstStartupDone();
    void closedMainWindow();
    void ungrabbedChanged();

private:
    int _ungrabbed = 0;
};

class FakeDiagnosticHandler : public QObject {
    Q_OBJECT
    Q_PROPERTY(int forced READ forced NOTIFY changed)
    Q_PROPERTY(int cancelled READ cancelled NOTIFY changed)
public:
    using QObject::QObject;
    int forced() const { return _forced; }
    int cancelled() const { return _cancelled; }
    Q_INVOKABLE void forceShutdown()
    {
        ++_forced;
        emit changed();
    }
    Q_INVOKABLE void cancelPendingShutdown()
    {
        ++_cancelled;
        emit changed();
    }
    Q_INVOKABLE void reset()
    {
        _forced = 0;
        _cancelled = 0;
        emit changed();
    }
    Q_INVOKABLE bool isKernelModuleActive() { return true; }
    Q_INVOKABLE bool isQIVAPIModuleLoaded() { return true; }
    Q_INVOKABLE int getNetworkStatus() { return 1; }
signals:
    void changed();

private:
    int _forced = 0;
    int _cancelled = 0;
};

class FakeProtectionIssuesList : public QObject {
    Q_OBJECT
    Q_PROPERTY(int regularIssuesCount READ regularIssuesCount NOTIFY issuesListChanged)
    Q_PROPERTY(QVariantList criticalIssues READ criticalIssues NOTIFY issuesListChanged)
    Q_PROPERTY(QList<int> actions READ actions NOTIFY issuesListChanged)
public:
    using QObject::QObject;
    int regularIssuesCount() const { return 0; }
    QVariantList criticalIssues() const { return {}; }
    QList<int> actions() const { return _actions; }
    Q_INVOKABLE bool getTopRegularIssue(ProtectionIssueInfo*) const { return false; }
    Q_INVOKABLE bool getEventAnswer(ProtectionIssueInfo*) const { return false; }
    Q_INVOKABLE void action(int id)
    {
        _actions.append(id);
        emit issuesListChanged();
    }
    Q_INVOKABLE void answerAction(int id) { action(id); }
signals:
    void issuesListChanged();

private:
    QList<int> _actions;
};

class FakeProductTypeHandler : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString productName READ productName NOTIFY productNameChanged)
public:
    using QObject::QObject;
    QString productName() const { return QStringLiteral("Halvex"); }
signals:
    void productNameChanged();
};

class FakeReports : public QObject {
    Q_OBJECT
    Q_PROPERTY(int maliciousCount MEMBER maliciousCount NOTIFY changed)
    Q_PROPERTY(int phishFraudCount MEMBER phishFraudCount NOTIFY changed)
    Q_PROPERTY(int filesScannedCount MEMBER filesScannedCount NOTIFY changed)
    Q_PROPERTY(int threatsCount MEMBER threatsCount NOTIFY changed)
    Q_PROPERTY(int inQuarantineCount MEMBER inQuarantineCount NOTIFY changed)
public:
    using QObject::QObject;
    int maliciousCount = 3;
    int phishFraudCount = 4;
    int filesScannedCount = 12345;
    int threatsCount = 7;
    int inQuarantineCount = 2;
signals:
    void changed();
};

class FakeVpn : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(bool isSupported READ isSupported CONSTANT)
public:
    using QObject::QObject;
    bool isConnected() const { return false; }
    bool isSupported() const { return true; }
signals:
    void connectedChanged();
    void error(int error);
};

// The notification centre's signals the screens listen to.
class FakeNotifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void updatedNotify(bool result);
    void avProtectionNotify(bool enabled);
    void kernelModuleStatusNotify();
    void qivapiModuleStatusNotify(bool status);
    void shutdownReadyNotify();
};

} // namespace Tivor::Gui::Testing
