// The decision tree document comes out of the catalog database that updates replace: the
// parser over any document, then one walk of what it built over a fixed sample, the way the
// decision manager walks it for an intercepted file.
#include "Tivor/BLLibrary/DecisionContext.h"
#include "Tivor/BLLibrary/DecisionTree.h"
#include "Tivor/BLLibrary/DecisionTreeWorker.h"
#include "Tivor/Sample/Sample.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace Tivor::BLLibrary;

// Every action succeeds, so the walk goes wherever the tree leads.
struct AllActions : IActions {
  bool execute(const std::string&, DecisionContext*) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecisionTreePrivate tree;
  if (!tree.buildFromMem(std::string(reinterpret_cast<const char*>(data), size))) {
    return 0;
  }
  Tivor::Sample sample;
  sample.profile = 2;
  sample.pid = 4242;
  sample.set(Tivor::Sample::FILENAME, "/home/user/Downloads/invoice.pdf.exe");
  sample.set(Tivor::Sample::URL, "http://downloads.example/invoice");
  sample.set(Tivor::Sample::RECOMMENDED_ACTION, "1");
  AllActions actions;
  // No configuration cache: "cfg" operands read unset, as they do without a sample.
  DecisionContext context(&sample, &actions, tree.getRoot(), nullptr);
  DecisionTreeWorker().run(&context);
  return 0;
}
