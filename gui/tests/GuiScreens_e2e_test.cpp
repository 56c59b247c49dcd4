// hx_gui's screens on an X display against hx_fake_service: the scan window, the quarantine,
// statistics, report, safe-browsing, settings and VPN screens, driven through xdotool at the
// places the test hook's dump gives; then the antivirus switch and forwarded scans against a
// real hx_service. Every case fails on any QML warning in the log.
#include "GuiScreenCase.h"
#include "EventWait.h"

#include <hx/test/FakeWebService.h>
#include <hx/test/KctlPeer.h>
#include <Tivor/ServiceAPIClient/Request.h>
#include <hx/test/Base64.h>

#include <Poco/Base64Encoder.h>

#include <QString>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace Tivor::Gui::Testing;
using namespace Tivor::ServiceAPI;

// Drives hx_gui by pointer and keyboard and judges it from two sides: the text dump of its
// windows, and the requests the service received. A case against the fake scripts the answers with
// serve(), starts the program, clicks where a dump places an item and waits for the next dump,
// while the post helpers push what a service would announce. The waits hand back a dump without
// failing, so a case asserts on that dump afterwards. The second fixture runs a real service and
// leaves the service pointer null, so its cases cannot use the helpers that post notifications or
// read the fake's records.
constexpr int ForwardedScanId = 7;

// Adds to the base case the canned answers, notification posts and screen walks that the cases
// share. The static helpers build script text and need no running program; the others need serve()
// to have run, and those that click or dump also need startGui().
class GuiScreensTest : public GuiScreenCase {
protected:
    // The id given here is the one the scan window follows afterwards, so postState() and
    // postProgress() have to be called with the same number.
    static std::string scanIdAnswer(int id)
    {
        MsgArgsScanId scan;
        scan.set_scanid(id);
        return resultAnswer(scan);
    }

    // Pushes a state change unasked, as a notification and not as an answer. The window moves on
    // from "STARTING SCAN..." only when SCAN_STATE_RUNNING arrives this way, so a case posts each
    // step of a scan itself.
    void postState(int id, ScanState state)
    {
        NtfScanStateChanged changed;
        changed.set_scanid(id);
        changed.set_scanstate(state);
        service->post(changed);
    }

    // The window shows progress as the number of files analysed and treats as the number of
    // threats; progress over total gives the covered part of the circle, so 50 of 200 covers a
    // quarter.
    void postProgress(int id, int progress, int total, int treats)
    {
        NtfScanProgress progressed;
        progressed.set_scanid(id);
        progressed.set_progress(progress);
        progressed.set_total(total);
        progressed.set_treats(treats);
        service->post(progressed);
    }

    // Looks for the text in the scan window alone, so the same words in the main window do not end
    // the wait. Nothing is asserted here: a caller that depends on the text checks the returned
    // dump again.
    std::string scanWindowShows(const std::string& text)
    {
        return visibleUntil([&](const std::string& seen) { return textAt(seen, ScanTitle, text).valid(); });
    }

    // Waits for a request on the route, with exactly these bytes when dataHex is given. An empty
    // dataHex accepts whatever data came, so this cannot prove that a request carried no data.
    bool recorded(const std::string& route, const std::string& dataHex = {}, std::chrono::milliseconds timeout = 20s)
    {
        RecordedRequest found;
        return service->waitForRecord(
            route, found, [&](const RecordedRequest& record) { return dataHex.empty() || record.dataHex == dataHex; },
            timeout);
    }

    // Counts what has arrived at this moment and does not wait. To show that a click sent nothing,
    // let some time pass or wait for a later request first, otherwise a request still on its way
    // goes unnoticed.
    int count(const std::string& route)
    {
        int found = 0;
        for (const RecordedRequest& record : service->records()) {
            found += record.route == route ? 1 : 0;
        }
        return found;
    }

    // The statistics screen, zoomed out of its tile.
    std::string statisticsScreen(const std::string& status = "PROTECTED")
    {
        std::string dump = startScreen(status);
        // The tile's caption doubles as its click target. The dump's whole-field match in
        // hasText() keeps the default "PROTECTED" from being satisfied by "NOT PROTECTED", which
        // is why the status is a parameter.
        const Point tile = textAt(dump, "Halvex", "ANTIVIRUS");
        EXPECT_TRUE(tile.valid()) << dump;
        harness.click(tile.x, tile.y);
        visibleUntil([](const std::string& seen) { return hasText(seen, "Scheduled scans"); });
        // The zoom ends.
        std::this_thread::sleep_for(500ms);
        // A second dump is taken because the one that ended the wait may hold positions from the
        // middle of the zoom, and callers click at the places this one gives.
        return harness.visibleTexts();
    }

    // Fills one quarantine entry and returns its bytes, which quarantineRoutes() parses back into
    // a list. The cases tell entries apart by type, detection and path; the other values are the
    // same for both.
    static std::string quarantineItem(const std::string& type, const std::string& detection, const std::string& path)
    {
        QuarantineInfo item;
        // The name is what follows the last slash, so "/home/user/suspect.bin" gives
        // "suspect.bin". A path without a slash stays whole, because npos + 1 wraps to 0.
        item.set_filename(path.substr(path.rfind('/') + 1));
        // Days since 15 October 1582 times seconds times 100-ns ticks: day 159769 is 21 March
        // 2020. The unsigned long long factors keep the product, about 1.38e17, from overflowing
        // an int.
        item.set_entrydate(159769ULL * 86400ULL * 10000000ULL);
        item.set_originalpath(path);
        item.set_malwaretype(type);
        item.set_malwaresubtype("");
        item.set_malwareid("4242");
        item.set_detectionid(detection);
        item.set_recommendedaction("");
        item.set_excluded(false);
        item.mutable_discardinfo()->set_flags(0);
        item.set_quarantineid(1);
        return item.SerializeAsString();
    }

    // One entry of a route's answers that applies to a request with exactly these bytes. An answer
    // without request_hex, put after the keyed ones, serves the requests they do not match.
    static std::string keyedAnswer(const std::string& requestHex, const std::string& resultBytes)
    {
        return "{\"request_hex\": \"" + requestHex + "\", \"result_hex\": \"" + hx::test::toHex(resultBytes) + "\"}";
    }

    // Answers the two lists the quarantine window asks for by a number in field 1. In protobuf
    // bytes 08 is field 1 as a varint, so "0802" asks with 2 and gets the two quarantined files,
    // and "0801" asks with 1 and gets a count of none for the recovered ones.
    static std::string quarantineRoutes()
    {
        MsgArgsQuarantineItemInfo quarantined;
        // The two entries differ in type and detection on purpose: the window has to show one name
        // as plain text and the other as a link, and the case counts one of each.
        quarantined.add_items()->ParseFromString(quarantineItem("20", "0", "/home/user/suspect.bin"));
        quarantined.add_items()->ParseFromString(quarantineItem("101", "1", "/home/user/malware.exe"));
        MsgArgsQuarantineCount two;
        two.set_num(2);
        MsgArgsQuarantineCount none;
        none.set_num(0);
        // The count and the list are separate routes and have to agree: the window's headline
        // takes the number from getItemsCount while its rows come from getItems. The last answer
        // of both routes is the unkeyed one, a zero count and an empty list.
        return route("Quarantine.getItemsCount", keyedAnswer("0802", two.SerializeAsString()) + ","
                         + keyedAnswer("0801", none.SerializeAsString()) + "," + resultAnswer(none))
            + "," + route("Quarantine.getItems", keyedAnswer("0802", quarantined.SerializeAsString()) + ","
                          + resultAnswer(MsgArgsQuarantineItemInfo()))
            + "," + route("Quarantine.restoreItem", emptyAnswer());
    }

    // Builds the answer behind the detection chart. With no categories the file entry is still
    // there but holds nothing to draw, which is the case of the "No detections" text.
    static std::string diagram(const std::vector<std::pair<std::string, int>>& categories)
    {
        MsgArgsEventsCount counts;
        EventsCount* files = counts.add_eventscount();
        files->set_eventtype("file");
        // The entry's own count stays 0 even when categories follow, so a chart drawn from this
        // answer takes its shares from the category counts.
        files->set_count(0);
        for (const auto& [category, count] : categories) {
            CategoryEventsCount* entry = files->add_categoryeventscount();
            entry->set_category(category);
            entry->set_eventscount(count);
        }
        return resultAnswer(counts);
    }

    // One day in 100-ns ticks: 86400 seconds times 10,000,000 is 864,000,000,000, which needs the
    // long long factors.
    static constexpr long long DayTicks = 86400LL * 10000000LL;

    // Appends the event at the end of the report, so the order of the calls is the order in which
    // the GUI receives the events. Properties are keyed by number, and the caller chooses which
    // ones an event has.
    static void addEvent(MsgArgsReport& report, int id, long long date, const std::vector<std::pair<int, std::string>>& properties)
    {
        NtfEvent* event = report.add_events();
        event->set_id(id);
        event->set_date(date);
        event->set_name("EVENT");
        event->set_sampleid(-1);
        for (const auto& [key, value] : properties) {
            NtfEvent::PropertyEntry* entry = event->add_properties();
            entry->set_key(key);
            entry->set_value(value);
        }
    }

    // Report events: blocked links a day apart and a detected file.
    static std::string reportEvents(int links)
    {
        MsgArgsReport report;
        report.mutable_range()->set_begin(0);
        // Day 159769 is 21 March 2020. Link i is dated i days later, so with six links the newest,
        // blocked5, falls on 26 March.
        const long long start = 159769LL * DayTicks;
        // Newest first, as the service answers a limited request.
        for (int i = links - 1; i >= 0; --i) {
            // Even numbers are malicious links and odd ones phishing, so two links are enough to
            // bring both kinds onto the screen.
            addEvent(report, i, start + i * DayTicks, {{TYPE, "url"}, {URL, "http://blocked" + std::to_string(i) + ".test/"},
                                                       {MALWARE_TYPE, i % 2 == 0 ? "MaliciousUrl" : "Phishing"}});
        }
        // The file comes last and shares its date with link 0. Its id of 100 stays clear of the
        // link ids as long as a case asks for no more than 100 links.
        addEvent(report, 100, start, {{TYPE, "file"}, {FILENAME, "/home/user/Dropper.exe"}, {MALWARE_TYPE, "100"}, {EVENT_KEY_5E000108, "3"}});
        return resultAnswer(report);
    }

    // A detected file by its path and the day of its detection; datedReportEvents() turns the day
    // into ticks and rowOrder() finds the row by the path.
    struct DatedFile {
        std::string path;
        long long days; // since the first day of the Gregorian calendar, 15 October 1582
    };

    // Detected files whose origin dates follow neither the order they come in, nor the order of
    // their shown dates (day first), nor the order of their names. One name is not ASCII.
    static const std::vector<DatedFile>& datedFiles()
    {
        // A sort by origin date gives alpha, zeta, mid with the newest first. The shown day
        // numbers would give zeta, alpha, mid, the names alpha, mid, zeta, and the order of
        // arrival is zeta, mid, alpha, so a sort by the wrong key is visible. A new entry has to
        // keep these orders apart.
        static const std::vector<DatedFile> files{{"/home/user/zeta-caf\xC3\xA9.exe", 159753}, // 05-Mar-2020
                                                  {"/home/user/mid.exe", 159655}, // 28-Nov-2019
                                                  {"/home/user/alpha.exe", 160074}}; // 20-Jan-2021
        return files;
    }

    // Sends the files in the order of datedFiles(), which is not by date, so rows that appear
    // newest first were sorted by the window itself.
    static std::string datedReportEvents()
    {
        MsgArgsReport report;
        report.mutable_range()->set_begin(0);
        int id = 200;
        for (const DatedFile& file : datedFiles()) {
            // Midday, so that no time zone moves the day.
            addEvent(report, id++, file.days * DayTicks + DayTicks / 2,
                {{TYPE, "file"}, {FILENAME, file.path}, {MALWARE_TYPE, "100"}, {EVENT_KEY_5E000108, "3"}});
        }
        return resultAnswer(report);
    }

    // The dated files top down as the window's rows show them; shorter while a row is missing.
    static std::vector<std::string> rowOrder(const std::string& dump, const std::string& window)
    {
        // Keyed by the vertical position, so walking the map goes down the window. A multimap
        // keeps two rows that report the same height, where a plain map would drop one and make
        // the result look like a missing row.
        std::multimap<int, std::string> byHeight;
        for (const DatedFile& file : datedFiles()) {
            for (const std::string& line : dumpLines(dump, "at\t" + window + "\t")) {
                // The row wraps the path in other words, such as "found in", so the path is
                // searched inside the line and not compared with the whole text.
                if (line.find(file.path) != std::string::npos) {
                    // An "at" line ends with a tab and "x,y", so what follows the last tab is the
                    // position even if the text before it is long.
                    byHeight.emplace(parsePoint(line.substr(line.rfind('\t') + 1)).y, file.path);
                    // Leaving at the first hit counts a file once, even when more than one text on
                    // the window holds its path.
                    break;
                }
            }
        }
        std::vector<std::string> order;
        for (const auto& entry : byHeight) {
            order.push_back(entry.second);
        }
        return order;
    }

    // The settings screen through the options menu.
    std::string settingsScreen(const std::string& status = "PROTECTED", const std::string& proxyTitle = "PROXY CONFIGURATION")
    {
        // Waiting for the status first makes sure the main screen is up before the menu is
        // clicked. A case with the antivirus off passes "NOT PROTECTED", since the default would
        // never show.
        startScreen(status);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns a string. A failed click is reported and the
        // walk goes on.
        EXPECT_TRUE(clickItem("Halvex", "menuButton"));
        EXPECT_TRUE(clickText("Halvex", "Configuration"));
        visibleUntil([&](const std::string& seen) { return hasText(seen, proxyTitle); });
        // The slide ends.
        std::this_thread::sleep_for(1s);
        return harness.visibleTexts();
    }

    // The configuration writes of that route, in order, as "key=value".
    std::vector<std::string> writes(const std::string& route)
    {
        // Decodes the recorded bytes with the message type that belongs to the route, so a case
        // can compare whole lists and catch a missing, repeated or misordered write at once.
        std::vector<std::string> found;
        for (const RecordedRequest& record : service->records()) {
            if (record.route != route) {
                continue;
            }
            const std::string data = hx::test::fromHex(record.dataHex);
            if (route == "Configuration.setBool") {
                MsgArgsOptionBool option;
                option.ParseFromString(data);
                found.push_back(option.key() + "=" + (option.value() ? "true" : "false"));
            } else if (route == "Configuration.setString") {
                MsgArgsOptionString option;
                option.ParseFromString(data);
                found.push_back(option.key() + "=" + option.value());
            } else if (route == "Configuration.setInt") {
                MsgArgsOptionInt option;
                option.ParseFromString(data);
                found.push_back(option.key() + "=" + std::to_string(option.value()));
            } else {
                // Other routes give their own name once per request. That makes the size of the
                // result a count of the writes, which is how the list writes of the extension
                // exclusions are waited for.
                found.push_back(route);
            }
        }
        return found;
    }

