// An automaton as the text of an input file of the program.
//
// Reading the text back gives the same automaton: the alphabet line (letters a to z,
// repeated), the counts, the accepting states (each once, in increasing order), the
// targets and the pass flags row by row, and the word length. For tests that print a
// failing case so that it can be replayed with the executable, and for the benchmark
// workloads.
#ifndef LEXCOUNT_TESTS_SUPPORT_INPUT_TEXT_H_
#define LEXCOUNT_TESTS_SUPPORT_INPUT_TEXT_H_

#include <cstdint>
#include <string>

#include "automaton.h"

namespace lexcount::testing {

// How the numbers are written: in decimal, or in hexadecimal with each prefix in turn
// ($, x, 0x, X, 0X), upper- and lowercase digits by turns and the blanks between the
// numbers of a line now and then tabs.
enum class TSpelling { Decimal, Hexadecimal };

// Every number from 0 up is spelled with leading zeros to at least spelled_width
// bytes, its prefix included. The rows of states 1..StateCount and letters 1..LetterCount must
// lie in the tables.
std::string InputText(const TAutomaton& automaton, int32_t spelled_width = 0,
                      TSpelling spelling = TSpelling::Decimal);

}  // namespace lexcount::testing

#endif  // LEXCOUNT_TESTS_SUPPORT_INPUT_TEXT_H_
