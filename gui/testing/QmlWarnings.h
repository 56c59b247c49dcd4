#pragma once

#include <array>
#include <string>
#include <string_view>

namespace Tivor::Gui::Testing {

// Whether a line of output or of hx_gui.log is a QML warning, which every GUI test treats as
// a failure: a screen that logs one has a fault even when it looks right. A text filled with
// fewer values than it has places (Qt's "QString::arg" warnings, from a screen's arg() as from
// C++) counts too: the user reads a text with a value missing.
inline bool isQmlWarning(std::string_view line)
{
    static constexpr std::array<std::string_view, 7> marks{"ReferenceError", "TypeError", "Binding loop",
        "Cannot open", "is not a type", "Unable to assign", "QString::arg:"};
    for (std::string_view mark : marks) {
        if (line.find(mark) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// The QML warnings among the lines of a text, one per line; empty when there are none.
inline std::string qmlWarnings(std::string_view text)
{
    std::string found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (isQmlWarning(line)) {
            found.append(line).append("\n");
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return found;
}

} // namespace Tivor::Gui::Testing
