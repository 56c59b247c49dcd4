#pragma once

// The cases over hx_gui's screens on an X display against hx_fake_service: the fake's usual
// answers, hx_gui started on the case's display, and readers of the test hook's text dump.
#include "FakeService.h"
#include "QmlWarnings.h"
#include "ScriptAnswers.h"

#include <hx/test/GuiHarness.h>
#include <hx/test/Installation.h>
#include <hx/test/TestSupport.h>
#include <service_api/service_api.pb.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Tivor::Gui::Testing {

using namespace std::chrono_literals;
using namespace Tivor::ServiceAPI;

inline constexpr int ModuleActive = 0;
inline constexpr int ModuleNotWorking = 0x40000000;
inline constexpr int KernelNeedsDiskAccess = 0x40000016;

inline std::string config(const std::string& key, const std::string& type, const std::string& value)
{
    return "\"" + key + "\": {\"type\": \"" + type + "\", \"value\": " + value + "}";
}

struct Module {
    std::string name;
    bool state;
    int code;
};

// "Diagnostic.getModuleStatus" answering each module asked for with its own status.
inline std::string moduleRoute(const std::vector<Module>& modules)
{
    std::string answers;
    for (const Module& module : modules) {
        MsgArgsModuleList asked;
        asked.add_modulename(module.name);
        MsgArgsModuleStatus status;
        ModuleStatusInfo* item = status.add_items();
        item->set_modulename(module.name);
        item->set_state(module.state);
        item->set_statuscode(module.code);
        answers += std::string(answers.empty() ? "" : ",") + "{\"request_hex\": \""
            + hx::test::toHex(asked.SerializeAsString()) + "\", \"result_hex\": \""
            + hx::test::toHex(status.SerializeAsString()) + "\"}";
    }
    return route("Diagnostic.getModuleStatus", answers);
}

inline std::string levels(const std::string& text)
{
    MsgArgsLogLevels levels;
    levels.set_logconfigurationstring(text);
    return resultAnswer(levels);
}

// The lines of the dump that start with `prefix`, the rest of each.
inline std::vector<std::string> dumpLines(const std::string& dump, const std::string& prefix)
{
    std::vector<std::string> found;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line.substr(prefix.size()));
        }
    }
    return found;
}

struct Point {
    int x = -1;
    int y = -1;
    bool valid() const { return x >= 0; }
};

inline Point parsePoint(const std::string& text)
{
    Point point;
    if (std::sscanf(text.c_str(), "%d,%d", &point.x, &point.y) != 2) {
        return {};
    }
    return point;
}

// Where a named item of that window is ("item" lines).
inline Point itemAt(const std::string& dump, const std::string& window, const std::string& name)
{
    const std::vector<std::string> found = dumpLines(dump, "item\t" + window + "\t" + name + "\t");
    return found.empty() ? Point{} : parsePoint(found.front());
}

// What a named item of that window covers ("box" lines): x, y, width, height; empty when the
// item is not shown.
inline std::vector<int> boxOf(const std::string& dump, const std::string& window, const std::string& name)
{
    const std::vector<std::string> found = dumpLines(dump, "box\t" + window + "\t" + name + "\t");
    std::vector<int> box(4, -1);
    if (found.empty()
        || std::sscanf(found.front().c_str(), "%d,%d,%d,%d", &box[0], &box[1], &box[2], &box[3]) != 4) {
        return {};
    }
    return box;
}

// Whether the box lies whole inside the other one.
inline bool inside(const std::vector<int>& box, const std::vector<int>& outer)
{
    return box.size() == 4 && outer.size() == 4 && box[0] >= outer[0] && box[1] >= outer[1]
        && box[0] + box[2] <= outer[0] + outer[2] && box[1] + box[3] <= outer[1] + outer[3];
}

// Where a single-line text of that window is ("at" lines).
inline Point textAt(const std::string& dump, const std::string& window, const std::string& text)
{
    const std::vector<std::string> found = dumpLines(dump, "at\t" + window + "\t" + text + "\t");
    return found.empty() ? Point{} : parsePoint(found.front());
}

