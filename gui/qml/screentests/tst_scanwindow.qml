import QtQuick 2.15
import QtTest 1.15
import "../windows"

Item {
    id: appWindow
    width: 800
    height: 600

    Component {
        id: scanWindow
        ScanWindow { }
    }

    TestCase {
        name: "ScanWindow"
        when: windowShown

        function init() {
            scaner.starts = []
        }

        function cleanup() {
            config.clear()
            compare(qmlWarnings.count, 0, qmlWarnings.text)
        }

        // What each kind of scan asks the service for, and how the window names it. Anything but
        // the two fixed kinds is the user's own choice of paths.
        function test_each_kind_starts_its_paths_with_its_scan_type_data() {
            return [
                { tag: "critical", type: "critical", chosen: [], areas: ["/usr/bin", "/etc"],
                  paths: ["/usr/bin", "/etc"], scanType: 0, caption: "CRITICAL\nAREAS", image: "ui.tiles.icon.critical" },
                { tag: "critical without areas", type: "critical", chosen: ["/tmp"], areas: [],
                  paths: [], scanType: 0, caption: "CRITICAL\nAREAS", image: "ui.tiles.icon.critical" },
                { tag: "in depth", type: "depth", chosen: ["/tmp"], areas: ["/etc"],
                  paths: ["/"], scanType: 1, caption: "IN\nDEPTH", image: "ui.tiles.icon.depth" },
                { tag: "custom", type: "custom", chosen: ["/tmp/a b", "/tmp/\u00e9"], areas: ["/etc"],
                  paths: ["/tmp/a b", "/tmp/\u00e9"], scanType: 2, caption: "MADE\nFOR YOU", image: "ui.tiles.icon.custom" },
                { tag: "unknown kind", type: "", chosen: ["/srv"], areas: ["/etc"],
                  paths: ["/srv"], scanType: 2, caption: "MADE\nFOR YOU", image: "ui.tiles.icon.custom" }
            ]
        }
        function test_each_kind_starts_its_paths_with_its_scan_type(data) {
            config.setValue("protection.av.critical.areas.list", data.areas)
            var window = createTemporaryObject(scanWindow, appWindow, { "type": data.type, "areaList": data.chosen,
                                                                         "excludePathList": ["/proc"],
                                                                         "excludeExtensionsList": ["iso"] })
            window.showScreen()
            compare(scaner.starts.length, 1)
            var started = scaner.starts[0]
            compare(started.paths, data.paths)
            compare(started.type, data.scanType)
            compare(started.excluded, ["/proc"])
            compare(started.extensions, ["iso"])
            compare(window.areaList, data.paths)
            compare(window.scanText, data.caption)
            compare(window.imageKey, data.image)
            verify(window.scanID !== -1)
        }
    }
}