    // Opens a folder of the file chooser with a double click until its `child` shows: on a
    // loaded machine two clicks can arrive too far apart to count as one double click.
    bool expandInChooser(const std::string& chooser, const std::string& folder, const std::string& child)
    {
        // Up to four tries of five seconds each. The folder is looked up anew every time, as a row
        // can have moved since the last dump.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const Point at = textAt(harness.visibleTexts(), chooser, folder);
            if (!at.valid() || !harness.doubleClick(at.x, at.y)) {
                return false;
            }
            const std::string dump = visibleUntil([&](const std::string& seen) { return textAt(seen, chooser, child).valid(); }, 5s);
            if (textAt(dump, chooser, child).valid()) {
                return true;
            }
        }
        return false;
    }

    // Ticks the check box of that row of the file chooser: the text-less item on the name's line.
    bool pickInChooser(const std::string& chooser, const std::string& row)
    {
        // Name and check box are both taken from one dump, so that their heights can be compared
        // exactly.
        const std::string dump = harness.visibleTexts();
        const Point name = textAt(dump, chooser, row);
        Point box;
        // The two tabs in a row ask for lines whose text is empty, which is how a check box
        // appears in the dump.
        for (const std::string& line : dumpLines(dump, "at\t" + chooser + "\t\t")) {
            const Point at = parsePoint(line);
            // The box has to be on the name's own line and to its left. If several fit, the last
            // one in the dump is used, and without one the point stays invalid and the function
            // returns false.
            if (at.y == name.y && at.x < name.x) {
                box = at;
            }
        }
        return name.valid() && box.valid() && harness.click(box.x, box.y);
    }

    // Types into the focused field of a widget dialog until the dump shows the whole text there:
    // keys that come before a new dialog has the keyboard are lost.
    bool typeInDialog(const std::string& text)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Selecting everything first makes a retry replace what an earlier try left behind.
            // Without it, a half-received path would be followed by the whole one.
            if (!harness.key("ctrl+a") || !harness.type(text)) {
                return false;
            }
            // The text has to be a whole field of the dump, so a path that lost its first
            // characters does not pass as typed.
            if (hasText(visibleUntil([&](const std::string& seen) { return hasText(seen, text); }, 5s), text)) {
                return true;
            }
        }
        return false;
    }

    // The click gives the field the keyboard, and the text then goes in at the cursor without
    // clearing what is there. Nothing checks that it arrived; the cases see that from the request
    // sent afterwards.
    bool typeAt(const std::string& window, const std::string& item, const std::string& text)
    {
        const Point at = itemAt(harness.visibleTexts(), window, item);
        return at.valid() && harness.click(at.x, at.y) && harness.type(text);
    }

    // Scripts a whole VPN account. As the cases use it, state 1 leads to the login form, 4 to the
    // disconnected screen and 7 to the connected one. The login answer is a parameter because it
    // decides whether the password form appears.
    static std::string vpnRoutes(int state, const std::string& loginAnswer)
    {
        MsgArgsVPNState vpnState;
        vpnState.set_realstate(state);
        MsgArgsVPNCountriesList countries;
        countries.add_country()->set_country("de");
        countries.add_country()->set_country("us");
        MsgArgsVPNCountry country;
        country.set_country("de");
        MsgArgsVPNTrafficStats unlimited;
        // A limit of -1 stands for no limit and makes the screen say "UNLIMITED"; the second set
        // of figures, 5 MiB of 1024 MiB, brings the usage bar instead.
        unlimited.set_trafficbytes(0);
        unlimited.set_limitbytes(-1);
        MsgArgsVPNTrafficStats limited;
        limited.set_trafficbytes(5LL * 1048576);
        limited.set_limitbytes(1024LL * 1048576);
        MsgArgsSTSRequestResult ok;
        ok.set_resultcode(0);
        // The traffic route has two answers in a row, first unlimited and then limited. The
        // connecting case relies on this order: it sees "UNLIMITED" before it connects and the
        // figures afterwards.
        return route("VPN.getState", resultAnswer(vpnState)) + "," + route("VPN.getCountries", resultAnswer(countries))
            + "," + route("VPN.getTrafficStats", resultAnswer(unlimited) + "," + resultAnswer(limited))
            + "," + route("VPN.getCountry", resultAnswer(country)) + "," + route("VPN.connect", emptyAnswer()) + ","
            + route("VPN.disconnect", emptyAnswer()) + "," + route("VPN.login", emptyAnswer()) + "," + route("STS.login", loginAnswer) + ","
            + route("STS.loginWithCredentials", resultAnswer(ok));
    }

    // Code 0 lets the login go on without a form, and code 3 makes the GUI ask for the password.
    static std::string stsAnswer(uint64_t code)
    {
        MsgArgsSTSRequestResult result;
        result.set_resultcode(code);
        return resultAnswer(result);
    }

    // Changes the state by notification only. The scripted VPN.getState answer keeps the state
    // that was given to vpnRoutes().
    void postVpnState(int state)
    {
        NtfVPNStateChanged changed;
        changed.set_newrealstate(state);
        service->post(changed);
    }

    std::string vpnScreen()
    {
        std::string dump = startScreen();
        const Point tile = textAt(dump, "Halvex", "VPN");
        EXPECT_TRUE(tile.valid()) << dump;
        harness.click(tile.x, tile.y);
        // This heading belongs to the opened screen and not to the tile, so it tells that the
        // click took effect. The pause after it lets the zoom end before positions are read.
        visibleUntil([](const std::string& seen) { return hasText(seen, "PROTECT YOUR INTERNET CONNECTION"); });
        std::this_thread::sleep_for(500ms);
        return harness.visibleTexts();
    }

    // Hovers the tray icon, at the tray's left end, until its tooltip (a window without a
    // title) reads `tip`.
    bool trayTipShows(const std::string& tip)
    {
        // The empty field between the two tabs is the tooltip window's missing title. Matching the
        // whole line keeps the same words in a titled window from counting as the tooltip.
        const std::string line = "text\t\t" + tip + "\n";
        return hx::test::eventually(
            [&] {
                // The pointer leaves the icon first, because a tooltip comes when the pointer
                // enters; staying on the icon would not bring up a new one after the state
                // changed. Each round allows three seconds, within thirty in all.
                harness.mousemove(200, 300);
                harness.mousemove(12, 12);
                const std::string dump = visibleUntil([&](const std::string& seen) { return hasText(seen, tip); }, 3s);
                return dump.find(line) != std::string::npos;
            },
            30s);
    }

    static constexpr const char* ScanTitle = "Scan of Halvex";
    // One case expects this sentence and another expects its absence. If the GUI's wording
    // changes, change it here too, or the absence check would pass without testing anything.
    static constexpr const char* AccountExists =
        "The email address is already associated with an account. Please, enter your password.";
};

// Follows one scan from a second hx_gui process, through the running one, to the report window.
// The second process only hands its request over and ends, so its exit code says nothing about the
// scan.
TEST_F(GuiScreensTest, AForwardedScanStartsItsPathsAndFollowsItsScanToTheReport)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "",
        route("Scan.start", scanIdAnswer(ForwardedScanId)));
    startGui();
    startScreen();
    // Two paths that exist, one of them not ASCII.
    const hx::test::TempDir files;
    const std::string first = files / "a b";
    const std::string other = files / "\xc3\xa9";
    hx::test::writeFile(first, "x");
    hx::test::writeFile(other, "x");
    const hx::test::ChildResult second =
        harness.runGui({"--scan", hx::test::toBase64(first) + ";;" + hx::test::toBase64(other)});
    // Several paths travel in one argument, each encoded by itself and joined with ";;". Encoding
    // them first lets a path hold a space or bytes that are not ASCII.
    EXPECT_EQ(second.exitCode, 0) << second.err;
    RecordedRequest start;
    ASSERT_TRUE(service->waitForRecord("Scan.start", start)) << describe();
    // The two decoded paths, no exclusions, a custom scan.
    const auto field = [](const std::string& path) {
        // A path as a protobuf string: 0a is field 1 with a length, then the length and the bytes.
        // One length byte is enough below 128, so this helper cannot describe a longer path.
        return "0a" + hx::test::toHex(std::string(1, static_cast<char>(path.size()))) + hx::test::toHex(path);
    };
    // The closing 28 02 is field 5 with the value 2, the custom scan type. Comparing raw bytes
    // also proves that no exclusion was added, as it would appear as extra fields.
    const std::string configuration = field(first) + field(other) + "2802";
    // Two hex digits make a byte, so half the text's length is the message length. It is again a
    // single byte, so both paths together have to stay short enough for the message to remain
    // below 128 bytes.
    EXPECT_EQ(start.dataHex,
              "12" + hx::test::toHex(std::string(1, static_cast<char>(configuration.size() / 2))) + configuration);

    std::string dump = scanWindowShows("STARTING SCAN...");
    EXPECT_EQ(windowCount(dump, ScanTitle), 1) << dump << describe();
    EXPECT_TRUE(hasText(dump, "MADE\nFOR YOU")) << dump;
    EXPECT_TRUE(hasText(dump, "ALL")) << dump;
    postState(ForwardedScanId, SCAN_STATE_RUNNING);
    scanWindowShows("SCANNING...");
    // Another scan's notifications leave the window alone.
    postProgress(ForwardedScanId + 1, 10, 20, 9);
    postProgress(ForwardedScanId, 50, 200, 3);
    dump = scanWindowShows("50");
    // The other scan's figures were posted before this scan's, so once "50" is on the window a "9"
    // would already have had its chance to appear.
    EXPECT_FALSE(hasText(dump, "9")) << dump;
    // 50 of 200: a quarter of the circle, from 12 o'clock clockwise, drawn thicker.
    const Point circle = itemAt(dump, ScanTitle, "progressCircle");
    ASSERT_TRUE(circle.valid()) << dump;
    harness.screenshot("scan-progress");
    // A quarter from 12 o'clock clockwise ends at 3 o'clock, so the point to the upper right lies
    // in the middle of the covered arc, about 20 pixels from the centre.
    EXPECT_EQ(harness.pixel(circle.x + 14, circle.y - 14), "#FFFFFF") << "the covered quarter";
    // A colour reads as "#RRGGBB", seven characters. The length is checked first because a failed
    // read would also differ from white and let the next check pass.
    EXPECT_EQ(harness.pixel(circle.x - 14, circle.y + 14).size(), 7u);
    EXPECT_NE(harness.pixel(circle.x - 14, circle.y + 14), "#FFFFFF") << "the thin rest";
    EXPECT_FALSE(hasText(dump, "SEE THE FULL REPORT")) << "the report waits for the end\n" << dump;

    postState(ForwardedScanId, SCAN_STATE_FINISHED);
    dump = scanWindowShows("SCAN COMPLETED");
    for (const char* text : {"3", "THREATS", "DETECTED", "SEE THE FULL REPORT"}) {
        EXPECT_TRUE(hasText(dump, text)) << text << "\n" << dump;
    }
    EXPECT_FALSE(hasText(dump, "ALL")) << dump;
    harness.screenshot("scan-completed");

    ASSERT_TRUE(clickText(ScanTitle, "SEE THE FULL REPORT"));
    RecordedRequest report;
    ASSERT_TRUE(service->waitForRecord("Reports.getEvents", report)) << describe();
    // Field 1 is 0, field 2 names the three event types with their lengths 4, 7 and 7, and 18 07
    // is field 3 with 7, the value of ForwardedScanId. That constant is written out as 07 here and
    // in the pause, update and cancel bytes of another case, so it cannot be changed alone.
    EXPECT_EQ(report.dataHex, "08001204" + hx::test::toHex("file") + "1207" + hx::test::toHex("process") + "1207"
                                  + hx::test::toHex("archive") + "18072000");
    dump = visibleUntil([](const std::string& seen) { return windowCount(seen, "Report by Halvex") == 1; });
    // This report is bound to one scan and has no time box. The report opened from the statistics
    // screen covers all events and shows it.
    EXPECT_EQ(itemAt(dump, "Report by Halvex", "timeBox").valid(), false) << dump;
    harness.screenshot("report-scan");
}

// Goes the other way into a scan than the forwarded one: the paths come from ticked boxes in the
// chooser, and they must reach the service as absolute paths.
TEST_F(GuiScreensTest, TheCustomScanTileScansWhatTheChooserPicks)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "",
        route("Scan.start", scanIdAnswer(ForwardedScanId)));
    startGui();
    std::string dump = startScreen();
    const Point scan = textAt(dump, "Halvex", "SCAN");
    ASSERT_TRUE(scan.valid()) << dump;
    harness.mousemove(scan.x, scan.y);
    // Under the pointer the tile swaps its caption for its buttons. Waiting for the caption to go
    // as well keeps the click from landing while the swap is under way.
    visibleUntil([](const std::string& seen) { return hasText(seen, "MADE\nFOR YOU") && !hasText(seen, "SCAN"); });
    ASSERT_TRUE(clickItem("Halvex", "customScan")) << describe();
    const std::string chooser = "Analyze Other Items";
    dump = visibleUntil([&](const std::string& seen) { return textAt(seen, chooser, "/").valid(); });
    EXPECT_TRUE(hasText(dump, "START")) << dump;
    // The root is opened until "etc" shows, which brings "bin" into view beside it for the second
    // pick.
    ASSERT_TRUE(expandInChooser(chooser, "/", "etc")) << harness.visibleTexts() << describe();
    ASSERT_TRUE(pickInChooser(chooser, "etc")) << harness.visibleTexts();
    ASSERT_TRUE(pickInChooser(chooser, "bin")) << harness.visibleTexts();
    ASSERT_TRUE(clickText(chooser, "START"));
    RecordedRequest start;
    ASSERT_TRUE(service->waitForRecord("Scan.start", start)) << describe();
    MsgArgsScanConfig sent;
    ASSERT_TRUE(sent.ParseFromString(hx::test::fromHex(start.dataHex)));
    // The paths are expected in the order they were ticked, "/etc" before "/bin", which is not
    // their alphabetical order.
    EXPECT_EQ(std::vector<std::string>(sent.configuration().scanpaths().begin(), sent.configuration().scanpaths().end()),
              (std::vector<std::string>{"/etc", "/bin"})) << describe();
    EXPECT_EQ(sent.configuration().scantype(), SCAN_TYPE_CUSTOM);
    // Both conditions are in one wait, since the chooser closes and the scan window opens as
    // separate steps.
    dump = visibleUntil([&](const std::string& seen) { return windowCount(seen, chooser) == 0 && windowCount(seen, ScanTitle) == 1; });
    EXPECT_EQ(windowCount(dump, chooser), 0) << dump;
    EXPECT_EQ(windowCount(dump, ScanTitle), 1) << dump;
}

