#pragma once

#include <string>

namespace hx::test {

// Standard Base64 with padding, as the file managers' scan requests carry paths.
std::string toBase64(const std::string& bytes);

} // namespace hx::test
