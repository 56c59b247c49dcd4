// hx_gui's start-up on an X display with hx_fake_service up and the first start done: the
// median over 5 runs of the time from exec to the mapped main window (xdotool search --sync),
// against the anchor timed the same way: a bare QQuickWidget program with an empty QML file.
#include "FakeService.h"

#include <hx/test/GuiHarness.h>
#include <hx/test/TestSupport.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Tivor::Gui::Testing::FakeService;

constexpr int Runs = 5;

double medianMs(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds from the start of `start` until a window named exactly `title` is mapped.
double timeToWindow(hx::test::GuiHarness& harness, const std::function<hx::test::ChildProcess&()>& start,
                    const std::string& title)
{
    const auto begin = std::chrono::steady_clock::now();
    hx::test::ChildProcess& child = start();
    const hx::test::ChildResult found = hx::test::runChild(
        {"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, harness.xOptions(), 60s);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    child.sendSignal(SIGTERM);
    child.wait(20s);
    if (found.exitCode != 0) {
        std::fprintf(stderr, "startup_bench: no window \"%s\"\n", title.c_str());
        std::exit(1);
    }
    return ms;
}

} // namespace

int main()
{
    FakeService service("", "\"product.name\": {\"type\": \"string\", \"value\": \"Halvex\"}");
    hx::test::GuiHarness harness;
    harness.useData(service.dataDir());
    harness.setEndpoint(service.endpoint());
    const std::string program = hx::test::programPath("hx_gui");
    const std::string images = program.substr(0, program.rfind('/')) + "/../share/resources.0.dat";
    hx::test::makeFolders(service.dataDir() + "/share");
    ::unlink((service.dataDir() + "/share/resources.dat").c_str());
    if (::symlink(images.c_str(), (service.dataDir() + "/share/resources.dat").c_str()) != 0) {
        return 1;
    }
    harness.startDisplay();

    std::unique_ptr<hx::test::ChildProcess> anchor;
    std::vector<double> gui;
    std::vector<double> bare;
    for (int run = 0; run < Runs; ++run) {
        bare.push_back(timeToWindow(
            harness,
            [&]() -> hx::test::ChildProcess& {
                anchor = std::make_unique<hx::test::ChildProcess>(
                    std::vector<std::string>{hx::test::programPath("hx_quick_anchor")}, harness.xOptions());
                return *anchor;
            },
            "QuickAnchor"));
        gui.push_back(timeToWindow(harness, [&]() -> hx::test::ChildProcess& { return harness.startGui(); }, "Halvex"));
    }
    const double guiMs = medianMs(gui);
    const double bareMs = medianMs(bare);
    std::printf("startup_bench: median of %d runs, exec to mapped window\n", Runs);
    std::printf("  hx_gui:                                   %.0f ms\n", guiMs);
    std::printf("  bare QQuickWidget, empty QML (reference): %.0f ms\n", bareMs);
    std::printf("  ratio hx_gui/bare: %.2f\n", bareMs > 0 ? guiMs / bareMs : 0.0);
    return 0;
}
