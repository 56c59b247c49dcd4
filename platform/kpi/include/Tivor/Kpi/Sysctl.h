#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tivor::Kpi {

// The table of integer sysctl nodes: "debug.<name>" backed by a u32 the owner keeps.
bool sysctlRegister(const std::string& name, uint32_t* counter);
void sysctlUnregister(const std::string& name);
std::optional<uint32_t> sysctlRead(const std::string& name);
bool sysctlWrite(const std::string& name, uint32_t value);
std::vector<std::string> sysctlNames();

} // namespace Tivor::Kpi
