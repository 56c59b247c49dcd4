/*
 * Converts a scheduled scan task between the values the screens edit and the service's protobuf
 * message. The two directions mirror each other: a field added to one needs its counterpart in the
 * other, or it is lost on a round trip. The time of day is text on the screen side and
 * microseconds after midnight on the wire, and two local helpers translate it.
 */
#include "TaskConfig.h"

#include "ProtoTexts.h"

#include <QDebug>
#include <QTime>

namespace Tivor::Gui {

using namespace Tivor::ServiceAPI;

namespace {

constexpr qint64 MicrosecondsPerSecond = 1000000;

// "hh:mm" → microseconds after midnight; 0 for a time of day that does not exist.
qint64 timespanOf(const QString& time)
{
    // Missing or non-numeric parts count as 0, so "8" means 08:00 and an empty text means
    // midnight. "08:30" gives 8 * 3600 + 30 * 60 = 30600 seconds, sent as 30600000000
    // microseconds, which needs 64 bits.
    const QStringList parts = time.split(QLatin1Char(':'));
    const int hours = parts.value(0).toInt();
    const int minutes = parts.value(1).toInt();
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) {
        return 0;
    }
    return (hours * 3600LL + minutes * 60LL) * MicrosecondsPerSecond;
}

QString timeOf(qint64 timespan)
{
    // Microseconds become milliseconds first: 30600000000 / 1000 = 30600000, shown as "08:30". A
    // full day is 86400000 ms, so the cast to int holds any time of day. Seconds are dropped by
    // the format.
    return QTime(0, 0).addMSecs(static_cast<int>(timespan / 1000)).toString(QStringLiteral("hh:mm"));
}

} // namespace

// Expects a fresh message, because the option entries are added to whatever the message already
// holds. An invalid frequency or scan type is logged and left unset while the rest is still filled
// in.
bool TaskConfig::toAPIMsg(MsgArgsSchedulerTaskConfig* message) const
{
    message->set_taskid(_taskId);
    SchedulerTaskConfig* schedule = message->mutable_schedulerconfig();
    schedule->set_taskname(_name.toStdString());
    schedule->set_enabled(_enabled);
    // A value the message cannot carry would make the whole request unreadable to the service.
    if (SchedulerTaskFrequency_IsValid(_frequency)) {
        schedule->set_frequency(static_cast<SchedulerTaskFrequency>(_frequency));
    } else {
        qWarning() << "Invalid task frequency" << _frequency;
    }
    schedule->set_day(_day);
    schedule->set_timespan(timespanOf(_time));
    SchedulerTaskOptions* options = message->mutable_taskoptions();
    options->set_tasktype(SCHEDULER_SCAN);
    MsgScanConfig* scan = options->mutable_scanoptions();
    if (ScanType_IsValid(_type)) {
        scan->set_scantype(static_cast<ScanType>(_type));
    } else {
        qWarning() << "Invalid task scan type" << _type;
    }
    appendTexts(scan->mutable_scanpaths(), _scanpathes);
    appendTexts(scan->mutable_excludedpaths(), _exclusions);
    appendTexts(scan->mutable_excludedextensions(), _extensions);
    // QVariantMap iterates in ascending key order.
    for (auto option = _options.cbegin(); option != _options.cend(); ++option) {
        MsgArgsOptionBool* entry = scan->add_option();
        entry->set_key(option.key().toStdString());
        // Options travel as booleans only, so any other variant is reduced by toBool().
        entry->set_value(option.value().toBool());
    }
    return true;
}

bool TaskConfig::fromAPIMsg(const MsgArgsSchedulerTaskConfig* message)
{
    const SchedulerTaskConfig& schedule = message->schedulerconfig();
    _taskId = message->taskid();
    _name = QString::fromStdString(schedule.taskname());
    _enabled = schedule.enabled();
    _frequency = schedule.frequency();
    _day = schedule.day();
    _time = timeOf(schedule.timespan());
    const SchedulerTaskOptions& options = message->taskoptions();
    // The general fields above are already overwritten at this point; the scan fields below stay
    // as they were when this returns false.
    if (options.tasktype() != SCHEDULER_SCAN) {
        qWarning() << "TASK TYPE NOT SCAN!!!";
        return false;
    }
    const MsgScanConfig& scan = options.scanoptions();
    _type = scan.scantype();
    _scanpathes = textsOf(scan.scanpaths());
    _exclusions = textsOf(scan.excludedpaths());
    _extensions = textsOf(scan.excludedextensions());
    // Without clearing, options from an earlier fill would survive. If a key occurs twice in the
    // message, the last value wins.
    _options.clear();
    for (const MsgArgsOptionBool& option : scan.option()) {
        _options[QString::fromStdString(option.key())] = QVariant(option.value());
    }
    return true;
}

} // namespace Tivor::Gui