// Takes one scan through every control of its window. The paths come from the configuration key
// and not from the user, so the request has to repeat the configured list.
TEST_F(GuiScreensTest, ACriticalAreasScanFromTheTilePausesAsksForTheShutdownAndStopsOnClose)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}},
        config("protection.av.critical.areas.list", "list_string", "[\"/usr/bin\", \"/etc\"]"),
        route("Scan.start", scanIdAnswer(ForwardedScanId)) + "," + route("Scan.pause", emptyAnswer()) + ","
            + route("Scan.updateConfig", emptyAnswer()) + "," + route("Scan.cancel", emptyAnswer()));
    startGui();
    std::string dump = startScreen();
    const Point scan = textAt(dump, "Halvex", "SCAN");
    ASSERT_TRUE(scan.valid()) << dump;
    harness.mousemove(scan.x, scan.y);
    visibleUntil([](const std::string& seen) { return hasText(seen, "CRITICAL\nAREAS") && !hasText(seen, "SCAN"); });
    ASSERT_TRUE(clickItem("Halvex", "criticalScan")) << describe();
    RecordedRequest start;
    ASSERT_TRUE(service->waitForRecord("Scan.start", start)) << describe();
    MsgArgsScanConfig sent;
    ASSERT_TRUE(sent.ParseFromString(hx::test::fromHex(start.dataHex)));
    EXPECT_EQ(std::vector<std::string>(sent.configuration().scanpaths().begin(), sent.configuration().scanpaths().end()),
              (std::vector<std::string>{"/usr/bin", "/etc"})) << describe();
    ASSERT_TRUE(sent.configuration().has_scantype());
    EXPECT_EQ(sent.configuration().scantype(), SCAN_TYPE_CRITICAL);
    EXPECT_EQ(sent.configuration().excludedpaths_size(), 0);

    dump = scanWindowShows("STARTING SCAN...");
    EXPECT_TRUE(hasText(dump, "CRITICAL\nAREAS")) << dump;
    // Not running yet: the pause button and the check box send nothing.
    ASSERT_TRUE(clickItem(ScanTitle, "pauseButton"));
    // The click before this post must have no effect, while the same click after "SCANNING..."
    // sends the pause.
    postState(ForwardedScanId, SCAN_STATE_RUNNING);
    dump = scanWindowShows("SCANNING...");
    ASSERT_TRUE(clickItem(ScanTitle, "pauseButton"));
    EXPECT_TRUE(recorded("Scan.pause", "0807")) << describe();
    // One request after two clicks: the earlier click on the not yet running scan was dropped and
    // not kept for later.
    EXPECT_EQ(count("Scan.pause"), 1);
    ASSERT_TRUE(clickItem(ScanTitle, "shutdownCheckBox"));
    // Field 1 is the scan's id 7, and field 2 is a message of two bytes, 38 01, which sets its
    // field 7 to true. Only the shutdown option is sent and the rest of the scan's settings are
    // left out.
    EXPECT_TRUE(recorded("Scan.updateConfig", "080712023801")) << describe();
    harness.screenshot("scan-running");

    ASSERT_TRUE(harness.closeWindow(ScanTitle));
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "Are you sure you want to stop the scan?"); });
    // Closing a running scan only raises the question. If the window went before the answer, there
    // would be nothing to return to after a "No".
    EXPECT_EQ(windowCount(dump, ScanTitle), 1) << "the close waits for the answer\n" << dump;
    harness.screenshot("scan-stop-confirmation");
    ASSERT_TRUE(clickText("Halvex", "Yes")) << dump;
    EXPECT_TRUE(recorded("Scan.cancel", "0807")) << describe();
    // An empty dump also has no scan window, so without the first condition a dump that failed
    // would count as the closed window.
    dump = visibleUntil([](const std::string& seen) { return !seen.empty() && windowCount(seen, ScanTitle) == 0; });
    EXPECT_EQ(windowCount(dump, ScanTitle), 0) << dump;
    EXPECT_FALSE(hasText(dump, "Are you sure you want to stop the scan?")) << dump;
}

// How a scan ends decides what the window says: "ALL OK" only for a completed scan that
// analysed files and found nothing; a canceled scan, and one that analysed no file, say how
// many files were analysed instead. Nothing is left to stop after the end.
TEST_F(GuiScreensTest, TheScanWindowTellsEachEndAsItIs)
{
    struct EndCase {
        ScanState state;
        int analysed;
        int threats;
        const char* status;
        // "ALL OK", the count of files analysed, or "" for the threats.
        const char* result;
    };
    // The status text follows from the state alone, while the result needs state, files and
    // threats together. A finished scan of 12 files is "ALL OK", the same with no files is not,
    // and with two threats neither result is shown. The singular of one file has a row of its own.
    const EndCase cases[] = {
        {SCAN_STATE_FINISHED, 12, 0, "SCAN COMPLETED", "ALL OK"},
        {SCAN_STATE_FINISHED, 0, 0, "SCAN COMPLETED", "NO FILE ANALYSED"},
        {SCAN_STATE_FINISHED, 12, 2, "SCAN COMPLETED", ""},
        {SCAN_STATE_CANCELED, 5, 0, "SCANNING CANCELED", "5 FILES ANALYSED"},
        {SCAN_STATE_CANCELED, 1, 0, "SCANNING CANCELED", "1 FILE ANALYSED"},
        {SCAN_STATE_CANCELED, 0, 0, "SCANNING CANCELED", "NO FILE ANALYSED"},
    };
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "",
        route("Scan.start", scanIdAnswer(ForwardedScanId)));
    startGui();
    startScreen();
    const hx::test::TempDir files;
    hx::test::writeFile(files / "a", "x");
    for (const EndCase& c : cases) {
        const std::string label = std::string(c.status) + " / " + std::to_string(c.analysed) + " files / "
            + std::to_string(c.threats) + " threats";
        // Every round reuses the one running hx_gui and the same scripted id 7. That works because
        // the window of the round before is closed and gone by then.
        ASSERT_EQ(harness.runGui({"--scan", hx::test::toBase64(files / "a")}).exitCode, 0) << label;
        scanWindowShows("STARTING SCAN...");
        postState(ForwardedScanId, SCAN_STATE_RUNNING);
        scanWindowShows("SCANNING...");
        postProgress(ForwardedScanId, c.analysed, 20, c.threats);
        postState(ForwardedScanId, c.state);
        const std::string dump = scanWindowShows(c.status);
        const std::string result = c.result;
        EXPECT_EQ(itemAt(dump, ScanTitle, "allOk").valid(), result == "ALL OK") << label << "\n" << dump;
        // The count of analysed files and "ALL OK" exclude each other, and an empty result expects
        // neither, because the threats are shown in their place.
        EXPECT_EQ(itemAt(dump, ScanTitle, "analysed").valid(), !result.empty() && result != "ALL OK")
            << label << "\n" << dump;
        if (!result.empty() && result != "ALL OK") {
            EXPECT_TRUE(textAt(dump, ScanTitle, result).valid()) << label << "\n" << dump;
        }
        EXPECT_EQ(hasText(dump, "THREATS"), c.threats > 0) << label << "\n" << dump;
        EXPECT_FALSE(itemAt(dump, ScanTitle, "stopButton").valid()) << label << "\n" << dump;
        // inside() is false when either box is missing, so this also fails if the status text or
        // its panel is not shown at all.
        EXPECT_TRUE(inside(boxOf(dump, ScanTitle, "scanStatus"), boxOf(dump, ScanTitle, "statusPanel")))
            << label << "\n" << dump;
        if (c.state == SCAN_STATE_CANCELED && c.analysed == 5) {
            harness.screenshot("scan-canceled");
        }
        // An ended scan closes without the stop question. The wait after it matters for the next
        // round, whose "STARTING SCAN..." must not be looked for beside the old window.
        ASSERT_TRUE(harness.closeWindow(ScanTitle)) << label;
        ASSERT_EQ(windowCount(visibleUntil([](const std::string& seen) {
                      return !seen.empty() && windowCount(seen, ScanTitle) == 0;
                  }),
                              ScanTitle),
                  0)
            << label;
    }
}

// A request that is no Base64, or names a path that does not exist, opens the scan window with
// the reason and asks the service for nothing; a good request after it is scanned as usual.
TEST_F(GuiScreensTest, AForwardedScanOfWhatIsNoScanItemShowsWhyAndStartsNoScan)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "",
        route("Scan.start", scanIdAnswer(ForwardedScanId)));
    startGui();
    startScreen();
    const hx::test::TempDir files;
    // Each row pairs a request with the reason shown for it. The first fails while decoding, the
    // second decodes well but names a file that was never written.
    const std::pair<std::string, std::string> rows[] = {
        {"not-base64", "Not a Base64 scan item: not-base64"},
        {hx::test::toBase64(files / "missing"), "Path not found: " + files / "missing"},
    };
    for (const auto& [request, shown] : rows) {
        // The forwarding process ends with 0 even for a request that is refused, because the
        // reason is shown by the running hx_gui and not by the sender.
        EXPECT_EQ(harness.runGui({"--scan", request}).exitCode, 0) << request;
        const std::string dump = scanWindowShows(shown);
        EXPECT_TRUE(textAt(dump, ScanTitle, shown).valid()) << shown << dump << describe();
        // Nothing was analysed, and the reason is whole inside its panel, clear of the squares.
        EXPECT_FALSE(itemAt(dump, ScanTitle, "allOk").valid()) << dump;
        EXPECT_TRUE(textAt(dump, ScanTitle, "NO FILE ANALYSED").valid()) << dump;
        EXPECT_TRUE(inside(boxOf(dump, ScanTitle, "scanStatus"), boxOf(dump, ScanTitle, "statusPanel"))) << dump;
        EXPECT_FALSE(itemAt(dump, ScanTitle, "stopButton").valid()) << dump;
        harness.screenshot("scan-refused");
        ASSERT_TRUE(harness.closeWindow(ScanTitle));
        ASSERT_EQ(windowCount(visibleUntil([](const std::string& seen) {
                      return !seen.empty() && windowCount(seen, ScanTitle) == 0;
                  }),
                              ScanTitle),
                  0);
    }
    hx::test::writeFile(files / "here", "x");
    EXPECT_EQ(harness.runGui({"--scan", hx::test::toBase64(files / "here")}).exitCode, 0);
    // Waiting for the good request first gives the count below its meaning: had a refused request
    // reached the service, it would be recorded by now as well.
    ASSERT_TRUE(recorded("Scan.start")) << describe();
    // The good request is the only one the service heard of.
    EXPECT_EQ(count("Scan.start"), 1);
}

// Breaks the connection in the middle of a scan and brings it back. The window must neither claim
// a result nor take up the scan again, since the restarted service has not announced it.
TEST_F(GuiScreensTest, ALostServiceInterruptsTheRunningScan)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "",
        route("Scan.start", scanIdAnswer(ForwardedScanId)));
    startGui();
    startScreen();
    const hx::test::TempDir files;
    hx::test::writeFile(files / "a b", "x");
    harness.runGui({"--scan", hx::test::toBase64(files / "a b")});
    scanWindowShows("STARTING SCAN...");
    postState(ForwardedScanId, SCAN_STATE_RUNNING);
    // The position is kept from before the loss, so the same pixel can be compared while the
    // button is enabled and after it is disabled.
    const Point stop = itemAt(scanWindowShows("SCANNING..."), ScanTitle, "stopButton");
    ASSERT_TRUE(stop.valid()) << describe();
    // The cross's middle: in the button colour while it can be used, faded once it cannot.
    const auto cross = [&] { return harness.pixel(stop.x, stop.y); };
    EXPECT_TRUE(hx::test::eventually([&] { return cross() == "#FFFFFF"; }, 10s)) << cross();
    service->stop();
    const std::string dump = scanWindowShows("SCAN INTERRUPTED");
    EXPECT_TRUE(hasText(dump, "SCAN INTERRUPTED")) << dump << describe();
    // Broken off, it vouches for nothing.
    EXPECT_FALSE(itemAt(dump, ScanTitle, "allOk").valid()) << dump;
    EXPECT_TRUE(textAt(dump, ScanTitle, "NO FILE ANALYSED").valid()) << dump;
    // The length check keeps a failed pixel read from passing as a faded colour.
    EXPECT_TRUE(hx::test::eventually([&] { return cross().size() == 7 && cross() != "#FFFFFF"; }, 10s)) << cross();
    harness.screenshot("scan-interrupted");
    // Both buttons are disabled: once the service is back and the GUI connected to it again
    // (it sets its filter anew), a click sends nothing and asks nothing.
    const int filters = count("Notification.setNtfFilter");
    service->startAgain();
    // The count was taken while the service was down, so a higher number can only come from a new
    // connection. Clicking before that would prove nothing, as no request could arrive anyway.
    ASSERT_TRUE(hx::test::eventually([&] { return count("Notification.setNtfFilter") > filters; }, 30s)) << describe();
    ASSERT_TRUE(clickItem(ScanTitle, "pauseButton"));
    ASSERT_TRUE(clickItem(ScanTitle, "stopButton"));
    // Gives a request or a question that should not come the time to come, before the dump and the
    // two counts are read.
    std::this_thread::sleep_for(2s);
    const std::string after = harness.visibleTexts();
    EXPECT_TRUE(hasText(after, "SCAN INTERRUPTED")) << after;
    EXPECT_FALSE(hasText(after, "Are you sure you want to stop the scan?")) << after;
    EXPECT_EQ(count("Scan.pause"), 0);
    EXPECT_EQ(count("Scan.cancel"), 0);
    // Over, it closes at once.
    ASSERT_TRUE(harness.closeWindow(ScanTitle));
    visibleUntil([](const std::string& seen) { return !seen.empty() && windowCount(seen, ScanTitle) == 0; });
}

// Three things on one window: the two lists with their counts, a recovery that has to be
// confirmed, and how often the lists are read again when events come in quickly.
TEST_F(GuiScreensTest, TheQuarantineListsRecoversSearchesAndThrottlesItsRefreshes)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "", quarantineRoutes());
    startGui();
    statisticsScreen();
    ASSERT_TRUE(clickText("Halvex", "SEE DETAILS")) << describe();
    const std::string title = "Quarantine - Halvex";
    std::string dump = visibleUntil([&](const std::string& seen) { return textAt(seen, title, "/home/user/malware.exe").valid(); });
    EXPECT_TRUE(hasText(dump, "2 files moved to quarantine")) << dump << describe();
    EXPECT_TRUE(hasText(dump, "0 files recovered and excluded from analysis")) << dump;
    // The files lie in quarantine, and can be recovered: nothing says they were deleted.
    EXPECT_TRUE(hasText(dump, "Virus quarantined:  ")) << dump;
    // Searches the whole dump and not one field, so the word is found inside a longer sentence
    // too.
    EXPECT_EQ(dump.find("deleted"), std::string::npos) << dump;
    // The suspicious item is plain text, the other a link.
    EXPECT_EQ(dumpLines(dump, "item\t" + title + "\tplainName\t").size(), 1u) << dump;
    EXPECT_EQ(dumpLines(dump, "item\t" + title + "\tlinkName\t").size(), 1u) << dump;
    EXPECT_TRUE(hasText(dump, "Suspicious")) << dump;
    harness.screenshot("quarantine");

    // The row has to be selected before "RECOVER FILES", since the button acts on the selection.
    ASSERT_TRUE(clickText(title, "/home/user/malware.exe"));
    ASSERT_TRUE(clickText(title, "RECOVER FILES"));
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "HALVEX RECOMMENDS NOT TO RECOVER THIS FILE"); });
    ASSERT_TRUE(hasText(dump, "HALVEX RECOMMENDS NOT TO RECOVER THIS FILE")) << dump << describe();
    harness.screenshot("quarantine-recover");
    // The warning is a window titled "Halvex" and not part of the quarantine window, so the click
    // is looked up there. Nothing is restored before this answer.
    ASSERT_TRUE(clickText("Halvex", "YES, CONTINUE"));
    RecordedRequest restored;
    ASSERT_TRUE(service->waitForRecord("Quarantine.restoreItem", restored)) << describe();
    MsgArgsQuarantineItem item;
    ASSERT_TRUE(item.ParseFromString(hx::test::fromHex(restored.dataHex)));
    ASSERT_EQ(item.filename_size(), 1);
    EXPECT_EQ(item.filename(0), "/home/user/malware.exe");

    const Point search = itemAt(harness.visibleTexts(), title, "quarantineSearch");
    ASSERT_TRUE(search.valid());
    harness.click(search.x, search.y);
    harness.type("MAL");
    // "MAL" has to keep "malware.exe" and drop "suspect.bin". The wait is for the row that goes,
    // since the other one was there all along.
    dump = visibleUntil([&](const std::string& seen) { return !textAt(seen, title, "/home/user/suspect.bin").valid(); });
    EXPECT_TRUE(textAt(dump, title, "/home/user/malware.exe").valid()) << "the search ignores case\n" << dump;

    // A burst: one refresh at once, one more when the 15 s period ends. A refresh re-reads the
    // lists (the counters are read by other screens too).
    const int before = count("Quarantine.getItems");
    // Five events 150 ms apart take about 0.75 s, well within one refresh period, so they have to
    // be answered by the immediate refresh and a single later one.
    for (int i = 0; i < 5; ++i) {
        NtfEvent event;
        event.set_id(i);
        event.set_date(0);
        event.set_name("QUARANTINE");
        event.set_sampleid(-1);
        service->post(event);
        std::this_thread::sleep_for(150ms);
    }
    std::this_thread::sleep_for(2s);
    // One refresh may read more than one list, so the number of requests it makes is measured here
    // and the later checks count in multiples of it.
    const int once = count("Quarantine.getItems") - before;
    EXPECT_GT(once, 0);
    // With the burst and the first pause this ends roughly 13 seconds after the first event, still
    // before the 15-second period is over, so no further request may have come.
    std::this_thread::sleep_for(10s);
    EXPECT_EQ(count("Quarantine.getItems"), before + once);
    // The late refresh is due about two seconds from here and is given eight. It has to repeat the
    // same number of requests, so the total is twice that of one refresh.
    EXPECT_TRUE(hx::test::eventually([&] { return count("Quarantine.getItems") == before + 2 * once; }, 8s));
    std::this_thread::sleep_for(1s);
    // A refresh for every event of the burst would push the count past two rounds; the extra
    // second leaves time for that to show.
    EXPECT_EQ(count("Quarantine.getItems"), before + 2 * once);
}

