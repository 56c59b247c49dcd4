/*
 * Answers the calls of the QML under test with fixed values or with values a case has set, and
 * keeps the requests for the case to check. A case usually prepares an object through its
 * properties or setters, drives a component, then reads back the recorded calls, counters or maps
 * from the same object. The fakes do not refer to each other, so a request to one never changes
 * what another answers. Recorded state lasts as long as its object, so a case that shares the
 * object with an earlier one has to clear it or allow for what is there.
 */
#pragma once

// Recording stand-ins for the back-ends the QML components call, published under the same
// context names as in hx_gui.
#include "backends/TaskConfig.h"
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
    // Repeated warnings are kept, so the same line logged twice counts as two. The message handler
    // in QmlTestMain.cpp calls this, and a count above zero at cleanup ends the run with exit code
    // 1.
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

    // Prepares a value without recording a call and without looking at the refusals, so the set-up
    // of a case does not show up in calls.
    Q_INVOKABLE void setValue(const QString& key, const QVariant& value) { _values[key] = value; }
    // Lasts until clear(). It affects the four typed setters; reads and setValue() go on as
    // before.
    Q_INVOKABLE void refuse(const QString& key) { _refused.append(key); }
    Q_INVOKABLE void clear()
    {
        _values.clear();
        _refused.clear();
        _calls.clear();
        emit callsChanged();
    }

    // A key that was never set reads as an invalid QVariant, so the getters answer false, 0 or an
    // empty value. The profile is recorded but takes no part in the lookup: a value set for
    // profile 0 is also what profile 1 reads.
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
        // The stored value stays as it was. Refusing a key and then calling setBool with true
        // answers false, whatever getBool would give for that key.
        if (_refused.contains(key)) {
            return !value;
        }
        _values[key] = value;
        return value;
    }
    // Answers the text in force after the call, not a success flag: the new one when accepted, the
    // stored one when refused, and an empty string if the refused key has no value.
    Q_INVOKABLE QString setString(const QString& key, const QString& value, int profile = 0)
    {
        record(QStringLiteral("setString"), key, profile, value);
        if (_refused.contains(key)) {
            return _values.value(key).toString();
        }
        _values[key] = value;
        return value;
    }
    Q_INVOKABLE bool setUInt64(const QString& key, quint64 value, int profile = 0)
    {
        record(QStringLiteral("setUInt64"), key, profile, QString::number(value));
        // The answer is whether the write was accepted, not the value, so an accepted 0 still
        // gives true.
        return write(key, value);
    }
    // The list is recorded as its entries joined by ",".
    Q_INVOKABLE bool setVectorString(const QString& key, const QStringList& value, int profile = 0)
    {
        record(QStringLiteral("setVectorString"), key, profile, value.join(QLatin1Char(',')));
        return write(key, value);
    }

signals:
    void callsChanged();

private:
    bool write(const QString& key, const QVariant& value)
    {
        if (_refused.contains(key)) {
            return false;
        }
        _values[key] = value;
        return true;
    }
    QVariant read(const QString& what, const QString& key, int profile)
    {
        record(what, key, profile, QString());
        return _values.value(key);
    }
    // Adds one line per call, made of the method, key, profile and value: setUInt64 of 5 on key
    // "k" gives "setUInt64 k 0 5". An empty value adds no trailing space, so a read gives "getBool
    // k 0" and setting an empty string gives "setString k 0". Refused writes are recorded too,
    // since the setters call this before they check the key.
    void record(const QString& what, const QString& key, int profile, const QString& value)
    {
        _calls.append(QStringLiteral("%1 %2 %3%4").arg(what, key).arg(profile).arg(value.isEmpty() ? QString() : QStringLiteral(" ") + value));
        emit callsChanged();
    }

    QVariantMap _values;
    QStringList _refused;
    QStringList _calls;
};

// An application at a fixed position whose service is always connected. Emitting
// serviceDisconnected() does not change what isServiceConnected() answers.
class FakeApplication : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString emptyString READ emptyString NOTIFY languageChanged)
    Q_PROPERTY(int x READ x CONSTANT)
    Q_PROPERTY(int y READ y CONSTANT)
    Q_PROPERTY(bool updateSupported READ updateSupported CONSTANT)
    Q_PROPERTY(int ungrabbed READ ungrabbed NOTIFY ungrabbedChanged)
public:
    using QObject::QObject;
    // Always empty, but with a notify signal: a binding that reads it is evaluated again when
    // languageChanged() is emitted, which refreshes translated texts beside it.
    QString emptyString() const { return {}; }
    int x() const { return 100; }
    int y() const { return 80; }
    bool updateSupported() const { return true; }
    int ungrabbed() const { return _ungrabbed; }
    Q_INVOKABLE bool isServiceConnected() const { return true; }
    // The screens make their windows the application's children.
    Q_INVOKABLE QObject* child(const QString& objectName) const { return findChild<QObject*>(objectName); }
    Q_INVOKABLE void setDisabled(bool) { }
    // Counts just the calls that pass a real Qt Quick item. Null or a plain QObject leaves the
    // count alone, so a wrong argument shows as a missing step.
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

