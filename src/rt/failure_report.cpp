#include "rt/failure_report.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "rt/sys.h"

// Provided by the linker: the first byte of the executable's image.
extern "C" const char
    __executable_start;  // NOLINT(bugprone-reserved-identifier,readability-identifier-naming)

namespace lexcount::rt {

TReportText FormatFailureReport(const EException& failure, std::string_view module,
                                uint32_t offset) {
  // Eight digits and the NUL: a 32-bit offset never needs more, and 0x1A2B prints as 00001A2B.
  char address[9];
  std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(offset));
  const std::string_view message = failure.Message();
  TReportText text("Exception ");
  text.Append(failure.ClassName());
  text.Append(" in module ");
  text.Append(module);
  text.Append(" at ");
  text.Append(address);
  text.Append(".\r\n");
  text.Append(message);
  if (!message.empty() && message.back() != '.') text.Append(".");
  text.Append("\r\n");
  return text;
}

// Address 0 means unknown, as EOutOfMemory has it, and stays 0 instead of wrapping below the image
// start.
uint32_t CodeOffset(uintptr_t address) {
  if (address == 0) return 0;
  return static_cast<uint32_t>(address - reinterpret_cast<uintptr_t>(&__executable_start));
}

void ReportFailure(const EException& failure, TConsole& console) {
  // Must come before Pending() is read below: a write that fails here leaves its number in
  // console.Io.
  console.Output.Flush();
  TFixedText<MaxFileName> module = SysExecutableName();
  if (module.Empty()) module = TFixedText<MaxFileName>("lexcount");
  const uint32_t offset = CodeOffset(failure.Address());
  // An I/O error that no check has seen yet is what the run really failed on.
  const TReportText lines =
      console.Io.Pending() != 0
          ? FormatFailureReport(EInOutError(console.Io.Pending(), failure.Address()), module.View(),
                                offset)
          : FormatFailureReport(failure, module.View(), offset);
  // The 2 extra characters keep the closing blank line even when the report was cut at
  // MaxReportLength.
  TFixedText<MaxReportLength + 2> text(lines.View());
  text.Append("\r\n");
  SysWriteAll(TConsole::ErrorFd, text.CString(), text.Size());
}

namespace {

TConsole* LastChanceConsole = nullptr;
// Taken by the first thread that ends the run here: threads of a count that
// run out of memory together report once, as one run.
std::atomic_flag LastChanceTaken;

[[noreturn]] void ReportLastChance() {
  const std::optional<EException> failure = RaisedFailure();
  if (!failure || LastChanceConsole == nullptr) std::abort();
  if (LastChanceTaken.test_and_set()) {
    // Another thread is reporting, and ends the process when it is done.
    for (;;) LastChanceTaken.wait(true);
  }
  ReportFailure(*failure, *LastChanceConsole);
  SysExit(1);
}

}  // namespace

TLastChanceReport::TLastChanceReport(TConsole& console) : Saved_(std::get_terminate()) {
  if (LastChanceConsole != nullptr) std::abort();
  LastChanceConsole = &console;
  std::set_terminate(ReportLastChance);
}

// The old handler returns first, so ReportLastChance is no longer installed once the pointer is
// null.
TLastChanceReport::~TLastChanceReport() {
  std::set_terminate(Saved_);
  LastChanceConsole = nullptr;
}

}  // namespace lexcount::rt