// Covers the chart, the period buttons and the switch, together with the tray icon, which has to
// follow the same protection state.
TEST_F(GuiScreensTest, TheStatisticsScreenDrawsDetectionsAsksForTheWeekAndSwitchesTheAntivirus)
{
    // The fake's own table takes the switch's write and answers the reads after it with the
    // new value, as the service does.
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "",
        route("Reports.getEventsCount", diagram({{"101", 2}})));
    // The display is started here and not by startGui(), which starts one only when there is none.
    // The tray host needs the display and has to be running before hx_gui looks for a tray.
    harness.startDisplay();
    harness.startTrayHost();
    startGui();
    std::string dump = statisticsScreen();
    for (const char* text : {"ANTIVIRUS", "ACTIVATED", "Virus and Spyware", "Suspicious", "PUPs", "Others"}) {
        EXPECT_TRUE(hasText(dump, text)) << text << "\n" << dump << describe();
    }
    EXPECT_FALSE(hasText(dump, "No detections")) << dump;
    const Point chart = itemAt(dump, "Halvex", "detectionChart");
    ASSERT_TRUE(chart.valid()) << dump;
    harness.screenshot("statistics");
    // One complete ring in the virus colour: left, right, top and bottom of the ring.
    for (const Point& at : {Point{chart.x - 50, chart.y}, Point{chart.x + 50, chart.y}, Point{chart.x, chart.y - 50},
             Point{chart.x, chart.y + 50}}) {
        // Two detections of a single kind make one full ring, so all four points 50 pixels from
        // the centre have the same colour. A second category would split the ring and break this
        // check.
        EXPECT_EQ(harness.pixel(at.x, at.y), "#E0453A") << at.x << "," << at.y;
    }
    EXPECT_NE(harness.pixel(chart.x, chart.y), "#E0453A") << "the ring's hole";
    EXPECT_TRUE(trayTipShows("Halvex\nComputer Protected.")) << harness.visibleTexts() << describe();

    ASSERT_TRUE(clickText("Halvex", "Week"));
    // Field 1 is 2 for the week, followed by the event types "file" and "process". The bytes have
    // to be given because the screen has already asked this route for another period.
    EXPECT_TRUE(recorded("Reports.getEventsCount",
        "08021204" + hx::test::toHex("file") + "1207" + hx::test::toHex("process")))
        << describe();

    // The recorded write shows that the switch asks for "off". The screen and the tray are checked
    // after the notification below, which is how the other parts of the program hear of it.
    ASSERT_TRUE(clickItem("Halvex", "avSwitch"));
    RecordedRequest written;
    ASSERT_TRUE(service->waitForRecord("Configuration.setBool", written)) << describe();
    MsgArgsOptionBool option;
    ASSERT_TRUE(option.ParseFromString(hx::test::fromHex(written.dataHex)));
    EXPECT_EQ(option.key(), "protection.av.enable");
    EXPECT_FALSE(option.value());
    // The service tells every client that the protection went off.
    NtfEvent off;
    off.set_id(1);
    off.set_date(0);
    off.set_name("PROTECTION_AV");
    off.set_sampleid(-1);
    NtfEvent::PropertyEntry* enabled = off.add_properties();
    enabled->set_key(ENABLED);
    enabled->set_value("false");
    service->post(off);
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "NOT ACTIVATED"); });
    EXPECT_TRUE(hasText(dump, "NOT ACTIVATED")) << dump;
    EXPECT_TRUE(trayTipShows("Halvex\nDisabled.")) << harness.visibleTexts() << describe();
    harness.screenshot("statistics-tray-disabled");
}

// The service does answer, with a file entry that holds no category. The screen has to take that
// as nothing found and leave out the legend with the chart.
TEST_F(GuiScreensTest, WithoutDetectionsTheStatisticsScreenSaysSo)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "", route("Reports.getEventsCount", diagram({})));
    startGui();
    const std::string dump = statisticsScreen();
    EXPECT_TRUE(hasText(dump, "No detections")) << dump << describe();
    EXPECT_FALSE(hasText(dump, "Virus and Spyware")) << "no legend\n" << dump;
    harness.screenshot("statistics-empty");
}

// Six links are scripted although the screen asks for four; the fake sends its answer as it is
// written, whatever number was asked for.
TEST_F(GuiScreensTest, SafeBrowsingShowsTheFourNewestBlockedLinksAndSwitchesWebProtection)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "",
        route("Reports.getEvents", reportEvents(6)) + "," + route("Configuration.setBool", emptyAnswer()));
    startGui();
    std::string dump = startScreen();
    const Point tile = textAt(dump, "Halvex", "SAFE BROWSING");
    ASSERT_TRUE(tile.valid()) << dump;
    harness.click(tile.x, tile.y);
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "LAST BLOCKED LINKS"); });
    std::this_thread::sleep_for(500ms);
    dump = harness.visibleTexts();
    for (const char* text : {"Blocked URLs", "Malware", "Phishing and fraud"}) {
        EXPECT_TRUE(hasText(dump, text)) << text << "\n" << dump << describe();
    }
    // The request asks for four; the screen shows what comes, newest first.
    RecordedRequest asked;
    ASSERT_TRUE(service->waitForRecord("Reports.getEvents", asked));
    // Links are numbered from 0 to 5 by date, so 2 to 5 are the four newest.
    for (int i = 2; i < 6; ++i) {
        EXPECT_TRUE(hasText(dump, "http://blocked" + std::to_string(i) + ".test/")) << i << "\n" << dump;
    }
    const Point newest = textAt(dump, "Halvex", "http://blocked5.test/");
    const Point older = textAt(dump, "Halvex", "http://blocked4.test/");
    ASSERT_TRUE(newest.valid() && older.valid()) << dump;
    // Heights grow downwards, so the newer link has the smaller y.
    EXPECT_LT(newest.y, older.y) << "newest first";
    harness.screenshot("safe-browsing");

    ASSERT_TRUE(clickItem("Halvex", "urlSwitch"));
    RecordedRequest written;
    ASSERT_TRUE(service->waitForRecord("Configuration.setBool", written)) << describe();
    MsgArgsOptionBool option;
    ASSERT_TRUE(option.ParseFromString(hx::test::fromHex(written.dataHex)));
    EXPECT_EQ(option.key(), "protection.url.malware.enable");
    EXPECT_FALSE(option.value());
}

// Search and print on a report that mixes links with a file. The print step expects a machine on
// which no printer is set up.
TEST_F(GuiScreensTest, TheReportSearchesItsRowsAndHasNoPrinterToPrintOn)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "",
        route("Reports.getEvents", reportEvents(3)));
    startGui();
    statisticsScreen();
    ASSERT_TRUE(clickText("Halvex", "SEE THE FULL REPORT"));
    const std::string title = "Report by Halvex";
    // The header is there before the rows are, so the wait also asks for the file's name. A search
    // typed into a table without rows would show nothing.
    std::string dump = visibleUntil([&](const std::string& seen) { return textAt(seen, title, "RESULT").valid() && seen.find("Dropper.exe") != std::string::npos; });
    ASSERT_TRUE(textAt(dump, title, "RESULT").valid()) << dump << describe();
    EXPECT_TRUE(itemAt(dump, title, "timeBox").valid()) << "all events: the time box shows\n" << dump;
    EXPECT_TRUE(hasText(dump, "Malicious URL detected")) << dump;
    harness.screenshot("report");

    const Point search = itemAt(dump, title, "reportSearch");
    ASSERT_TRUE(search.valid());
    harness.click(search.x, search.y);
    harness.type("DROPPER");
    // The wait is for the links to go. The file's row is checked by part of its text, as the cell
    // holds more than the path.
    dump = visibleUntil([](const std::string& seen) { return !hasText(seen, "Malicious URL detected"); });
    EXPECT_FALSE(hasText(dump, "Malicious URL detected")) << dump;
    EXPECT_NE(dump.find("found in /home/user/Dropper.exe"), std::string::npos) << "the search ignores case\n" << dump;

    ASSERT_TRUE(clickItem(title, "printButton"));
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "No available printers"); });
    EXPECT_TRUE(hasText(dump, "No available printers")) << dump << describe();
}

TEST_F(GuiScreensTest, TheReportSortsByOriginDateAndSavesItsRowsAsUtf8Html)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "",
        route("Reports.getEvents", datedReportEvents()));
    startGui();
    statisticsScreen();
    ASSERT_TRUE(clickText("Halvex", "SEE THE FULL REPORT"));
    const std::string title = "Report by Halvex";
    const std::string alpha = "/home/user/alpha.exe";
    const std::string mid = "/home/user/mid.exe";
    const std::string zeta = datedFiles().front().path;
    const std::vector<std::string> newestFirst{alpha, zeta, mid};
    const std::vector<std::string> oldestFirst{mid, zeta, alpha};
    // The events arrive as zeta, mid, alpha, so this order on the window is already the work of
    // the initial sort.
    std::string dump = visibleUntil([&](const std::string& seen) { return rowOrder(seen, title) == newestFirst; });
    ASSERT_EQ(rowOrder(dump, title), newestFirst) << "the newest first at the start\n" << dump << describe();

    // "DETAILS" between the date clicks: coming back to "DATE" picks its sort key again.
    const struct {
        const char* header;
        // The table opens newest first, so the first click on "DATE" turns the order round.
        // "DETAILS" sorts by path, and coming back to "DATE" starts from the oldest again, which a
        // second click reverses.
        std::vector<std::string> order;
    } clicks[]{{"DATE", oldestFirst}, {"DETAILS", {alpha, mid, zeta}}, {"DATE", oldestFirst}, {"DATE", newestFirst}};
    for (const auto& click : clicks) {
        ASSERT_TRUE(clickText(title, click.header)) << click.header;
        // Waits for the whole order and not for a change, because a dump can be taken while the
        // rows are being moved.
        dump = visibleUntil([&](const std::string& seen) { return rowOrder(seen, title) == click.order; }, 10s);
        EXPECT_EQ(rowOrder(dump, title), click.order) << "after " << click.header << "\n" << dump;
    }

    // A typed name without the extension gets it; one with it keeps it as it is.
    const std::string folder = harness.dir() / "saved";
    hx::test::makeFolders(folder);
    const struct {
        const char* typed;
        const char* written;
    } saves[]{{"weekly", "weekly.html"}, {"kept.html", "kept.html"}};
    for (const auto& save : saves) {
        ASSERT_TRUE(clickItem(title, "saveButton"));
        dump = visibleUntil([](const std::string& seen) { return windowCount(seen, "Save report") == 1; });
        ASSERT_EQ(windowCount(dump, "Save report"), 1) << dump << describe();
        // Takes the picture in the first round only, by comparing the address of the element with
        // that of the array's first one.
        if (&save == &saves[0]) {
            harness.screenshot("report-save-dialog");
        }
        ASSERT_TRUE(typeInDialog(folder + "/" + save.typed)) << harness.visibleTexts();
        ASSERT_TRUE(harness.key("Return"));
        const std::string path = folder + "/" + save.written;
        // The closing tag with its line end is the last thing written, so the file is complete
        // once it is there. Reading as soon as the file exists could give half a report.
        ASSERT_TRUE(hx::test::waitForTextInFile(path, "</html>\n", 20s)) << path << "\n" << harness.visibleTexts() << describe();
        dump = visibleUntil([](const std::string& seen) { return windowCount(seen, "Save report") == 0; }, 10s);
        EXPECT_EQ(windowCount(dump, "Save report"), 0) << dump;

        // Read as raw bytes for the checks below. The part from "<table" on is cut out with the
        // position limited to the size, because substr() throws when it is given npos.
        const std::string html = hx::test::readFile(path);
        // The table alone: the embedded images would fill the message.
        const std::string table = html.substr(std::min(html.find("<table"), html.size()));
        // Bytes that are not UTF-8 come back from the round trip as replacement characters.
        const bool utf8 = QString::fromUtf8(html.data(), static_cast<int>(html.size())).toUtf8().toStdString() == html;
        EXPECT_TRUE(utf8) << table;
        EXPECT_NE(html.find("<meta charset=\"utf-8\"/>"), std::string::npos);
        EXPECT_NE(table.find("<caption>All Time Report</caption>"), std::string::npos) << table;
        for (const DatedFile& file : datedFiles()) {
            // The name that is not ASCII has to appear here byte for byte, which a file written in
            // the locale's encoding would not give.
            EXPECT_NE(table.find("<td>found in " + file.path + "</td>"), std::string::npos) << file.path << "\n" << table;
        }
    }
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        written.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared. The exact list also rules out a "kept.html.html" or a temporary file left behind.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"kept.html", "weekly.html"}));
    harness.screenshot("report-sorted");
}

