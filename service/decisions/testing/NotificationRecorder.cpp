/*
 * Listens on Poco's default notification centre and sorts what arrives into two logs. Reports, GUI
 * notices and questions go through the hook and into the kinds that waitFor counts; plain events
 * go into a separate list, without the hook and without waking waiters. Registration lasts from
 * constructor to destructor.
 */
#include "NotificationRecorder.h"

#include "Tivor/Sample/Sample.h"

namespace Tivor::Testing {

NotificationRecorder::NotificationRecorder() : _observer(*this, &NotificationRecorder::onNotification)
{
    Poco::NotificationCenter::defaultCenter().addObserver(_observer);
}

NotificationRecorder::~NotificationRecorder()
{
    Poco::NotificationCenter::defaultCenter().removeObserver(_observer);
}

void NotificationRecorder::onNotification(const Poco::AutoPtr<Poco::Notification>& notification)
{
    // The first matching type decides, and a notification of another type is dropped.
    std::string kind;
    int32_t question = -1;
    if (dynamic_cast<const NtfReport*>(notification.get()) != nullptr)
        kind = "report";
    else if (dynamic_cast<const NtfGUI*>(notification.get()) != nullptr)
        kind = "gui";
    else if (auto* ask = dynamic_cast<const NtfAskUser*>(notification.get()); ask != nullptr) {
        kind = "ask";
        question = ask->id;
    } else if (auto* event = dynamic_cast<const NtfEvent*>(notification.get()); event != nullptr) {
        std::string text;
        std::string path;
        for (const auto& property : event->message.properties()) {
            if (property.key() == Sample::KEY_EVENT_TEXT)
                text = property.value();
            else if (property.key() == Sample::FILEPATH)
                path = property.value();
        }
        // Returns without touching _kinds, so waitFor cannot be used to wait for a plain event.
        std::lock_guard lock(_mutex);
        _events.push_back(event->name + " " + text + " " + path);
        return;
    } else
        return;
    // Called without the lock, so a hook may use kinds or questions. It has finished before the
    // entry is added, so once waitFor counts a notification its hook is done.
    if (hook)
        hook(kind, question);
    {
        std::lock_guard lock(_mutex);
        _kinds.push_back(kind);
        // A question with a negative id appears in kinds but not here.
        if (question >= 0)
            _questions.push_back(question);
    }
    _changed.notify_all();
}

std::vector<std::string> NotificationRecorder::kinds() const
{
    std::lock_guard lock(_mutex);
    return _kinds;
}

std::vector<int32_t> NotificationRecorder::questions() const
{
    std::lock_guard lock(_mutex);
    return _questions;
}

std::vector<std::string> NotificationRecorder::events() const
{
    std::lock_guard lock(_mutex);
    return _events;
}

bool NotificationRecorder::waitFor(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _kinds.size() >= count; });
}

} // namespace Tivor::Testing
