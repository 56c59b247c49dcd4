#pragma once
// "--health": the memory of the product's long-running processes, as a report or against
// thresholds with one alarm per run and an optional restart of the service.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace hx::cmd {

// Throws the styled "This command must run as root" for other users.
nlohmann::json collectHealth();
// One process's member of the report: "mem" with its figures and their "unit", or "mem" null
// and the "reason" there are none.
nlohmann::json processHealth(const std::string& process);
void printHealth();
// True when no threshold (0 = off) is exceeded; otherwise writes the alarm, runs the action
// and returns false. collect gives the figures (collectHealth by default).
bool checkHealthAlarm(const std::string& pname, int64_t maxvir, int64_t maxres, const std::string& action,
                      const std::function<nlohmann::json()>& collect = collectHealth);
void restartOnAlarm(const std::string& action);

} // namespace hx::cmd
