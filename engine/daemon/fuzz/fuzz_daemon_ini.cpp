// The daemon reads its ini at every start; provisioning writes it, but an administrator may
// edit it: the daemon's loader over any file.
#include "DaemonConfig.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
std::string* iniPath = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/hx_fuzz_daemon_ini.XXXXXX";
  const int fd = ::mkstemp(pattern);
  if (fd < 0) {
    std::abort();
  }
  ::close(fd);
  iniPath = new std::string(pattern);
  std::atexit([] {
    ::unlink(iniPath->c_str());
    delete iniPath;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(*iniPath, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Tivor::QivapiDaemon::DAEMON_CONFIG config;
  Tivor::QivapiDaemon::CONFIG_LoadConfiguration(*iniPath, config);
  return 0;
}
