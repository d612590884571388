#include "rt/failure_report.h"

#include <cstdio>

#include "rt/sys.h"

// Provided by the linker: the first byte of the executable's image.
extern "C" const char
    __executable_start;  // NOLINT(bugprone-reserved-identifier,readability-identifier-naming)

namespace lexcount::rt {

std::string FormatFailureReport(const EException& failure, std::string_view module,
                                uint32_t offset) {
  char address[9];
  std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(offset));
  const std::string& message = failure.Message();
  std::string text = "Exception ";
  text += failure.ClassName();
  text += " in module ";
  text += module;
  text += " at ";
  text += address;
  text += ".\r\n";
  text += message;
  if (!message.empty() && message.back() != '.') text += '.';
  text += "\r\n";
  if (text.size() > MaxReportLength) text.resize(MaxReportLength);
  return text;
}

uint32_t CodeOffset(uintptr_t address) {
  if (address == 0) return 0;
  return static_cast<uint32_t>(address - reinterpret_cast<uintptr_t>(&__executable_start));
}

void ReportFailure(const EException& failure, TConsole& console) {
  console.Output.Flush();
  std::string module = SysExecutableName();
  if (module.empty()) module = "lexcount";
  uint32_t offset = CodeOffset(failure.Address());
  // An I/O error that no check has seen yet is what the run really failed on.
  std::string text = console.Io.Pending() != 0
                         ? FormatFailureReport(EInOutError(console.Io.Pending(), failure.Address()),
                                               module, offset)
                         : FormatFailureReport(failure, module, offset);
  text += "\r\n";
  SysWriteAll(TConsole::ErrorFd, text.data(), text.size());
}

}  // namespace lexcount::rt