// Counts the shutdown requests instead of acting on them, so a case can run the countdown to its
// end and then look at forced and cancelled.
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
    // Both counters are zeroed before the one signal, so a binding never sees one reset and the
    // other not.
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

// A list without issues: the count is 0, and both lookups return false and leave the object passed
// to them untouched. Just the requested actions are kept.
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
    // Goes into the same list as action(), so the two cannot be told apart: action(3) followed by
    // answerAction(3) leaves [3, 3].
    Q_INVOKABLE void answerAction(int id) { action(id); }
signals:
    void issuesListChanged();

private:
    QList<int> _actions;
};

// The name never changes, yet the property has a notify signal, because binding to a property with
// neither NOTIFY nor CONSTANT makes the QML engine warn.
class FakeProductTypeHandler : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString productName READ productName NOTIFY productNameChanged)
public:
    using QObject::QObject;
    QString productName() const { return QStringLiteral("Halvex"); }
signals:
    void productNameChanged();
};

// Counters that a case can overwrite from QML, where a changed value emits the notify signal;
// assigning the member in C++ does not. The starting values all differ, so a label bound to the
// wrong counter shows a wrong number.
class FakeReports : public QObject {
    Q_OBJECT
    Q_PROPERTY(int maliciousCount MEMBER maliciousCount NOTIFY changed)
    Q_PROPERTY(int phishFraudCount MEMBER phishFraudCount NOTIFY changed)
    Q_PROPERTY(int filesScannedCount MEMBER filesScannedCount NOTIFY changed)
    Q_PROPERTY(int threatsCount MEMBER threatsCount NOTIFY changed)
    Q_PROPERTY(int inQuarantineCount MEMBER inQuarantineCount NOTIFY changed)
    Q_PROPERTY(QList<int> diagramCounters MEMBER diagramCounters NOTIFY diagramCountersChanged)
public:
    using QObject::QObject;
    int maliciousCount = 3;
    int phishFraudCount = 4;
    int filesScannedCount = 12345;
    int threatsCount = 7;
    int inQuarantineCount = 2;
    QList<int> diagramCounters;
    Q_INVOKABLE void updateDiagramCounters(int) { }
signals:
    void changed();
    void diagramCountersChanged();
};

// The VPN back-end's state as the cases set it; the requests are recorded.
class FakeVpn : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected MEMBER isConnected NOTIFY connectedChanged)
    Q_PROPERTY(bool isSupported READ isSupported CONSTANT)
    Q_PROPERTY(bool loginInProgress MEMBER loginInProgress NOTIFY loginInProgressChanged)
    Q_PROPERTY(int realState MEMBER realState NOTIFY realStateChanged)
    Q_PROPERTY(QString country MEMBER country)
    Q_PROPERTY(QStringList countries MEMBER countries NOTIFY countriesUpdated)
    Q_PROPERTY(bool hasLimit MEMBER hasLimit NOTIFY trafficChanged)
    Q_PROPERTY(qlonglong traffics MEMBER traffics NOTIFY trafficChanged)
    Q_PROPERTY(qlonglong limits MEMBER limits NOTIFY trafficChanged)
    Q_PROPERTY(QStringList calls MEMBER calls)
public:
    using QObject::QObject;
    bool isSupported() const { return true; }
    Q_INVOKABLE QString getCountry() const { return country; }
    // Records the request and reports success, but leaves loginInProgress and the other state
    // alone. The case sets the properties or emits the signals that would follow.
    Q_INVOKABLE bool login()
    {
        calls.append(QStringLiteral("login"));
        return true;
    }
    // Hides QObject::connect inside this class, as disconnect() below hides QObject::disconnect,
    // so a signal connection made here would need the qualified name. A call with "de" is recorded
    // as "connect de".
    Q_INVOKABLE bool connect(const QString& to)
    {
        calls.append(QStringLiteral("connect ") + to);
        return true;
    }
    Q_INVOKABLE bool disconnect()
    {
        calls.append(QStringLiteral("disconnect"));
        return true;
    }

    bool isConnected = false;
    bool loginInProgress = false;
    int realState = 0;
    // This and calls have no notify signal, so a binding to them does not refresh; they have to be
    // read again after a change.
    QString country;
    QStringList countries;
    bool hasLimit = false;
    qlonglong traffics = 0;
    qlonglong limits = 0;
    QStringList calls;
