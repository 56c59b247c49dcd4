#pragma once

#include "IssueSources.h"

#include <QObject>

namespace Tivor::Gui {

class ProtectionIssuesList;

// Issue 4 (engine variant) while the engine module is not loaded.
class QivapiStatusHandler : public QObject {
    Q_OBJECT
public:
    QivapiStatusHandler(ProtectionIssuesList* list, IssueSources sources, QObject* parent = nullptr);

public slots:
    void updateStatus();
    void qivapiHandler(bool isConnected);

private:
    ProtectionIssuesList* _list;
    IssueSources _sources;
};

// Issue 10 while permanent protection is off, except in managed products.
class AVStatusHandler : public QObject {
    Q_OBJECT
public:
    AVStatusHandler(ProtectionIssuesList* list, IssueSources sources, QObject* parent = nullptr);

public slots:
    void updateStatus();
    void avHandler(bool enabled);

private:
    ProtectionIssuesList* _list;
    IssueSources _sources;
};

// Issue 2 while the service runs in safe mode.
class SafeModeHandler : public QObject {
    Q_OBJECT
public:
    SafeModeHandler(ProtectionIssuesList* list, IssueSources sources, QObject* parent = nullptr);

signals:
    void requestSafeRestart();

public slots:
    void updateStatus();

private:
    ProtectionIssuesList* _list;
    IssueSources _sources;
};

} // namespace Tivor::Gui
