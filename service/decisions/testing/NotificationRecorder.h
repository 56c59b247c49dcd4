#pragma once

#include "Tivor/Notify/Notifications.h"

#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Tivor::Testing {

// Observes the process-wide notification centre while it lives and keeps the event
// notifications (NtfReport, NtfGUI, NtfAskUser) that reach it. A hook, when set, runs on
// the posting thread before the notification is kept, with the question's id (-1 for the
// others).
class NotificationRecorder {
public:
    NotificationRecorder();
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    // "report", "gui" or "ask" for each notification, in order.
    std::vector<std::string> kinds() const;
    // Ids of the questions, in order.
    std::vector<int32_t> questions() const;
    // The plain event notifications (no report, GUI notice or question), each as
    // "<name> <event text> <file path>", in order.
    std::vector<std::string> events() const;
    bool waitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    std::function<void(const std::string& kind, int32_t question)> hook;

private:
    void onNotification(const Poco::AutoPtr<Poco::Notification>& notification);

    Poco::NObserver<NotificationRecorder, Poco::Notification> _observer;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<std::string> _kinds;
    std::vector<int32_t> _questions;
    std::vector<std::string> _events;
};

} // namespace Tivor::Testing