// Three controls that write in different ways: a choice box, a switch whose write the service
// turns down, and a list that is written as a whole.
TEST_F(GuiScreensTest, TheAntivirusTabWritesItsSwitchesShowsTheCloudWaitAndAddsExtensions)
{
    // The key is given as raw text because config() has no way to add the refuse mark. As the key
    // is named here, serve() leaves out its own entry that turns the antivirus on.
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}},
        "\"protection.av.enable\": {\"type\": \"bool\", \"value\": false, \"refuse\": true},"
            + config("interception.process.create.timeout", "int", "20000") + ","
            + config("engine.fs.file.extension.exclusion.list", "list_string", "[]"));
    startGui();
    // The antivirus is off in this configuration, so the start screen never reads "PROTECTED" and
    // the default status would only time out.
    settingsScreen("NOT PROTECTED");
    ASSERT_TRUE(clickItem("Halvex", "settingsTab1"));
    std::string dump = visibleUntil([](const std::string& seen) { return hasText(seen, "Activate permanent protection"); });
    // The stored 20000 is in milliseconds and the box shows seconds.
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "20 s"); }, 5s);
    EXPECT_TRUE(hasText(dump, "20 s")) << dump << describe();
    harness.screenshot("settings-antivirus");

    // Five entries on, through the box's wheel: the last wait, in milliseconds.
    const Point cloud = itemAt(dump, "Halvex", "cloudWaitBox");
    ASSERT_TRUE(cloud.valid()) << dump;
    ASSERT_TRUE(harness.scrollDown(cloud.x, cloud.y, 5));
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "60 s"); }, 5s);
    EXPECT_TRUE(hasText(dump, "60 s")) << dump;
    ASSERT_TRUE(waitUntil([&] { return !writes("Configuration.setInt").empty(); }, 5s));
    // The last write is compared, since the wheel passes the entries in between. The shown 60 s
    // goes out as 60000.
    EXPECT_EQ(writes("Configuration.setInt").back(), "interception.process.create.timeout=60000");

    // The service refuses the write: the switch is back off half a second after the move.
    const Point toggle = itemAt(dump, "Halvex", "protectionRowSwitch");
    ASSERT_TRUE(toggle.valid()) << dump;
    const auto moved = std::chrono::steady_clock::now();
    ASSERT_TRUE(harness.click(toggle.x - 22, toggle.y));
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "ON"); }, 2s);
    EXPECT_TRUE(hasText(dump, "ON")) << dump;
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "OFF") && !hasText(seen, "ON"); }, 5s);
    EXPECT_FALSE(hasText(dump, "ON")) << dump;
    // The bound is a little below half a second so that timer steps do not fail the case, while a
    // switch that jumped straight back would.
    EXPECT_GT(std::chrono::steady_clock::now() - moved, 450ms);
    // One write in all: moving the switch back after the refusal must not send the old value to
    // the service.
    EXPECT_EQ(writes("Configuration.setBool"), (std::vector<std::string>{"protection.av.enable=true"}));

    // "exe/com/ exe /": exe and com once each, the list written after each addition.
    harness.scrollDown(toggle.x - 100, toggle.y, 40);
    std::this_thread::sleep_for(500ms);
    dump = harness.visibleTexts();
    // The reported point is the middle of the list. The click below goes half the width of 260 to
    // the left and half the height of 105 down, then 15 pixels back inward to hit the button.
    const Point list = itemAt(dump, "Halvex", "extensionExclusions");
    ASSERT_TRUE(list.valid()) << dump;
    // The add button at the list's lower left.
    harness.click(list.x - 260 + 15, list.y + 105 - 15);
    dump = visibleUntil([](const std::string& seen) { return windowCount(seen, "Exclusions") == 1; }, 10s);
    ASSERT_EQ(windowCount(dump, "Exclusions"), 1) << dump << describe();
    // Splitting at the slashes and trimming gives "exe", "com", "exe" and an empty part. The
    // repeated and the empty one have to be dropped, which leaves two additions.
    ASSERT_TRUE(typeAt("Exclusions", "extensionInput", "exe/com/ exe /"));
    ASSERT_TRUE(clickText("Exclusions", "ADD"));
    EXPECT_TRUE(hx::test::eventually([&] { return writes("Configuration.setListString").size() == 2; }, 10s)) << describe();
    std::vector<std::vector<std::string>> lists;
    for (const RecordedRequest& record : service->records()) {
        if (record.route == "Configuration.setListString") {
            MsgArgsOptionListString option;
            option.ParseFromString(hx::test::fromHex(record.dataHex));
            lists.emplace_back(option.value().begin(), option.value().end());
        }
    }
    // Each write carries the full list so far and not just the new extension, so the second one
    // repeats "exe".
    EXPECT_EQ(lists, (std::vector<std::vector<std::string>>{{"exe"}, {"exe", "com"}}));
}

// Besides the update line this fixes what the proxy dialog writes and in which order, and that a
// stored password is neither shown, written back nor logged.
TEST_F(GuiScreensTest, TheGeneralTabUpdatesAndTheProxyDialogWritesWithoutThePassword)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}},
        config("update.lastupdate.datetime", "int", "0") + "," + config("proxy.enabled", "bool", "true") + ","
            + config("proxy.host", "string", "\"\"") + "," + config("proxy.port", "int", "0") + ","
            + config("proxy.user", "string", "\"\"") + "," + config("proxy.password", "string", "\"stored-secret\"")
            + "," + config("proxy.transaction.id", "int", "41"),
        route("Update.updateNow", emptyAnswer()));
    startGui();
    std::string dump = settingsScreen();
    // A stored date of 0 means that there has been no update, so the text stands where the date
    // would be.
    EXPECT_TRUE(hasText(dump, "Not updated yet")) << dump << describe();
    harness.screenshot("settings-general");

    ASSERT_TRUE(clickItem("Halvex", "updateNow"));
    EXPECT_TRUE(recorded("Update.updateNow", "0800")) << describe();
    const std::vector<std::pair<UpdateEventType, std::string>> steps{{UPDATE_EVENT_SEARCHING, "Searching..."},
        {UPDATE_EVENT_DOWNLOAD_STARTED, "Detecting..."}, {UPDATE_EVENT_RUNNING, "Updating..."}};
    // Each step is posted only after the one before was seen. Posted together, the early texts
    // could be replaced before a dump caught them.
    for (const auto& [type, text] : steps) {
        NtfUpdate update;
        update.set_updatetype(type);
        service->post(update);
        dump = visibleUntil([&](const std::string& seen) { return hasText(seen, text); }, 10s);
        EXPECT_TRUE(hasText(dump, text)) << text << "\n" << dump;
    }

    ASSERT_TRUE(clickItem("Halvex", "changeProxy"));
    const std::string proxy = "Change Proxy Settings";
    dump = visibleUntil([&](const std::string& seen) { return windowCount(seen, proxy) == 1; }, 10s);
    // The stored password is not shown: the field is empty, with its placeholder.
    EXPECT_TRUE(hasText(dump, "Proxy Password")) << dump << describe();
    harness.screenshot("proxy-dialog");
    ASSERT_TRUE(typeAt(proxy, "proxyHost", "proxy.test"));
    // The digits go in one at a time; the one that would lift the port above the valid range is
    // refused, so 7000 is what remains.
    ASSERT_TRUE(typeAt(proxy, "proxyPort", "70000"));
    ASSERT_TRUE(clickText(proxy, "OK"));
    // Two integer writes are awaited because the transaction id is the last of all the writes.
    // Once it is there, the other lists are complete too.
    EXPECT_TRUE(hx::test::eventually([&] { return !writes("Configuration.setInt").empty() && writes("Configuration.setInt").size() == 2; }, 10s));
    // Only the host and the user are written. The user goes out even though it was not touched,
    // but there is no entry for the password.
    EXPECT_EQ(writes("Configuration.setString"), (std::vector<std::string>{"proxy.host=proxy.test", "proxy.user="}));
    // "70000" stops at "7000".
    EXPECT_EQ(writes("Configuration.setInt"), (std::vector<std::string>{"proxy.port=7000", "proxy.transaction.id=42"}));
    EXPECT_EQ(writes("Configuration.setBool"), (std::vector<std::string>{"proxy.enabled=true"}));
    std::vector<std::string> order;
    for (const RecordedRequest& record : service->records()) {
        if (record.route.rfind("Configuration.set", 0) == 0) {
            order.push_back(record.route);
        }
    }
    // Host, port, user, the enabled flag and then the transaction id. The id rises from 41 to 42
    // after everything else, so whoever watches it finds the new settings already stored.
    EXPECT_EQ(order, (std::vector<std::string>{"Configuration.setString", "Configuration.setInt", "Configuration.setString",
                                               "Configuration.setBool", "Configuration.setInt"}));
    EXPECT_EQ(log().find("stored-secret"), std::string::npos);
}

// The update line after the end of an update: the failure in words on the status line, and
// after a success the date of the new set.
TEST_F(GuiScreensTest, TheUpdateLineTellsHowAnUpdateFailedAndShowsTheNewDateAfterSuccess)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}},
        config("update.lastupdate.datetime", "int", "0"), route("Update.updateNow", emptyAnswer()));
    startGui();
    std::string dump = settingsScreen();
    ASSERT_TRUE(hasText(dump, "Not updated yet")) << dump << describe();

    // The last row leaves the reason out of the notification altogether, which has to give the
    // general text. Each row also names its own screenshot.
    const struct {
        bool withReason;
        UpdateFailure failure;
        const char* text;
        const char* shot;
    } rows[] = {
        {true, UPDATE_FAILURE_NO_SOURCE, "No update source could be reached", "update-no-source"},
        {true, UPDATE_FAILURE_REFUSED, "The update was refused: its signature is not valid", "update-refused"},
        {true, UPDATE_FAILURE_NO_SPACE, "There is not enough disk space for the update", "update-no-space"},
        {false, UPDATE_FAILURE_OTHER, "The update failed", "update-failed"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(clickItem("Halvex", "updateNow")) << row.text;
        dump = visibleUntil([](const std::string& seen) { return hasText(seen, "Searching..."); }, 10s);
        // No searching notification is posted in this case, so the text comes from the click
        // itself. It also shows that the message of the round before has been cleared.
        ASSERT_TRUE(hasText(dump, "Searching...")) << row.text << "\n" << dump;
        NtfUpdate finished;
        finished.set_updatetype(UPDATE_EVENT_FINISHED);
        // A failed end needs the result set to false. The successful end further down leaves the
        // field unset and is still taken as a success.
        finished.set_result(false);
        if (row.withReason) {
            finished.set_failure(row.failure);
        }
        service->post(finished);
        dump = visibleUntil([&](const std::string& seen) { return hasText(seen, row.text); }, 10s);
        EXPECT_TRUE(hasText(dump, row.text)) << row.text << "\n" << dump;
        // The line stays under the date and the button, which stay usable.
        EXPECT_TRUE(hasText(dump, "Not updated yet")) << row.text << "\n" << dump;
        EXPECT_TRUE(itemAt(dump, "Halvex", "updateNow").valid()) << row.text << "\n" << dump;
        harness.screenshot(row.shot);
    }

    // The service writes the new set's date before it posts the end of the update.
    const auto client = service->connectClient();
    // A second client writes the date into the fake's own table, where the GUI's next read finds
    // it. The GUI is not told of this write.
    auto written = createRequest<MsgArgsOptionInt, MsgArgsOptionInt>(client.get(), "Configuration", "setInt");
    written->args()->set_key("update.lastupdate.datetime");
    // 2025-01-03 00:00:00 UTC as 100-ns ticks since 1582-10-15.
    written->args()->set_value(139551552000000000ULL);
    ASSERT_TRUE(written->post());
    // The write has to be finished before the end of the update is posted, otherwise the GUI could
    // read the old date and keep showing it.
    written->waitResult(5000);
    ASSERT_TRUE(clickItem("Halvex", "updateNow"));
    NtfUpdate finished;
    finished.set_updatetype(UPDATE_EVENT_FINISHED);
    service->post(finished);
    // The button's caption coming back marks the end of the update; the date alone could be seen
    // while the line is still busy.
    dump = visibleUntil([](const std::string& seen) { return !hasText(seen, "Not updated yet") && hasText(seen, "UPDATE NOW"); }, 10s);
    EXPECT_FALSE(hasText(dump, "Not updated yet")) << dump;
    EXPECT_NE(dump.find("2025"), std::string::npos) << dump;
    EXPECT_FALSE(hasText(dump, "The update failed")) << dump;
    harness.screenshot("update-new-date");
}

// The look variant replaces a setting built into the program's resources, so it is given to
// startGui() and not to the service's configuration. Tabs are numbered from 0, so with three of
// them settingsTab3 must not exist.
TEST_F(GuiScreensTest, WithoutTheVpnConfigurationTheSettingsHaveThreeTabs)
{
    serve();
    startGui({{"ui.show.vpn.config", "false"}});
    const std::string dump = settingsScreen();
    for (const char* text : {"GENERAL", "ANTIVIRUS", "SAFE BROWSING"}) {
        EXPECT_TRUE(hasText(dump, text)) << text << "\n" << dump;
    }
    EXPECT_TRUE(itemAt(dump, "Halvex", "settingsTab2").valid()) << dump;
    EXPECT_FALSE(itemAt(dump, "Halvex", "settingsTab3").valid()) << dump;
}

