// Outcomes as text, for tests and fuzzers to compare: a count as its decimal digits,
// as WriteBig writes them, and a failure as one line, "ERangeError: Range check error",
// the class and the message as the failure report gives them.
//
// FailureOf runs code and gives the outcome of the failure it raises, or "no failure";
// the class is taken from the C++ type caught and must match the name the failure
// carries. ReportOutcome reads the outcome back from the text of a failure report, and
// holds the report to its exact form on the way.
#ifndef LEXCOUNT_TESTS_SUPPORT_OUTCOME_H_
#define LEXCOUNT_TESTS_SUPPORT_OUTCOME_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "bignum.h"
#include "rt/errors.h"
#include "types.h"

namespace lexcount::testing {

// The digits that WriteBig writes for value.
template <std::size_t Limbs>
std::string Decimal(const TBigNumOf<Limbs>& value) {
  std::string text;
  ForEachDecimalGroup(value, [&text](std::string_view group) { text += group; });
  return text;
}

// "Class: Message".
inline std::string Outcome(const rt::EException& failure) {
  return std::string(failure.ClassName()) + ": " + failure.Message();
}

inline std::string FailureOf(const std::function<void()>& run) {
  auto describe = [](std::string_view type, const rt::EException& failure) {
    std::string text = Outcome(failure);
    if (type != failure.ClassName()) text += " (caught as " + std::string(type) + ")";
    return text;
  };
  try {
    run();
  } catch (const rt::ERangeError& failure) {
    return describe("ERangeError", failure);
  } catch (const rt::EIntOverflow& failure) {
    return describe("EIntOverflow", failure);
  } catch (const rt::EInOutError& failure) {
    return describe("EInOutError", failure);
  } catch (const rt::EAssertionFailed& failure) {
    return describe("EAssertionFailed", failure);
  } catch (const rt::EOutOfMemory& failure) {
    return describe("EOutOfMemory", failure);
  } catch (const rt::EException& failure) {
    return describe("EException", failure);
  }
  return "no failure";
}

// The outcome that a report on standard error names, for a report of the exact form
// "Exception <class> in module lexcount at <8 uppercase hex digits>.\r\n<message>.\r\n\r\n"
// (the program's messages never end with "." themselves); otherwise "malformed report:"
// and the text.
inline std::string ReportOutcome(std::string_view report) {
  const auto malformed = [whole = report] { return "malformed report: " + std::string(whole); };
  constexpr std::string_view Head = "Exception ";
  constexpr std::string_view Module = " in module lexcount at ";
  constexpr std::string_view Tail = ".\r\n\r\n";
  if (!report.starts_with(Head) || !report.ends_with(Tail)) return malformed();
  report.remove_prefix(Head.size());
  report.remove_suffix(Tail.size());
  const std::size_t module = report.find(Module);
  if (module == std::string_view::npos || module == 0) return malformed();
  const std::string_view class_name = report.substr(0, module);
  report.remove_prefix(module + Module.size());
  if (report.size() < 11 ||
      report.substr(0, 8).find_first_not_of("0123456789ABCDEF") != std::string_view::npos)
    return malformed();
  if (report.substr(8, 3) != ".\r\n") return malformed();
  const std::string_view message = report.substr(11);
  if (message.find_first_of("\r\n") != std::string_view::npos) return malformed();
  return std::string(class_name) + ": " + std::string(message);
}

}  // namespace lexcount::testing

#endif  // LEXCOUNT_TESTS_SUPPORT_OUTCOME_H_
