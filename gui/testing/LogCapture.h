/*
 * Replaces Qt's process-wide message handler with one that appends to a list, and puts the former
 * one back at the end. Qt takes a plain function pointer, so the handler can capture nothing and
 * finds the list through the static sink().
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Tivor::Gui::Testing {

// Collects what the GUI code logs while it lives.
class LogCapture {
public:
    LogCapture()
    {
        // Set before the handler goes in, which may be called at once.
        sink() = &_lines;
        _previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { sink()->append(message); });
    }
    ~LogCapture()
    {
        // The handler goes first, as it would append through a null sink().
        qInstallMessageHandler(_previous);
        sink() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return _lines; }
    bool contains(const QString& text) const
    {
        for (const QString& line : _lines) {
            if (line.contains(text)) {
                return true;
            }
        }
        return false;
    }

private:
    static QStringList*& sink()
    {
        static QStringList* current = nullptr;
        return current;
    }
    QStringList _lines;
    QtMessageHandler _previous = nullptr;
};

} // namespace Tivor::Gui::Testing