// Walks from the login to a connection and back to a second one. The answers come from
// vpnRoutes(), while each change of state has to be posted by the case, as the fake does not
// change it by itself.
TEST_F(GuiScreensTest, TheVpnScreenLogsInConnectsAndShowsTheCountryAndTheDataUsed)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "", vpnRoutes(1, stsAnswer(0)));
    startGui();
    std::string dump = vpnScreen();
    // Before the login the box is there but names no country and shows no icon.
    ASSERT_TRUE(itemAt(dump, "Halvex", "vpnScreenCountryBox").valid()) << dump;
    // Each name is tried as a text and as an item, since the list mixes captions of the box with
    // names of its icons.
    for (const char* shown : {"Germany", "Automatic", "countryBoxFlag", "countryBoxWorldIcon"}) {
        EXPECT_FALSE(textAt(dump, "Halvex", shown).valid() || itemAt(dump, "Halvex", shown).valid()) << shown << "\n" << dump;
    }
    harness.screenshot("vpn-login");
    ASSERT_TRUE(clickText("Halvex", "LOGIN")) << dump << describe();
    EXPECT_TRUE(recorded("STS.login")) << describe();
    NtfSTSRequestComplete complete;
    // This code reports the login request as done, after which the GUI goes on with VPN.login.
    // Without the notification it would stay at the login.
    complete.set_returncode(11);
    service->post(complete);
    EXPECT_TRUE(recorded("VPN.login")) << describe();
    postVpnState(4);
    // Used again after the disconnect. "CONNECT" and "DISCONNECTED" are matched as whole fields,
    // so neither is found inside the other, and the country is awaited because it can come later
    // than the state.
    const auto disconnected = [](const std::string& seen) {
        return hasText(seen, "CONNECT") && hasText(seen, "DISCONNECTED") && textAt(seen, "Halvex", "Germany").valid();
    };
    dump = visibleUntil(disconnected);
    // The box starts at the service's last country.
    EXPECT_TRUE(textAt(dump, "Halvex", "Germany").valid()) << dump << describe();
    EXPECT_TRUE(itemAt(dump, "Halvex", "countryBoxFlag").valid()) << dump;
    // No limit: "UNLIMITED" and no bar.
    EXPECT_TRUE(hasText(dump, "UNLIMITED")) << dump << describe();
    EXPECT_FALSE(itemAt(dump, "Halvex", "usageBar").valid()) << dump;

    // "Automatic" lets the service choose.
    ASSERT_TRUE(chooseEntry("Halvex", "vpnScreenCountryBox", "Automatic")) << harness.visibleTexts() << describe();
    dump = harness.visibleTexts();
    EXPECT_TRUE(itemAt(dump, "Halvex", "countryBoxWorldIcon").valid()) << dump;
    EXPECT_FALSE(itemAt(dump, "Halvex", "countryBoxFlag").valid()) << dump;
    ASSERT_TRUE(clickText("Halvex", "CONNECT"));
    // Field 1 with three bytes, "any": the automatic choice is sent as a word and not left out.
    EXPECT_TRUE(recorded("VPN.connect", "0a03" + hx::test::toHex("any"))) << describe();
    postVpnState(7);
    // "Automatic" was chosen, but the service's country answer is "de", so after connecting both
    // the status and the box have to name Germany.
    dump = visibleUntil([](const std::string& seen) {
        return hasText(seen, "CONNECTED (Germany)") && hasText(seen, "DISCONNECT") && textAt(seen, "Halvex", "Germany").valid();
    });
    EXPECT_TRUE(hasText(dump, "CONNECTED (Germany)")) << dump << describe();
    EXPECT_TRUE(hasText(dump, "DISCONNECT")) << dump;
    EXPECT_TRUE(textAt(dump, "Halvex", "Germany").valid()) << "the box shows where the service connected\n" << dump;
    EXPECT_FALSE(textAt(dump, "Halvex", "Automatic").valid()) << dump;
    // A limit of 1 GiB with 5 MiB used: the bar and the figures.
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "5 MB / 1024 MB"); }, 10s);
    EXPECT_TRUE(hasText(dump, "5 MB / 1024 MB")) << dump;
    EXPECT_TRUE(itemAt(dump, "Halvex", "usageBar").valid()) << dump;
    EXPECT_FALSE(hasText(dump, "UNLIMITED")) << dump;
    harness.screenshot("vpn-connected");

    // Connected, the country box is locked: a click opens no drop-down, the wheel steps nothing.
    ASSERT_TRUE(clickItem("Halvex", "vpnScreenCountryBox"));
    // The condition should never be met, so a good run spends the full three seconds here. A
    // shorter wait could miss a drop-down that is slow to appear.
    dump = visibleUntil([](const std::string& seen) { return textAt(seen, "", "Automatic").valid(); }, 3s);
    EXPECT_FALSE(textAt(dump, "", "Automatic").valid()) << "a drop-down opened while connected\n" << dump;
    const Point box = itemAt(dump, "Halvex", "vpnScreenCountryBox");
    ASSERT_TRUE(box.valid()) << dump;
    ASSERT_TRUE(harness.scrollDown(box.x, box.y, 1));
    // Again a wait for something that must not happen: one step of the wheel would replace Germany
    // with another entry.
    dump = visibleUntil([](const std::string& seen) { return !textAt(seen, "Halvex", "Germany").valid(); }, 2s);
    EXPECT_TRUE(textAt(dump, "Halvex", "Germany").valid()) << "the wheel stepped the box while connected\n" << dump;

    // Disconnected again and without a new choice, the service's last country is the one to connect to.
    ASSERT_TRUE(clickText("Halvex", "DISCONNECT"));
    EXPECT_TRUE(recorded("VPN.disconnect")) << describe();
    postVpnState(4);
    dump = visibleUntil(disconnected);
    ASSERT_TRUE(textAt(dump, "Halvex", "Germany").valid()) << dump << describe();
    ASSERT_TRUE(clickText("Halvex", "CONNECT"));
    // The earlier choice of "Automatic" is no longer in force, so the code of the shown country is
    // sent, two bytes long.
    EXPECT_TRUE(recorded("VPN.connect", "0a02" + hx::test::toHex("de"))) << describe();
    EXPECT_EQ(count("VPN.connect"), 2);
}

// The country box of the settings stores a choice for later connections, so unlike the one on the
// VPN screen it writes to the configuration and connects nothing.
TEST_F(GuiScreensTest, TheVpnTabShowsTheStoredCountryAndWritesTheChosenOne)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}},
        config("module.vpn.autoconnect.country", "string", "\"de\""), vpnRoutes(4, stsAnswer(0)));
    startGui();
    settingsScreen();
    ASSERT_TRUE(clickItem("Halvex", "settingsTab3"));
    std::string dump = visibleUntil([](const std::string& seen) {
        return hasText(seen, "SELECT THE COUNTRY") && textAt(seen, "Halvex", "Germany").valid();
    });
    EXPECT_TRUE(textAt(dump, "Halvex", "Germany").valid()) << dump << describe();
    EXPECT_TRUE(itemAt(dump, "Halvex", "countryBoxFlag").valid()) << dump;
    // A country writes its code, "Automatic" writes "any".
    const std::vector<std::pair<std::string, std::string>> choices{{"United States of America", "us"}, {"Automatic", "any"}};
    std::vector<std::string> expected;
    for (const auto& [entry, value] : choices) {
        ASSERT_TRUE(chooseEntry("Halvex", "vpnCountryBox", entry)) << entry << "\n" << harness.visibleTexts() << describe();
        // The list grows with each choice and is compared whole, so a choice that wrote twice or
        // wrote the display name would be noticed.
        expected.push_back("module.vpn.autoconnect.country=" + value);
        EXPECT_TRUE(waitUntil([&] { return writes("Configuration.setString") == expected; }, 5s))
            << ::testing::PrintToString(writes("Configuration.setString"));
    }
    dump = harness.visibleTexts();
    const Point world = itemAt(dump, "Halvex", "countryBoxWorldIcon");
    ASSERT_TRUE(world.valid()) << dump;
    // The world's middle line, drawn in the info text's white over the lighter box.
    EXPECT_TRUE(waitUntil([&] { return harness.pixel(world.x, world.y) == "#FFFFFF"; }, 5s)) << harness.pixel(world.x, world.y);
    // Four pixels above the middle line the colour has to differ. A box that was white all over
    // would pass the first check alone.
    EXPECT_NE(harness.pixel(world.x, world.y - 4), "#FFFFFF") << "between the lines, the box";
    harness.screenshot("settings-vpn");
}

// The service can report the same failure more than once, and the user should still have only one
// alert to answer.
TEST_F(GuiScreensTest, TwoAuthenticationFailuresOpenOneAlert)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "", vpnRoutes(4, stsAnswer(0)));
    startGui();
    startScreen();
    for (int i = 0; i < 2; ++i) {
        NtfVPNConnectionError error;
        error.set_error(NtfVPNConnectionError::VPN_AUTHENTICATION_ERROR);
        service->post(error);
    }
    std::string dump = visibleUntil([](const std::string& seen) { return hasText(seen, "ERROR CONNECTING THE VPN"); });
    // A second alert would open a little after the first, so the dump that ended the wait is too
    // early to count them.
    std::this_thread::sleep_for(1s);
    dump = harness.visibleTexts();
    // The window's title is a single space, which is what stands between the tabs. The number of
    // such lines is the number of open alerts.
    EXPECT_EQ(dumpLines(dump, "text\t \tERROR CONNECTING THE VPN").size(), 1u) << dump << describe();
    EXPECT_TRUE(hasText(dump, "AUTHENTICATE")) << dump;
    harness.screenshot("vpn-alert");
}

// Without a stored account the form claims no account for an address it does not show.
TEST_F(GuiScreensTest, WithoutAStoredAccountThePasswordFormClaimsNone)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "", vpnRoutes(1, stsAnswer(3)));
    startGui();
    vpnScreen();
    ASSERT_TRUE(clickText("Halvex", "LOGIN"));
    const std::string dump = visibleUntil([](const std::string& seen) { return hasText(seen, "ENTER YOUR PASSWORD"); });
    ASSERT_TRUE(hasText(dump, "ENTER YOUR PASSWORD")) << dump << describe();
    // The configuration of this case holds no email address, so there is none about which the form
    // could say that an account exists.
    EXPECT_FALSE(hasText(dump, AccountExists)) << dump;
}

// The stored address makes the form mention the account. The password is then followed to the
// request and looked for in the log.
TEST_F(GuiScreensTest, ARequestedPasswordIsSentTrimmedOnlyWhenGivenAndNeverLogged)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}},
        config("product.license.user.email", "string", "\"user@example.test\""), vpnRoutes(1, stsAnswer(3)));
    startGui();
    vpnScreen();
    ASSERT_TRUE(clickText("Halvex", "LOGIN"));
    const std::string title = "Halvex";
    std::string dump = visibleUntil([](const std::string& seen) { return hasText(seen, "ENTER YOUR PASSWORD"); });
    ASSERT_TRUE(hasText(dump, "ENTER YOUR PASSWORD")) << dump << describe();
    EXPECT_TRUE(hasText(dump, AccountExists)) << dump;
    harness.screenshot("vpn-password");
    ASSERT_TRUE(clickText(title, "CONTINUE"));
    // An unwanted request gets a second to arrive before the count is read.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(count("STS.loginWithCredentials"), 0) << "an empty password is not sent";
    ASSERT_TRUE(typeAt(title, "passwordField", " secret "));
    ASSERT_TRUE(clickText(title, "CONTINUE"));
    // The typed text has a space at each end, but the length byte is 06 and the six letters
    // follow, so the spaces were removed before sending.
    EXPECT_TRUE(recorded("STS.loginWithCredentials", "0a06" + hx::test::toHex("secret"))) << describe();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(log().find("secret"), std::string::npos);
}

TEST_F(GuiScreensTest, InSpanishTheSettingsTabsAreSpanish)
{
    // Naming the language here keeps serve() from adding its English default.
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "\"product.language\": {\"type\": \"string\", \"value\": \"spa\"}");
    startGui();
    // The status words are translated too, so the case waits for the number of scanned files,
    // 12345, and accepts either thousands separator.
    std::string dump = visibleUntil([](const std::string& seen) { return hasText(seen, "12,345") || hasText(seen, "12.345"); });
    ASSERT_TRUE(clickItem("Halvex", "menuButton")) << dump;
    // The menu is Spanish too.
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "Configuración"); });
    ASSERT_TRUE(clickText("Halvex", "Configuración")) << dump;
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "CONFIGURACIÓN DEL PROXY"); });
    for (const char* text : {"GENERAL", "ANTIVIRUS", "NAVEGACIÓN SEGURA", "CONFIGURACIÓN DEL PROXY", "IDIOMA"}) {
        EXPECT_TRUE(hasText(dump, text)) << text << "\n" << dump << describe();
    }
    // The slide ends.
    std::this_thread::sleep_for(1s);
    harness.screenshot("settings-es");
}

// The language is changed while the program runs, so the texts already on the screen have to be
// replaced and not just those of screens opened later.
TEST_F(GuiScreensTest, ChoosingSpanishWritesItsCodeAndTurnsTheTabsSpanish)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "");
    startGui();
    std::string dump = settingsScreen();
    const Point box = itemAt(dump, "Halvex", "languageBox");
    ASSERT_TRUE(box.valid()) << dump;
    // From English to Spanish, eleven entries on through the box's wheel.
    ASSERT_TRUE(harness.scrollDown(box.x, box.y, 11));
    ASSERT_TRUE(waitUntil([&] { return !writes("Configuration.setString").empty(); }, 5s)) << describe();
    // Each step of the wheel is a choice, written at once; the last one stays.
    ASSERT_TRUE(waitUntil([&] { return writes("Configuration.setString").back() == "product.language=spa"; }, 5s))
        << ::testing::PrintToString(writes("Configuration.setString"));
    NtfProductConfigurationChangedEvent changed;
    changed.add_configurationname("product.language");
    // The fake stores the write but announces nothing by itself. This notification names the
    // changed key, and the texts are expected to turn Spanish after it.
    service->post(changed);
    const auto spanish = {"GENERAL", "ANTIVIRUS", "NAVEGACIÓN SEGURA", "CONFIGURACIÓN DEL PROXY", "IDIOMA"};
    // Asks for every text in one dump, since a dump taken while the language changes can hold both
    // languages.
    dump = visibleUntil([&](const std::string& seen) {
        return std::all_of(spanish.begin(), spanish.end(), [&](const char* text) { return hasText(seen, text); });
    });
    harness.screenshot("settings-es-chosen");
    for (const char* text : spanish) {
        EXPECT_TRUE(hasText(dump, text)) << text << "\n" << dump << describe();
    }
}