signals:
    void connectedChanged();
    void loginInProgressChanged();
    void realStateChanged();
    void countriesUpdated();
    void trafficChanged();
    // Handlers in QML can read signal arguments by these parameter names, so renaming one breaks
    // such a handler even though the C++ still compiles.
    void connectionChanging(bool isConnection);
    void vpnLoginSuccess();
    void error(int error);
};

// The scans the cases start: each request is recorded, each start gets the next id.
class FakeScan : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList starts MEMBER starts)
    Q_PROPERTY(int nextId MEMBER nextId)
    Q_PROPERTY(int startedState MEMBER startedState)
public:
    using QObject::QObject;
    Q_INVOKABLE int start(const QStringList& paths, const QStringList& excluded, const QStringList& extensions, int type)
    {
        starts.append(QVariantMap{{QStringLiteral("paths"), paths},
                                  {QStringLiteral("excluded"), excluded},
                                  {QStringLiteral("extensions"), extensions},
                                  {QStringLiteral("type"), type}});
        // From the initial 1, two starts answer 1 and 2 and leave nextId at 3. Setting nextId to
        // -1 makes each start fail with -1 until the case changes it; the failed request is still
        // in starts.
        return nextId == -1 ? -1 : nextId++;
    }
    // One state for all scans, whatever the id. The pause, resume and cancel calls below do not
    // change it, so the case moves startedState itself.
    Q_INVOKABLE int state(int) const { return startedState; }
    Q_INVOKABLE void pause(int) { }
    Q_INVOKABLE void resume(int) { }
    Q_INVOKABLE void cancel(int) { }
    Q_INVOKABLE bool setPendingShutdown(int, bool) { return true; }

    QVariantList starts;
    int nextId = 1;
    int startedState = 0;
};

// Scheduled tasks by name; task i has id i + 1. The last task added or updated is kept as a
// map of its fields.
class FakeScheduler : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList names MEMBER names)
    Q_PROPERTY(QVariantMap sent MEMBER sent)
public:
    using QObject::QObject;
    Q_INVOKABLE QList<int> list() const
    {
        QList<int> ids;
        for (int i = 0; i < names.size(); ++i) {
            ids.append(i + 1);
        }
        return ids;
    }
    // With two names, ids 1 and 2 are filled in, while 0, 3 or a null task give false and change
    // nothing. Fields other than the four set here keep what the task object already held.
    Q_INVOKABLE bool getConfig(int id, Tivor::Gui::TaskConfig* task) const
    {
        if (task == nullptr || id < 1 || id > names.size()) {
            return false;
        }
        task->setId(id);
        task->setName(names.at(id - 1));
        task->setEnabled(true);
        task->setFrequency(1);
        return true;
    }
    Q_INVOKABLE int addTask(Tivor::Gui::TaskConfig* task)
    {
        keep(task);
        // Answers the id the new task would get, 3 when there are two names, but does not add the
        // name. list() stays the same until the case extends names.
        return names.size() + 1;
    }
    Q_INVOKABLE int updateTask(Tivor::Gui::TaskConfig* task)
    {
        keep(task);
        return 0;
    }
    Q_INVOKABLE bool deleteTask(int) { return true; }

    QStringList names;
    QVariantMap sent;

private:
    // Copies the fields out, so the case can check them after the QML task object has changed or
    // gone. Each call replaces the whole map, and the task must not be null.
    void keep(const Tivor::Gui::TaskConfig* task)
    {
        sent = {{QStringLiteral("id"), task->id()},
                {QStringLiteral("name"), task->name()},
                {QStringLiteral("enabled"), task->enabled()},
                {QStringLiteral("frequency"), task->frequency()},
                {QStringLiteral("day"), task->day()},
                {QStringLiteral("time"), task->time()},
                {QStringLiteral("type"), task->type()},
                {QStringLiteral("scanpathes"), task->scanpathes()},
                {QStringLiteral("exclusions"), task->exclusions()},
                {QStringLiteral("extensions"), task->extensions()},
                {QStringLiteral("options"), task->options()}};
    }
};

// Accepts the tray calls and keeps nothing. The methods have to exist, since calling a missing one
// from QML raises a TypeError.
class FakeTray : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void updateIcon() { }
    Q_INVOKABLE void setToolTip(const QString&) { }
};

// The notification centre's signals the screens listen to.
class FakeNotifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // Nothing in this class emits these signals. QML can call them like methods on the context
    // object, which is how a case can play a notification to the listening screens.
    void updatedNotify(bool result);
    void avProtectionNotify(bool enabled);
    void kernelModuleStatusNotify();
    void qivapiModuleStatusNotify(bool status);
    void shutdownReadyNotify();
    void scanProgressNotify(int scanId, int progress, int total, int treats);
    void scanStateChanged(int scanId, int state);
};

} // namespace Tivor::Gui::Testing
