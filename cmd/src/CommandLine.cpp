/*
 * Turns the command line into a run of the tool and its exit code. runMain stores the arguments in
 * the shared programArgs, which the option checks here read, builds the CServiceAPI and hands it
 * to dispatchOptions, or prints the usage when there are no arguments. Failures come back as
 * exceptions of several types; runMain turns each into one line and the result -1.
 */
#include "hx/cmd/CommandLine.h"

#include "hx/cmd/ArgsParse.h"
#include "hx/cmd/CException.h"
#include "hx/cmd/CServiceAPI.h"
#include "hx/cmd/HealthCheck.h"
#include "hx/cmd/ProductInfo.h"
#include "hx/cmd/ToolUtils.h"

#include <exception>
#include <memory>
#include <optional>

#ifndef HX_CMD_VERSION
#error "HX_CMD_VERSION comes from the build"
#endif

namespace hx::cmd {

namespace {

constexpr std::size_t UsageWidth = 98;

// Longer text comes back as it is; the size test also keeps the unsigned subtraction from
// wrapping. "Usage:" has 6 characters and gets 92 blanks.
std::string padded(const std::string& text)
{
    return text.size() < UsageWidth ? text + std::string(UsageWidth - text.size(), ' ') : text;
}

} // namespace

void printUsage()
{
    writeLine(padded(""));
    writeLine(padded("Usage:"));
    writeLine(padded(""));
    writeLine("    " + programArgs.getCurrentProcessName());
    writeLine(padded(""));
    writeLine(padded("        --info         Shows product information."));
    writeLine(padded("        --json         Output in JSON format"));
    writeLine(padded(""));
}

int dispatchOptions(CServiceAPI& api)
{
    if (!programArgs.hasOption("--json")) {
        writeStyled(Style::Bold, "\nHalvex command-line tool (" + getOS() + " - v" HX_CMD_VERSION ")\n");
    }
    if (programArgs.hasOption("--info")) {
        printInfoJson(api);
    }
    if (!programArgs.hasOption("--health")) {
        return 0;
    }
    if (programArgs.hasOption("--alarm")) {
        // 0 switches a limit off in checkHealthAlarm, and so does a value that does not start with
        // a number.
        const int64_t maxvir = leadingNumber(programArgs.getOptionValue("--maxvir", "0"));
        const int64_t maxres = leadingNumber(programArgs.getOptionValue("--maxres", "0"));
        const std::string action = programArgs.getOptionValue("--onAlarm", "");
        const std::string pname = programArgs.getOptionValue("--pname", "");
        // A false result means an alarm was raised; without an action the full report follows,
        // from figures collected anew.
        if (!checkHealthAlarm(pname, maxvir, maxres, action) && action.empty()) {
            writeLine("");
            printHealth();
        }
    } else {
        printHealth();
    }
    return 0;
}

int runMain(int argc, char** argv)
{
    programArgs.argc = argc;
    programArgs.argv = argv;
    if (programArgs.hasOption("--text")) {
        textOutput = true;
    }
    // Kept apart from an empty text: a null char pointer gives an empty line but still ends with
    // -1.
    std::optional<std::string> failure;
    try {
        // Released before the failure line, so the client's worker is gone when it is written.
        auto api = std::make_unique<CServiceAPI>();
        if (argc > 1) {
            dispatchOptions(*api);
        } else if (!programArgs.hasOption("--json")) {
            printUsage();
        }
    } catch (const CException& e) {
        failure = e.message == "Connection timeout" ? "Service connection timeout" : "EXCEPTION!";
    } catch (const std::string& text) {
        failure = text.empty() ? "Unknown error (empty) !!!" : text;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (const char* text) {
        failure = std::string(text != nullptr ? text : "");
    } catch (...) {
        failure = "Unhandled exception";
    }
    if (failure) {
        writeLine(*failure);
        return -1;
    }
    if (!programArgs.hasOption("--json")) {
        writeLine("\n");
    }
    return 0;
}

} // namespace hx::cmd