// Two tasks already exist, so the dialog has to find a free name. The case then fills in the
// dialog once wrongly and once rightly, and reads the task that was sent.
TEST_F(GuiScreensTest, AScheduledScanSuggestsAFreeNameAndIsAddedToTheList)
{
    // Each task is answered by its own id, because the GUI lists the ids first and then asks for
    // the configurations one at a time.
    auto task = [](int id, const std::string& name) {
        MsgArgsSchedulerTaskConfig config;
        config.set_taskid(id);
        SchedulerTaskConfig* schedule = config.mutable_schedulerconfig();
        schedule->set_taskname(name);
        schedule->set_enabled(true);
        schedule->set_frequency(FREQUENCY_WEEKLY);
        schedule->set_day(0);
        // The time of day in microseconds: 36,000 seconds is 10:00.
        schedule->set_timespan(36000000000LL);
        config.mutable_taskoptions()->set_tasktype(static_cast<SchedulerTaskType>(1));
        MsgArgsTaskId asked;
        asked.set_taskid(id);
        return keyedAnswer(hx::test::toHex(asked.SerializeAsString()), config.SerializeAsString());
    };
    MsgArgsTaskIdList ids;
    ids.add_taskid(1);
    ids.add_taskid(2);
    MsgArgsTaskId added;
    added.set_taskid(3);
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "",
        route("Scheduler.listTasks", resultAnswer(ids)) + "," + route("Scheduler.taskConfig", task(1, "New scan") + "," + task(2, "New scan 1"))
            + "," + route("Scheduler.addTask", resultAnswer(added)));
    startGui();
    std::string dump = statisticsScreen();
    EXPECT_TRUE(hasText(dump, "New scan")) << dump << describe();
    EXPECT_TRUE(hasText(dump, "New scan 1")) << dump;
    // The number of scheduled scans; it has to be 3 once the new one has been added.
    EXPECT_TRUE(hasText(dump, "2")) << dump;
    harness.screenshot("statistics-tasks");
    // The add button at the list's lower left.
    const Point list = itemAt(dump, "Halvex", "scheduledScans");
    ASSERT_TRUE(list.valid()) << dump;
    // The list's point is its middle and the list is 355 wide, so the integer half of 177 less 15
    // puts the click 162 pixels to the left and 90 down.
    harness.click(list.x - 355 / 2 + 15, list.y + 105 - 15);
    const std::string title = "Scheduled Scanner - Halvex";
    dump = visibleUntil([&](const std::string& seen) { return windowCount(seen, title) == 1; });
    ASSERT_EQ(windowCount(dump, title), 1) << dump << describe();
    // "New scan" and "New scan 1" are taken by the scripted tasks, so the next free number is 2.
    EXPECT_TRUE(textAt(dump, title, "New scan 2").valid()) << "the suggested name\n" << dump;
    harness.screenshot("scheduled-scan");
    ASSERT_TRUE(chooseEntry(title, "frequencyBox", "Weekly")) << visibleUntil([](const std::string&) { return true; }, 1s);
    ASSERT_TRUE(chooseEntry(title, "dayBox", "Saturday"));
    // 96 times a quarter of an hour apart: the wheel steps the box from the suggested 10:00.
    const Point timeBox = itemAt(harness.visibleTexts(), title, "timeBox");
    ASSERT_TRUE(timeBox.valid());
    // 10:00 is entry 40 when counting quarters of an hour from 0. Fifty-five steps further is
    // entry 95, the last one, which reads 23:45.
    ASSERT_TRUE(harness.scrollDown(timeBox.x, timeBox.y, 55));
    dump = visibleUntil([&](const std::string& seen) { return textAt(seen, title, "23:45").valid(); }, 10s);
    ASSERT_TRUE(textAt(dump, title, "23:45").valid()) << dump;

    // Other elements without a path cannot be accepted; the chooser fills the list.
    ASSERT_TRUE(chooseEntry(title, "scanTypeBox", "Other elements"));
    ASSERT_TRUE(clickText(title, "ACCEPT"));
    RecordedRequest early;
    // The wait is meant to run out. A request within a second and a half would mean that the
    // dialog accepted a scan with nothing to look at.
    EXPECT_FALSE(service->waitForRecord("Scheduler.addTask", early, {}, 1500ms)) << "accepted without a path";
    ASSERT_TRUE(clickItem(title, "otherElementsAdd"));
    const std::string chooser = "Choose elements to analyze";
    dump = visibleUntil([&](const std::string& seen) { return textAt(seen, chooser, "/").valid(); });
    ASSERT_TRUE(expandInChooser(chooser, "/", "etc")) << harness.visibleTexts() << describe();
    dump = harness.visibleTexts();
    EXPECT_TRUE(hasText(dump, "Select files and folders to be scanned")) << dump;
    ASSERT_TRUE(pickInChooser(chooser, "etc")) << dump;
    harness.screenshot("file-dialog");
    ASSERT_TRUE(clickText(chooser, "ADD"));
    // Waits for the chooser to close and for the path to be listed, as the dialog beneath is
    // filled only after the choice was accepted.
    dump = visibleUntil([&](const std::string& seen) { return windowCount(seen, chooser) == 0 && hasText(seen, "/etc"); });
    EXPECT_TRUE(hasText(dump, "/etc")) << "the chosen path in the list\n" << dump;

    // The path chosen before must not leak into this type: the task sent further down holds "/"
    // alone and not "/etc".
    ASSERT_TRUE(chooseEntry(title, "scanTypeBox", "My entire PC"));
    ASSERT_TRUE(clickText(title, "ACCEPT"));
    RecordedRequest request;
    ASSERT_TRUE(service->waitForRecord("Scheduler.addTask", request)) << describe();
    MsgArgsSchedulerTaskConfig sent;
    ASSERT_TRUE(sent.ParseFromString(hx::test::fromHex(request.dataHex)));
    EXPECT_EQ(sent.schedulerconfig().taskname(), "New scan 2");
    EXPECT_TRUE(sent.schedulerconfig().enabled());
    EXPECT_EQ(sent.schedulerconfig().frequency(), FREQUENCY_WEEKLY);
    // Days count from 0, and Saturday is 6.
    EXPECT_EQ(sent.schedulerconfig().day(), 6);
    // 23:45 is 85,500 seconds, here in microseconds, the same unit as in the scripted tasks.
    EXPECT_EQ(sent.schedulerconfig().timespan(), 85500000000LL);
    EXPECT_EQ(static_cast<int>(sent.taskoptions().tasktype()), 1);
    const MsgScanConfig& scan = sent.taskoptions().scanoptions();
    EXPECT_EQ(std::vector<std::string>(scan.scanpaths().begin(), scan.scanpaths().end()), std::vector<std::string>{"/"});
    EXPECT_EQ(scan.scantype(), SCAN_TYPE_FULL);
    ASSERT_EQ(scan.option_size(), 6);
    EXPECT_EQ(scan.option(0).key(), "detect_PUPs");
    // Every option is on, because nothing in the dialog was switched off. The key is printed so
    // that a failure names the option.
    for (const MsgArgsOptionBool& option : scan.option()) {
        EXPECT_TRUE(option.value()) << option.key();
    }
    // The list behind the dialog gains the row after the service has answered with the new id, so
    // both are awaited together.
    dump = visibleUntil([&](const std::string& seen) { return windowCount(seen, title) == 0 && hasText(seen, "New scan 2"); });
    EXPECT_TRUE(hasText(dump, "New scan 2")) << "the new row\n" << dump;
    EXPECT_TRUE(hasText(dump, "3")) << dump;
}

// The screens against a real hx_service on a provisioned installation: its configuration
// keeps the GUI client's bits, and its log shows what the GUI asked.
class GuiScreensWithService : public GuiScreensTest {
protected:
    // The service's value of a boolean key, as another client reads it.
    std::optional<bool> storedBool(const std::string& key)
    {
        // Asks through a separate client process, so the answer comes from the service's store and
        // not from anything hx_gui remembers.
        MsgArgsOptionKey asked;
        asked.set_profile(DEFAULT);
        asked.set_key(key);
        const hx::test::ChildResult answer = installation->probe(
            {"call", "Configuration", "getBool", "--data", hx::test::toHex(asked.SerializeAsString())});
        const std::size_t at = answer.out.find("result=");
        MsgArgsOptionBool value;
        // The value is the hex text between "result=", seven characters long, and the end of that
        // line. The position is tested before it is used, because npos + 7 would point to a wrong
        // place.
        if (answer.exitCode != 0 || at == std::string::npos
            || !value.ParseFromString(hx::test::fromHex(answer.out.substr(at + 7, answer.out.find('\n', at) - at - 7)))) {
            // No value differs from a stored false. A failed call can therefore not pass for a
            // switch that is off when the caller compares with an optional holding false.
            return std::nullopt;
        }
        return value.value();
    }

    // The service with its engine daemon over the stand-in engine, or over the built engine and
    // its shipped signature set. The daemon's objects live in the engine's fixed run folder, so
    // the service runs in private mount and IPC namespaces.
    void startGuiWithScanningService(bool standInEngine = true)
    {
        // Made here because the engine has to be chosen before the service starts;
        // startGuiWithService() keeps an installation that already exists.
        installation = std::make_unique<hx::test::Installation>();
        if (standInEngine) {
            installation->useStandInEngine();
        }
        // The quiet switches but "-pd": the service starts and supervises its engine daemon.
        ASSERT_NO_FATAL_FAILURE(startGuiWithService({HX_PRIVATE_RUN}, {"-n", "-s", "-f", "-cm", "-e"}));
        // The service is reachable before its engine daemon is up. A scan requested in between
        // could fail or find nothing, so the log line is awaited first.
        ASSERT_TRUE(hx::test::waitForTextInFile(installation->path("log/hx_service.log"), "QivapiDaemon started with PID", 60s))
            << installation->log();
    }

    // A custom scan of the folder started by another client, so that no scan window covers the
    // screen.
    void scanByAnotherClient(const std::string& folder)
    {
        MsgArgsScanConfig scan;
        scan.mutable_configuration()->add_scanpaths(folder);
        scan.mutable_configuration()->set_scantype(SCAN_TYPE_CUSTOM);
        const hx::test::ChildResult started =
            installation->probe({"call", "Scan", "start", "--data", hx::test::toHex(scan.SerializeAsString())});
        // Only the start is confirmed here. The scan goes on in the service, and the caller waits
        // for a result of its own, such as a missing file or a coloured ring.
        ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    }

    // The text of a named text item of that window, "" when it is not shown.
    static std::string itemText(const std::string& dump, const std::string& window, const std::string& name)
    {
        // The "item" lines carry a name and a place, the "at" lines a text and a place. The text
        // of a named item is found by joining the two on equal coordinates.
        const Point item = itemAt(dump, window, name);
        for (const std::string& line : dumpLines(dump, "at\t" + window + "\t")) {
            const std::size_t tab = line.rfind('\t');
            const Point at = parsePoint(line.substr(tab + 1));
            // An item that is not shown has no valid point, and then no text line can match it.
            if (item.valid() && at.x == item.x && at.y == item.y) {
                return line.substr(0, tab);
            }
        }
        return "";
    }

    // Whether the service's log has "Dispatching request(<n>) <route> from GUI_CLIENT_<pid>" for
    // the running hx_gui.
    bool dispatchedFromGui(const std::string& route)
    {
        // The request number in the log is not known beforehand, so the fixed beginning is
        // searched and the digits after it are skipped.
        const std::string log = installation->log();
        const std::string opening = "Dispatching request(";
        const std::string rest = ") " + route + " from GUI_CLIENT_" + std::to_string(harness.gui().pid());
        for (std::size_t at = log.find(opening); at != std::string::npos; at = log.find(opening, at + 1)) {
            const std::size_t digits = at + opening.size();
            const std::size_t end = log.find_first_not_of("0123456789", digits);
            // The text must follow the number directly, and no further digit may follow the
            // process id. Otherwise a client with pid 1234 would be taken for hx_gui with pid 123.
            if (end != std::string::npos && end > digits && log.compare(end, rest.size(), rest) == 0
                && (end + rest.size() == log.size() || std::isdigit(static_cast<unsigned char>(log[end + rest.size()])) == 0)) {
                return true;
            }
        }
        return false;
    }

    // "hx_gui --scan" of one folder, as the file manager's action forwards it.
    hx::test::ChildResult forwardScan(const std::string& folder)
    {
        std::ostringstream encoded;
        Poco::Base64Encoder encoder(encoded);
        // Poco breaks its output into lines by default. Length 0 turns that off, as a line break
        // inside the argument would become part of the request.
        encoder.rdbuf()->setLineLength(0);
        encoder << folder;
        // Closing writes the last group with its padding. Without it the end of the path could be
        // missing from the text.
        encoder.close();
        return harness.runGui({"--scan", encoded.str()});
    }

    // The state the statistics screen's header shows beside its switch, "" without the screen:
    // the safe-browsing tile beneath has texts of the same words.
    static std::string antivirusState(const std::string& dump)
    {
        const Point at = itemAt(dump, "Halvex", "avSwitch");
        for (const char* state : {"ACTIVATED", "NOT ACTIVATED"}) {
            // The tab before the state keeps "ACTIVATED" from matching a "NOT ACTIVATED" line, so
            // the order of the two states does not matter.
            for (const std::string& line : dumpLines(dump, std::string("at\tHalvex\t") + state + "\t")) {
                // Less than 40 pixels in height from the switch means the header. The tile beneath
                // shows the same words but lies further away.
                if (at.valid() && std::abs(parsePoint(line).y - at.y) < 40) {
                    return state;
                }
            }
        }
        return "";
    }

    // Back to the tiles, where the screen goes with its zoom, and a new one from the tile.
    std::string reopenStatistics()
    {
        EXPECT_TRUE(clickItem("Halvex", "closeButton"));
        // The screen has to be gone before the tile is clicked again, since both show the text
        // "ANTIVIRUS". An empty dump does not count as gone.
        std::string dump = visibleUntil([](const std::string& seen) { return !seen.empty() && !itemAt(seen, "Halvex", "avSwitch").valid(); });
        EXPECT_FALSE(itemAt(dump, "Halvex", "avSwitch").valid()) << dump;
        EXPECT_TRUE(clickText("Halvex", "ANTIVIRUS"));
        visibleUntil([](const std::string& seen) { return !antivirusState(seen).empty(); });
        // The zoom ends.
        std::this_thread::sleep_for(500ms);
        return harness.visibleTexts();
    }

    // Waits for the captions of the tiles and not for a status, because with a real service the
    // status depends on which modules are working.
    std::string tileBoard()
    {
        return visibleUntil([](const std::string& seen) { return hasText(seen, "SCAN") && hasText(seen, "ANTIVIRUS"); });
    }
};

// The stored value is read by another client before and after each step, so the case separates
// what the GUI shows from what the service holds.
TEST_F(GuiScreensWithService, TheAntivirusSwitchWritesTheServiceAndTheReopenedScreenShowsItsValue)
{
    installation = std::make_unique<hx::test::Installation>();
    // The kernel side of the file interception: with it the service's file module works, so the
    // switch follows the stored key alone.
    hx::test::KctlPeer kernel(installation->path("run"));
    ASSERT_NO_FATAL_FAILURE(startGuiWithService());
    ASSERT_EQ(storedBool("protection.av.enable"), std::optional<bool>(true));
    tileBoard();
    ASSERT_TRUE(clickText("Halvex", "ANTIVIRUS"));
    std::string dump = visibleUntil([](const std::string& seen) { return !antivirusState(seen).empty(); });
    ASSERT_EQ(antivirusState(dump), "ACTIVATED") << dump << describe();
    // The zoom ends.
    std::this_thread::sleep_for(500ms);

    ASSERT_TRUE(clickItem("Halvex", "avSwitch"));
    // The write is on its way when the click returns, so the store is asked repeatedly. A failed
    // probe gives no value and simply leads to another try.
    EXPECT_TRUE(hx::test::eventually([&] { return storedBool("protection.av.enable") == std::optional<bool>(false); }, 10s))
        << installation->log();
    EXPECT_TRUE(dispatchedFromGui("Configuration.setBool")) << installation->log();

    dump = reopenStatistics();
    EXPECT_EQ(antivirusState(dump), "NOT ACTIVATED") << dump << describe();
    harness.screenshot("statistics-real-service");

    // Another client turns it back on: the new screen shows the service's value, not the one
    // this GUI wrote.
    MsgArgsOptionBool on;
    on.set_profile(DEFAULT);
    on.set_key("protection.av.enable");
    on.set_value(true);
    const hx::test::ChildResult set
        = installation->probe({"call", "Configuration", "setBool", "--data", hx::test::toHex(on.SerializeAsString())});
    // Checked before the screen is opened again, so that a failed write by the other client is not
    // mistaken for a screen showing an old value.
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    dump = reopenStatistics();
    EXPECT_EQ(antivirusState(dump), "ACTIVATED") << dump << describe();
}