inline bool hasText(const std::string& dump, const std::string& text)
{
    return dump.find("\t" + text + "\n") != std::string::npos;
}

// The geometry of the first window of that title: x, y, width, height.
inline std::vector<int> windowGeometry(const std::string& dump, const std::string& title)
{
    const std::vector<std::string> found = dumpLines(dump, "window\t" + title + "\t");
    std::vector<int> geometry(4, -1);
    if (found.empty() || std::sscanf(found.front().c_str(), "%d,%d,%d,%d", &geometry[0], &geometry[1],
                                     &geometry[2], &geometry[3]) != 4) {
        return {};
    }
    return geometry;
}

inline int windowCount(const std::string& dump, const std::string& title)
{
    return static_cast<int>(dumpLines(dump, "window\t" + title + "\t").size());
}

class GuiScreenCase : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (service || installation) {
            EXPECT_EQ(qmlWarnings(log()), "") << "QML warnings in hx_gui.log";
        }
        // A case that stopped the service itself leaves none.
        if (installedService) {
            hx::test::stopService(installedService);
        }
    }

    // The fake's answers: the modules, the reports and the configuration of a protected
    // computer, unless the case gives its own.
    void serve(const std::vector<Module>& modules = {{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}},
               const std::string& configuration = "", const std::string& routes = "")
    {
        MsgArgsStatCounters counters;
        counters.set_totalscanned(12345);
        counters.set_totaldetected(7);
        std::string table = config("product.name", "string", "\"Halvex\"") + ","
            + config("product.version", "string", "\"01.2.3\"") + "," + config("product.build.version", "string", "\"4711\"");
        if (configuration.find("\"product.language\"") == std::string::npos) {
            table += "," + config("product.language", "string", "\"eng\"");
        }
        const std::vector<std::pair<std::string, std::string>> defaults{{"protection.av.enable", "true"},
            {"protection.url.malware.enable", "true"}, {"module.vpn.available", "true"}, {"module.vpn.enable", "true"}};
        for (const auto& [key, value] : defaults) {
            if (configuration.find("\"" + key + "\"") == std::string::npos) {
                table += "," + config(key, "bool", value);
            }
        }
        // The case's own routes replace these.
        std::string script = moduleRoute(modules);
        const std::vector<std::pair<std::string, std::string>> usual{
            {"Logger.getModulesLogLevel", levels("all:1,hx_gui:1")}, {"Reports.getEventsCount", emptyAnswer()},
            {"Reports.getStatCounters", resultAnswer(counters)}, {"Quarantine.getItemsCount", emptyAnswer()}};
        for (const auto& [name, answer] : usual) {
            if (routes.find("\"" + name + "\"") == std::string::npos) {
                script += "," + route(name, answer);
            }
        }
        service = std::make_unique<FakeService>(script + (routes.empty() ? "" : "," + routes),
            table + (configuration.empty() ? "" : "," + configuration));
    }

    // hx_gui against the fake, with the build's images unless a look variant replaces them;
    // systemctl and xdg-open are recorders first on the path.
    void startGui(const std::map<std::string, std::string>& look = {})
    {
        harness.useData(service->dataDir());
        harness.setEndpoint(service->endpoint());
        hx::test::makeFolders(service->dataDir() + "/share");
        ::unlink((service->dataDir() + "/share/resources.dat").c_str());
        if (look.empty()) {
            const std::string program = hx::test::programPath("hx_gui");
            const std::string images = program.substr(0, program.rfind('/')) + "/../share/resources.0.dat";
            ASSERT_EQ(::symlink(images.c_str(), (service->dataDir() + "/share/resources.dat").c_str()), 0);
        } else {
            harness.lookVariant(service->dataDir(), look);
        }
        recordSystemTools();
        if (harness.display().empty()) {
            harness.startDisplay();
        }
        harness.startGui();
    }

    // hx_gui against a real hx_service on a provisioned installation (see
    // GuiHarness::startGuiWithService), with the recorders of startGui(). A case that needs the
    // installation before the service makes it first.
    void startGuiWithService(const std::vector<std::string>& launcher = {},
                             const std::vector<std::string>& switches = hx::test::Installation::quietSwitches())
    {
        recordSystemTools();
        if (!installation) {
            installation = std::make_unique<hx::test::Installation>();
        }
        installedService = harness.startGuiWithService(*installation, launcher, switches);
        ASSERT_TRUE(installedService);
    }

    // systemctl and xdg-open as recorders first on hx_gui's path: a case never starts a unit
    // or a browser of the machine.
    void recordSystemTools()
    {
        const std::string bin = harness.dir() / "bin";
        hx::test::makeFolders(bin);
        for (const char* tool : {"systemctl", "xdg-open"}) {
            hx::test::writeFile(bin + "/" + tool, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + (harness.dir() / tool)
                                                      + ".txt\"\nexit 0\n");
            ::chmod((bin + "/" + tool).c_str(), 0700);
        }
        harness.setGuiEnv("HX_GUI_SYSTEMCTL", bin + "/systemctl");
        harness.setGuiEnv("PATH", bin + ":" + std::getenv("PATH"));
    }

    std::string opened()
    {
        const std::string path = harness.dir() / "xdg-open.txt";
        return hx::test::fileExists(path) ? hx::test::readFile(path) : std::string();
    }

    std::string log()
    {
        return hx::test::fileExists(harness.logPath()) ? hx::test::readFile(harness.logPath()) : std::string();
    }

    std::string describe()
    {
        return "gui stderr:\n" + harness.gui().err() + "log:\n" + log();
    }

    std::string visibleUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout = 30s)
    {
        return harness.visibleUntil(done, timeout);
    }

    // The start screen once its statistics tile has its status.
    std::string startScreen(const std::string& status = "PROTECTED")
    {
        return visibleUntil([&](const std::string& seen) { return hasText(seen, status); });
    }

    bool clickItem(const std::string& window, const std::string& name)
    {
        const Point point = itemAt(harness.visibleTexts(), window, name);
        return point.valid() && harness.click(point.x, point.y);
    }

    // Opens the combo box and clicks the entry in its drop-down (a window without a title), then
    // waits for the box to show it. The drop-down is placed so that the current entry lies over the
    // box, and a loaded display can draw it once before it moves there: the entry is clicked only
    // where two dumps in a row agree, and a click that still picked another entry is tried again.
    // Now and then xdotool's click on the box leaves no drop-down (its press and release come at
    // once); that click is tried again too.
    bool chooseEntry(const std::string& window, const std::string& box, const std::string& entry)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!clickItem(window, box)) {
                return false;
            }
            Point previous;
            Point at;
            hx::test::eventually(
                [&] {
                    previous = at;
                    at = textAt(harness.visibleTexts(5s), "", entry);
                    return at.valid() && previous.valid() && at.x == previous.x && at.y == previous.y;
                },
                10s);
            if (!at.valid()) {
                continue;
            }
            if (!harness.click(at.x, at.y)) {
                return false;
            }
            const std::string dump = visibleUntil(
                [&](const std::string& seen) { return !textAt(seen, "", entry).valid() && textAt(seen, window, entry).valid(); },
                5s);
            if (textAt(dump, window, entry).valid()) {
                return true;
            }
        }
        return false;
    }

    bool clickText(const std::string& window, const std::string& text)
    {
        const std::string dump = visibleUntil([&](const std::string& seen) { return textAt(seen, window, text).valid(); }, 10s);
        const Point point = textAt(dump, window, text);
        return point.valid() && harness.click(point.x, point.y);
    }

    // The installation outlives the harness, whose hx_gui is its client.
    std::unique_ptr<hx::test::Installation> installation;
    hx::test::GuiHarness harness;
    std::unique_ptr<FakeService> service;
    std::unique_ptr<hx::test::ChildProcess> installedService;
};

} // namespace Tivor::Gui::Testing
