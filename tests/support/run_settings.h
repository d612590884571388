// Settings of the randomised tests, from the environment: every run checks
// the same cases unless a variable says otherwise, so that a pass does not
// depend on the draw and a failure comes back on rerun.
#ifndef LEXCOUNT_TESTS_SUPPORT_RUN_SETTINGS_H_
#define LEXCOUNT_TESTS_SUPPORT_RUN_SETTINGS_H_

#include <cstdint>
#include <cstdlib>

namespace lexcount {

// The seed of a randomised test when its variable is unset.
inline constexpr uint64_t DefaultSeed = 20270102;

// The decimal number in the environment variable `name`,
// or `fallback` when it is unset or empty.
inline uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

}  // namespace lexcount

#endif  // LEXCOUNT_TESTS_SUPPORT_RUN_SETTINGS_H_
