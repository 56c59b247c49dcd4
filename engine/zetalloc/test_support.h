// Small helpers shared by the zetalloc tests.
#pragma once

#include "zetalloc.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace zetalloc_test {

inline std::string makeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zetalloc.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return pattern;
}

struct TempDir {
  std::string path = makeTempDir();
  TempDir() = default;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

inline std::string runPath(const std::string& leaf) { return std::string(zetRunFolder()) + "/" + leaf; }

inline bool exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

inline const ZET_IPC_OBJECT* object(HANDLE handle) { return static_cast<const ZET_IPC_OBJECT*>(handle); }

}  // namespace zetalloc_test
