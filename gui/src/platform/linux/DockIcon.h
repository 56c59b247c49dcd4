#pragma once

namespace Tivor::Gui {

// Linux desktops have no dock: the icon is a flag the application keeps, and a dock click
// never arrives.
class DockIcon {
public:
    bool isHidden() const { return _hidden; }
    void show() { _hidden = false; }
    void hide() { _hidden = true; }
    void setupDockClickHandler() {}

private:
    bool _hidden = true;
};

} // namespace Tivor::Gui