// "UPDATE NOW" against a real service and its engine, fetching from a local source: while the
// catalog's host is down the update line says so, and once it is up it shows the set's date.
TEST_F(GuiScreensWithService, TheUpdateLineTellsThatNoSourceIsReachableAndThenShowsTheFetchedSetsDate)
{
    installation = std::make_unique<hx::test::Installation>();
    hx::test::TempDir work;
    hx::test::TempDir www;
    // Runs one tool and returns what it printed. A failure is recorded without ending the case, so
    // a later error can be the result of an earlier tool; the first message is the one to read.
    const auto run = [](const std::vector<std::string>& argv) {
        const hx::test::ChildResult result = hx::test::runChild(argv, {}, 60s);
        EXPECT_EQ(result.exitCode, 0) << argv[0] << ": " << result.err;
        return result.out;
    };
    // A publisher key of the case's own, which the installation trusts.
    run({"/usr/bin/openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", work / "key.pem"});
    run({"/usr/bin/openssl", "ec", "-in", work / "key.pem", "-pubout", "-out", work / "key.pub"});
    const std::string secrets = installation->path("etc/hx_secrets.json");
    std::string text = hx::test::readFile(secrets);
    const std::string entry = "\"engine.update.sign.public.key\": \"\"";
    // If the configuration no longer has this entry in this form, the replacement below would have
    // no place to go and the case stops here with the file's text.
    ASSERT_NE(text.find(entry), std::string::npos) << text;
    std::string pem;
    for (const char c : hx::test::readFile(work / "key.pub")) {
        // The key text has several lines, but a JSON string cannot hold a raw line break, so each
        // one becomes a backslash and an n.
        pem += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    text.replace(text.find(entry), entry.size(), "\"engine.update.sign.public.key\": \"" + pem + "\"");
    hx::test::writeFile(secrets, text, 0600);

    // The set of 2025-01-03 and its catalog, served over loopback.
    hx::test::makeFolders(www / "updates");
    hx::test::FakeWebService::Options options;
    options.arguments = {"--root", www / ""};
    hx::test::FakeWebService source("static_https.py", "[]", options);
    const std::string base = source.url("/updates/");
    const std::string ini = installation->path("qivapi.ini");
    // The line is added at the end of the file and so belongs to whichever section comes last
    // there. It has to be written before the service is started.
    hx::test::writeFile(ini, hx::test::readFile(ini) + "\tcatalog_url=" + base + "fenniupdate.phtml\n");
    hx::test::writeFile(work / "list", "1 100 1 1 0 " + hx::test::toHex("HALVEX-KIT-SECOND-PATTERN/also-harmless") + "\n");
    run({HX_ENGINEPACK, "sigset", work / "list", work / "set"});
    run({HX_ENGINEPACK, "sigcontainer", "--date", "20250103", "--kinds", "1", "--item", "1:1:" + (work / "set"),
         work / "container"});
    // The container is signed with the private half of the key whose public half went into the
    // installation above, so the engine can check it.
    run({HX_ENGINEPACK, "sign", "--key", work / "key.pem", work / "container", work / "exeid_20250103_000000.sig"});
    // With -r openssl prints the digest first, and an MD5 digest is 32 hex digits. It is taken
    // from the signed file and not from the zip around it.
    const std::string md5 = run({"/usr/bin/openssl", "dgst", "-md5", "-r", work / "exeid_20250103_000000.sig"}).substr(0, 32);
    // With -j zip stores the bare file name, without the path of the temporary folder.
    run({"/usr/bin/zip", "-j", "-q", www / "updates/exeid_20250103_000000.zip", work / "exeid_20250103_000000.sig"});
    hx::test::writeFile(work / "catalog.xml",
        "<CATALOG><SOLUTIONS><SOLUTION><SOLUTIONID>3403</SOLUTIONID><SOLUTIONVERSION>1</SOLUTIONVERSION><BODY><FILES>"
        "<TYPE>1</TYPE><LIST><FILE><FILEID>1</FILEID><SubType>1</SubType><FILENAME>exeid_20250103_000000.zip</FILENAME>"
        "<URL>" + base + "</URL><DATE>20250103</DATE><HOUR>000000</HOUR><MD5>" + md5
            + "</MD5><PATCHES></PATCHES></FILE></LIST></FILES></BODY></SOLUTION></SOLUTIONS></CATALOG>");
    run({"/usr/bin/zip", "-j", "-q", www / "updates/catalog.zip", work / "catalog.xml"});
    for (const char* name : {"updates/exeid_20250103_000000.zip", "updates/catalog.zip"}) {
        ::chmod((www / name).c_str(), 0644);
    }
    // The catalog's host: a port nobody listens on any more.
    std::string down;
    {
        // A server is started just to get an address that worked a moment ago. At the end of the
        // block it is gone, so connecting to its port is refused at once and does not run into a
        // time limit.
        hx::test::FakeWebService gone("static_https.py", "[]", options);
        down = gone.url("/updates/catalog.zip");
    }
    // The fetch goes in steps: this page holds the catalog's address, and the catalog names the
    // set's zip. The page itself is reachable, so it is the catalog's host that fails.
    hx::test::writeFile(www / "updates/fenniupdate.phtml", down, 0644);

    ASSERT_NO_FATAL_FAILURE(startGuiWithService({HX_PRIVATE_RUN}, {"-n", "-s", "-f", "-cm", "-e"}));
    ASSERT_TRUE(hx::test::waitForTextInFile(installation->path("log/hx_service.log"), "QivapiDaemon started with PID", 60s))
        << installation->log();
    // The status is not awaited, as it depends on the real modules; the menu button is all the
    // next step needs.
    visibleUntil([](const std::string& seen) { return itemAt(seen, "Halvex", "menuButton").valid(); });
    ASSERT_TRUE(clickItem("Halvex", "menuButton")) << describe();
    ASSERT_TRUE(clickText("Halvex", "Configuration")) << describe();
    std::string dump = visibleUntil([](const std::string& seen) { return hasText(seen, "Not updated yet"); });
    ASSERT_TRUE(hasText(dump, "Not updated yet")) << dump << describe();
    std::this_thread::sleep_for(1s);

    ASSERT_TRUE(clickItem("Halvex", "updateNow")) << describe();
    // The real update may try for a while before it gives up, hence the long wait.
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "No update source could be reached"); }, 90s);
    EXPECT_TRUE(hasText(dump, "No update source could be reached")) << dump << installation->log();
    EXPECT_TRUE(hasText(dump, "Not updated yet")) << dump;
    harness.screenshot("update-real-no-source");

    // Only the page's content changes. The service, still running, has to read the address again
    // on the next update and not keep the one that failed.
    hx::test::writeFile(www / "updates/fenniupdate.phtml", base + "catalog.zip", 0644);
    ASSERT_TRUE(clickItem("Halvex", "updateNow")) << describe();
    dump = visibleUntil([](const std::string& seen) { return seen.find("03-JAN-2025") != std::string::npos; }, 90s);
    EXPECT_NE(dump.find("03-JAN-2025"), std::string::npos) << dump << installation->log();
    EXPECT_FALSE(hasText(dump, "No update source could be reached")) << dump;
    harness.screenshot("update-real-new-date");
    const std::vector<std::string> asked = source.targets();
    ASSERT_FALSE(asked.empty());
    // The set's file is the last thing fetched, after the page and the catalog, so the shown date
    // comes from a completed download.
    EXPECT_EQ(asked.back(), "/updates/exeid_20250103_000000.zip");
}

// The counterpart of the scripted scan: no notification is posted here, so every change of the
// window comes from the service's own messages.
TEST_F(GuiScreensWithService, AForwardedScanRunsOnTheServiceAndTheWindowFollowsItToItsResult)
{
    ASSERT_NO_FATAL_FAILURE(startGuiWithScanningService());
    // Slow files keep the scan running long enough to be seen; each differs, or the verdict
    // cache would answer for the rest. One holds the stand-in engine's malware marker.
    const std::string folder = harness.dir() / "scanned";
    hx::test::makeFolders(folder);
    constexpr int SlowFiles = 20;
    for (int i = 0; i < SlowFiles; ++i) {
        // The number makes the contents differ, and the marker in front makes the scan of each
        // file slow.
        hx::test::writeFile(folder + "/slow" + std::to_string(i), "HX-TEST-SLOW " + std::to_string(i));
    }
    hx::test::writeFile(folder + "/dropper", "xx HX-TEST-MALWARE yy");
    tileBoard();

    const hx::test::ChildResult second = forwardScan(folder);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // The service's log names the process that asked, so this shows that the running hx_gui
    // started the scan and not the short-lived second one.
    EXPECT_TRUE(hx::test::eventually([&] { return dispatchedFromGui("Scan.start"); }, 20s)) << installation->log();
    std::string dump = scanWindowShows("SCANNING...");
    ASSERT_EQ(windowCount(dump, ScanTitle), 1) << dump << describe();
    EXPECT_TRUE(hasText(dump, "MADE\nFOR YOU")) << dump;
    // The service's progress, part of the way.
    const auto partWay = [](const std::string& seen) {
        const std::string files = itemText(seen, ScanTitle, "fileAmount");
        // Part way means more than 0 and not yet 21, the twenty slow files and the one with the
        // marker.
        return textAt(seen, ScanTitle, "SCANNING...").valid() && !files.empty() && files != "0"
            && files != std::to_string(SlowFiles + 1);
    };
    dump = visibleUntil(partWay);
    EXPECT_TRUE(partWay(dump)) << dump;
    harness.screenshot("scan-real-service-running");

    dump = visibleUntil([](const std::string& seen) { return textAt(seen, ScanTitle, "SCAN COMPLETED").valid(); }, 60s);
    ASSERT_TRUE(textAt(dump, ScanTitle, "SCAN COMPLETED").valid()) << dump << describe() << installation->log();
    // Every file, the detected one among them, and the way to the report.
    EXPECT_TRUE(textAt(dump, ScanTitle, std::to_string(SlowFiles + 1)).valid()) << dump;
    // Exactly one file holds the malware marker, so the window has to count one threat.
    for (const char* text : {"1", "THREATS", "DETECTED", "SEE THE FULL REPORT"}) {
        EXPECT_TRUE(textAt(dump, ScanTitle, text).valid()) << text << "\n" << dump;
    }
    EXPECT_FALSE(hasText(dump, "CANNOT START SCAN")) << dump;
    harness.screenshot("scan-real-service");
}

// The donut over what the real engine found: the shipped set's test file is a virus, so the
// open screen turns from "No detections" to a ring in the virus colour once a scan stored it.
TEST_F(GuiScreensWithService, TheStatisticsScreenCountsTheEnginesDetectionsByKind)
{
    // False selects the built engine with its own signature set, so the kind of the detection is
    // the engine's own finding.
    ASSERT_NO_FATAL_FAILURE(startGuiWithScanningService(false));
    const std::string folder = harness.dir() / "detected";
    hx::test::makeFolders(folder);
    hx::test::writeFile(folder + "/test.com", hx::test::kitTestString());
    tileBoard();
    ASSERT_TRUE(clickText("Halvex", "ANTIVIRUS"));
    // The empty state is seen before the scan starts. The colour of the ring can then only come
    // from the new detection.
    std::string dump = visibleUntil([](const std::string& seen) { return hasText(seen, "No detections"); });
    ASSERT_TRUE(hasText(dump, "No detections")) << dump << describe();
    // The zoom ends.
    std::this_thread::sleep_for(500ms);
    const Point chart = itemAt(harness.visibleTexts(), "Halvex", "detectionChart");
    ASSERT_TRUE(chart.valid()) << dump;
    // The four points go into a set, so equality with the one-colour set holds only when all of
    // them have the virus colour. A half-drawn ring or a failed read adds another member.
    const auto ringColours = [&] {
        std::set<std::string> colours;
        for (const Point& at : {Point{chart.x - 50, chart.y}, Point{chart.x + 50, chart.y},
                 Point{chart.x, chart.y - 50}, Point{chart.x, chart.y + 50}}) {
            colours.insert(harness.pixel(at.x, at.y));
        }
        return colours;
    };
    const std::set<std::string> virus{"#E0453A"};

    // The screen stays open during the scan and nothing is clicked afterwards, so it has to notice
    // the new detection by itself.
    ASSERT_NO_FATAL_FAILURE(scanByAnotherClient(folder));
    EXPECT_TRUE(hx::test::eventually([&] { return ringColours() == virus; }, 30s))
        << ::testing::PrintToString(ringColours()) << describe() << installation->log();
    dump = harness.visibleTexts();
    EXPECT_TRUE(hasText(dump, "Virus and Spyware")) << dump;
    EXPECT_FALSE(hasText(dump, "No detections")) << dump;
    harness.screenshot("statistics-engine-detection");
}

// The engine's detection of the test file, as the reports and the quarantine windows show it:
// the name the shipped signature set gives it, through the service's name answer.
TEST_F(GuiScreensWithService, TheReportAndTheQuarantineNameTheEnginesDetection)
{
    ASSERT_NO_FATAL_FAILURE(startGuiWithScanningService(false));
    const std::string folder = harness.dir() / "detected";
    hx::test::makeFolders(folder);
    const std::string sample = folder + "/test.com";
    hx::test::writeFile(sample, hx::test::kitTestString());
    ASSERT_NO_FATAL_FAILURE(scanByAnotherClient(folder));
    // The file leaves its folder when it is moved to quarantine. Waiting for that means the
    // detection is complete before the windows are opened.
    ASSERT_TRUE(hx::test::eventually([&] { return !hx::test::fileExists(sample); }, 30s)) << installation->log();
    const std::string name = "Anti-virus test file (not a virus)";

    tileBoard();
    ASSERT_TRUE(clickText("Halvex", "ANTIVIRUS"));
    visibleUntil([](const std::string& seen) { return hasText(seen, "Scheduled scans"); });
    // The zoom ends.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(clickText("Halvex", "SEE DETAILS")) << describe();
    const std::string quarantine = "Quarantine - Halvex";
    std::string dump = visibleUntil([&](const std::string& seen) { return textAt(seen, quarantine, sample).valid(); });
    ASSERT_TRUE(textAt(dump, quarantine, sample).valid()) << dump << describe();
    EXPECT_TRUE(hasText(dump, name)) << dump;
    // Shown, not only held: the name's link keeps a readable width beside the action text.
    const std::vector<int> box = boxOf(dump, quarantine, "linkName");
    // boxOf() gives no numbers for an item that is not shown, so the size is checked before the
    // width is read.
    ASSERT_EQ(box.size(), 4u) << dump;
    // The third number is the width in pixels. A name squeezed to almost nothing would still be in
    // the dump, which is why the text check alone is not enough.
    EXPECT_GE(box[2], 120) << dump;
    harness.screenshot("quarantine-engine-detection");
    // Closed so that it does not cover the button on the main window, which is clicked next by its
    // position.
    ASSERT_TRUE(harness.closeWindow(quarantine));

    ASSERT_TRUE(clickText("Halvex", "SEE THE FULL REPORT")) << describe();
    const std::string report = "Report by Halvex";
    // The row's details: the name, and under it where it was found.
    dump = visibleUntil([&](const std::string& seen) { return textAt(seen, report, name).valid(); });
    EXPECT_TRUE(textAt(dump, report, name).valid()) << dump << describe();
    // The leading space is part of the cell's text, which places the path under the name.
    EXPECT_TRUE(textAt(dump, report, " found in " + sample).valid()) << dump;
    EXPECT_FALSE(hasText(dump, "unknown")) << dump;
    harness.screenshot("report-engine-detection");
}

// The service is lost before the request and not during a scan, so there is no id to follow and
// the window has to name the failed start.
TEST_F(GuiScreensWithService, WithTheServiceStoppedAForwardedScanCannotStart)
{
    ASSERT_NO_FATAL_FAILURE(startGuiWithService());
    tileBoard();
    hx::test::stopService(installedService);
    // Clearing the pointer tells TearDown() that the service is already stopped, otherwise it
    // would stop it a second time.
    installedService.reset();
    const std::string folder = harness.dir() / "scanned";
    hx::test::makeFolders(folder);
    hx::test::writeFile(folder + "/file", "clean data");

    const hx::test::ChildResult second = forwardScan(folder);
    // The running hx_gui still takes the request, so the sender ends well; the failure appears
    // only in the scan window.
    EXPECT_EQ(second.exitCode, 0) << second.err;
    const std::string dump = scanWindowShows("CANNOT START SCAN");
    ASSERT_TRUE(textAt(dump, ScanTitle, "CANNOT START SCAN").valid()) << dump << describe();
    harness.screenshot("scan-no-service");
}

} // namespace
