/*
 * Holds one scheduled task as plain Qt values that the screens read and write through properties,
 * with a pair of methods to convert it to and from the service's message. Setters store what they
 * are given without checking it; unusable times, frequencies and scan types are dealt with when
 * the message is built. The object talks to no service itself.
 */
#pragma once

#include <service_api/service_api.pb.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Tivor::Gui {

// One scheduled scan task as the screens fill it, and its form on the wire. The properties
// have no change signals: the screens read them again after each fill.
class TaskConfig : public QObject {
    Q_OBJECT
    Q_PROPERTY(int id READ id WRITE setId)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled)
    Q_PROPERTY(int frequency READ frequency WRITE setFrequency)
    Q_PROPERTY(int day READ day WRITE setDay)
    Q_PROPERTY(int type READ type WRITE setType)
    Q_PROPERTY(QString time READ time WRITE setTime)
    Q_PROPERTY(QStringList scanpathes READ scanpathes WRITE setScanpathes)
    Q_PROPERTY(QStringList exclusions READ exclusions WRITE setExclusions)
    Q_PROPERTY(QStringList extensions READ extensions WRITE setExtensions)
    Q_PROPERTY(QVariantMap options READ options WRITE setOptions)
public:
    // A new object has id 0, is disabled and has no paths or options.
    explicit TaskConfig(QObject* parent = nullptr) : QObject(parent) {}

    int id() const { return _taskId; }
    void setId(int id) { _taskId = id; }
    QString name() const { return _name; }
    void setName(const QString& name) { _name = name; }
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    int frequency() const { return _frequency; }
    void setFrequency(int frequency) { _frequency = frequency; }
    int day() const { return _day; }
    void setDay(int day) { _day = day; }
    int type() const { return _type; }
    void setType(int type) { _type = type; }
    QString time() const { return _time; }
    void setTime(const QString& time) { _time = time; }
    QStringList scanpathes() const { return _scanpathes; }
    void setScanpathes(const QStringList& paths) { _scanpathes = paths; }
    QStringList exclusions() const { return _exclusions; }
    void setExclusions(const QStringList& exclusions) { _exclusions = exclusions; }
    QStringList extensions() const { return _extensions; }
    void setExtensions(const QStringList& extensions) { _extensions = extensions; }
    QVariantMap options() const { return _options; }
    void setOptions(const QVariantMap& options) { _options = options; }

    // False for a task that is not a scan task: only the general fields were read.
    bool fromAPIMsg(const ServiceAPI::MsgArgsSchedulerTaskConfig* message);
    // Leaves the object unchanged and returns true even when an invalid frequency or scan type was
    // left out, so the result does not show that the values were valid.
    bool toAPIMsg(ServiceAPI::MsgArgsSchedulerTaskConfig* message) const;

private:
    // Stays 0 until set by the caller or by fromAPIMsg.
    int _taskId = 0;
    QString _name;
    bool _enabled = false;
    // Number of a ServiceAPI::SchedulerTaskFrequency value, kept as int for QML and checked in
    // toAPIMsg.
    int _frequency = 0;
    int _day = 0;
    // Number of a ServiceAPI::ScanType value, checked in the same way.
    int _type = 0;
    // Text as "hh:mm"; the initial empty text is sent as midnight.
    QString _time;
    QStringList _scanpathes;
    QStringList _exclusions;
    QStringList _extensions;
    // Option key to value; values are sent as booleans.
    QVariantMap _options;
};

} // namespace Tivor::Gui
