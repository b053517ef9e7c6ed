#include "service/decision_log.h"

#include "platform/base/program_log.h"

namespace zorvex {

void LogDecision(const platform::Env& env, std::string_view what) {
  if (env.log) env.log->Line("Zorvex: " + std::string(what));
}

std::string NumberForLog(std::u16string_view number) {
  return "a number of " + std::to_string(number.size()) + " characters";
}

}  // namespace zorvex
