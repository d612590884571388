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
#ifndef LEXCOUNT_RT_FAILURE_REPORT_H_
#define LEXCOUNT_RT_FAILURE_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "rt/console.h"
#include "rt/errors.h"

namespace lexcount::rt {

inline constexpr std::size_t MaxReportLength = 1024;

// The text of the report's first two lines for a failure detected at offset.
std::string FormatFailureReport(const EException& failure, std::string_view module,
                                uint32_t offset);

// The offset of a code address from the executable's load address.
uint32_t CodeOffset(uintptr_t address);

// Writes out buffered standard output, runs the input/output check once more,
// and writes the report to standard error: for the I/O error still pending, if
// there is one, otherwise for failure. Write errors are ignored.
void ReportFailure(const EException& failure, TConsole& console);

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_FAILURE_REPORT_H_
