#pragma once

#include <QList>
#include <QObject>

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

class TaskConfig;

// The screens' gateway to the service's scheduled tasks: one "Scheduler" request per operation.
// It keeps no pointer to the task objects it is given.
class Scheduler : public QObject {
    Q_OBJECT
public:
    Scheduler(ServiceAPI::ServiceAPIClient* client, QObject* parent = nullptr);

    Q_INVOKABLE QList<int> list();
    // The new task's id, or -1; the caller stores it in the object.
    Q_INVOKABLE int addTask(Tivor::Gui::TaskConfig* taskConfig);
    // The task's id, or -1.
    Q_INVOKABLE int updateTask(Tivor::Gui::TaskConfig* taskConfig);
    Q_INVOKABLE bool getConfig(int taskId, Tivor::Gui::TaskConfig* taskConfig);
    Q_INVOKABLE bool deleteTask(int taskId);

private:
    ServiceAPI::ServiceAPIClient* _client;
};

} // namespace Tivor::Gui
