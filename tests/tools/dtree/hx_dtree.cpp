// hx_dtree: builds a decision-tree document and prints its dump, or walks it over a
// sample made from the command line, printing each action it executes.
//
//   hx_dtree [--verbose] --dump FILE
//   hx_dtree [--verbose] --walk FILE [--profile N] name=value ...
//
// Exit status: 0 done, 1 the document does not build, 2 usage error.

#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/BLLibrary/DecisionTree.h"
#include "Tivor/BLLibrary/DecisionTreeWorker.h"
#include "Tivor/Sample/Sample.h"
#include "ProcessConfigurationCache.h"

#include <log4cplus/consoleappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tivor::BLLibrary;

namespace {

// Writes one line to standard error and returns the usage exit status, so main can leave with
// "return usage(...)".
int usage(const std::string& message)
{
    std::cerr << "hx_dtree: " << message << '\n';
    return 2;
}

// Prints each executed action with its parameters and reports it done.
class PrintingActions : public IActions {
public:
    bool execute(const std::string& action, DecisionContext* context) override
    {
        std::cout << action;
        // "DEFAULT" prints only its name even when the context holds parameters; another action
        // without parameters does the same.
        if (action != "DEFAULT" && context->params != nullptr) {
            for (const auto& [id, value] : *context->params)
                std::cout << ' ' << id << '=' << value;
        }
        std::cout << '\n';
        return true;
    }
};

void setUpLogging(bool verbose)
{
    // The first true sends the log to standard error, which keeps standard output to the dump or
    // the actions alone; the second flushes after each message.
    log4cplus::SharedAppenderPtr appender(new log4cplus::ConsoleAppender(true, true));
    appender->setLayout(std::make_unique<log4cplus::PatternLayout>("%-5p %c: %m%n"));
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    root.removeAllAppenders();
    root.addAppender(appender);
    root.setLogLevel(verbose ? log4cplus::DEBUG_LOG_LEVEL : log4cplus::WARN_LOG_LEVEL);
}

} // namespace

int main(int argc, char** argv)
{
    // Must live until main returns, since its destructor shuts logging down.
    log4cplus::Initializer initializer;
    std::vector<std::string> args(argv + 1, argv + argc);
    bool verbose = false;
    std::string mode;
    std::string file;
    int profile = 2;
    std::vector<std::string> assignments;
    // An option that needs a value takes the next argument whatever it looks like, so "--dump
    // --verbose" names a file called "--verbose".
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--dump" || arg == "--walk") {
            if (!mode.empty())
                return usage("give one of --dump and --walk");
            if (i + 1 >= args.size())
                return usage(arg + " needs a file");
            mode = arg;
            file = args[++i];
        } else if (arg == "--profile") {
            if (i + 1 >= args.size())
                return usage("--profile needs a number");
            try {
                size_t used = 0;
                profile = std::stoi(args[++i], &used);
                // stoi stops at the first character that is not part of the number: "3x" gives 3
                // with used at 1 against a length of 2, and is refused here.
                if (used != args[i].size())
                    throw std::invalid_argument(args[i]);
            } catch (const std::exception&) {
                // The index was advanced before stoi could throw, so this names the value and not
                // the option. A number too large for int ends here too.
                return usage("--profile needs a number, not " + args[i]);
            }
        } else if (arg.rfind("--", 0) == 0) {
            return usage("unknown option " + arg);
        } else {
            assignments.push_back(arg);
        }
    }
    if (mode.empty())
        return usage("usage: hx_dtree [--verbose] (--dump FILE | --walk FILE [--profile N] name=value ...)");
    if (mode == "--dump" && !assignments.empty())
        return usage("--dump takes no parameters");

    Tivor::Sample sample;
    sample.profile = profile;
    for (const std::string& assignment : assignments) {
        // Only the first "=" splits, so "a=b=c" gives the name "a" and the value "b=c". Without
        // one, name is the whole text and the npos test below refuses it, even when the name is
        // known.
        const size_t equals = assignment.find('=');
        const std::string name = assignment.substr(0, equals);
        const auto key = DecisionTreePrivate::parameterKeys().find(name);
        if (equals == std::string::npos || key == DecisionTreePrivate::parameterKeys().end())
            return usage("unknown parameter " + assignment);
        sample.set(static_cast<Tivor::Sample::SampleKey>(key->second), assignment.substr(equals + 1));
    }

    // Set before the build, so that messages about the document follow the chosen level.
    setUpLogging(verbose);
    DecisionTree tree;
    if (!tree.build(file))
        return 1;
    if (mode == "--dump") {
        std::cout << tree;
        return 0;
    }
    // The context is given the addresses of the sample, the actions and the tree's root, so all of
    // them must outlive the walk.
    PrintingActions actions;
    // The process's cache: the tool loads no configuration file, so "cfg" operands read
    // the factory values.
    DecisionContext context(&sample, &actions, tree.getRoot(), &Tivor::BLLibrary::Testing::processConfigurationCache());
    DecisionTreeWorker worker;
    return worker.run(&context) ? 0 : 1;
}
