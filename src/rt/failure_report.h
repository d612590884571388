// The report that ends a failed run.
//
// Standard error receives exactly:
//   Exception <class> in module <executable file name> at <offset>.\r\n
//   <message>[.]\r\n
//   \r\n
// where <offset> is the detecting code's distance from the executable's load
// address in eight uppercase hexadecimal digits, and "." is added to a message
// that does not already end with one. The first two lines are cut at 1024
// characters. Nothing else is ever written to standard error.
//
// The report is formed in fixed buffers and needs no heap memory, so that it
// also works when memory has run out. For the case where the C++ runtime cannot
// even allocate the exception object of a failure, TLastChanceReport turns the
// failure recorded when it was raised (errors.h) into the same report.
#ifndef LEXCOUNT_RT_FAILURE_REPORT_H_
#define LEXCOUNT_RT_FAILURE_REPORT_H_

#include <cstdint>
#include <exception>
#include <string_view>

#include "rt/console.h"
#include "rt/errors.h"
#include "rt/fixed_text.h"

namespace lexcount::rt {

inline constexpr std::size_t MaxReportLength = 1024;
using TReportText = TFixedText<MaxReportLength>;

// The text of the report's first two lines for a failure detected at offset.
TReportText FormatFailureReport(const EException& failure, std::string_view module,
                                uint32_t offset);

// The offset of a code address from the executable's load address.
uint32_t CodeOffset(uintptr_t address);

// Writes out buffered standard output, runs the input/output check once more,
// and writes the report to standard error: for the I/O error still pending, if
// there is one, otherwise for failure. Write errors are ignored.
void ReportFailure(const EException& failure, TConsole& console);

// While it exists, std::terminate reports the failure last raised, if there is
// one, as ReportFailure does on console, and ends the process with status 1;
// without one it aborts. One at a time.
class TLastChanceReport {
 public:
  explicit TLastChanceReport(TConsole& console);
  ~TLastChanceReport();
  TLastChanceReport(const TLastChanceReport&) = delete;
  TLastChanceReport& operator=(const TLastChanceReport&) = delete;

 private:
  std::terminate_handler Saved_;
};

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_FAILURE_REPORT_H_
