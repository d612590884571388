// lexcount_workload: writes a benchmark workload as an input file of the
// program, for timing whole runs (run_benchmarks.sh).
//
//   lexcount_workload --list   names of the workloads, one a line
//   lexcount_workload NAME     the input file of workload NAME on standard output
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "automaton.h"
#include "workloads.h"

int main(int argc, char** argv) {
  using lexcount::bench::InputFile;
  using lexcount::bench::Workloads;
  if (argc != 2) {
    std::fprintf(stderr, "usage: lexcount_workload --list | NAME\n");
    return 2;
  }
  for (const auto& w : Workloads()) {
    if (std::strcmp(argv[1], "--list") == 0) {
      std::printf("%s\t%s\n", w.Name.c_str(), w.Description.c_str());
    } else if (w.Name == argv[1]) {
      auto a = std::make_unique<lexcount::TAutomaton>();
      w.Build(*a);
      const std::string text = InputFile(w, *a);
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
  }
  if (std::strcmp(argv[1], "--list") == 0) return 0;
  std::fprintf(stderr, "lexcount_workload: no workload named %s\n", argv[1]);
  return 2;
}
