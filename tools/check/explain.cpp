/*
 * Runs lexcount's own reading, pass-through resolution and counting checks on one input and writes
 * an account of what they met. ExplainInput drives the stages: a TObserver attached to the
 * console's input gathers figures while the reader runs, TAccount collects the lines and the
 * verdict, and the Describe functions set the figures against the automaton. The automaton as read
 * is kept, and a copy is resolved, so that the account can show a move both as written and where
 * it ends. A failed stage is reported and ends the account.
 */
#include "explain.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "count_words.h"
#include "pass_through.h"
#include "reader.h"
#include "rt/errors.h"
#include "rt/number_syntax.h"
#include "types.h"

namespace lexcount::check {
namespace {

// How many items of one kind the account lists before it just counts them.
constexpr std::size_t MaxListed = 5;
// Only the text kept for display stops here; the length and the byte counts go on to the end of
// the line.
constexpr std::size_t HeadBytes = 64;
constexpr int32_t MaxFinalsShown = 20;

// The quote and the backslash are escaped too, so an escape can be told from plain text: a tab
// becomes \x09, a quote \x22, a backslash \x5C.
std::string Quoted(std::string_view bytes) {
  std::string text = "\"";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= ' ' && b < 127 && b != '"' && b != '\\') {
      text += c;
    } else {
      // An escape takes 5 bytes with its terminating zero: b is at most 255, so two hexadecimal
      // digits are enough.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(b));
      text += escape;
    }
  }
  return text + "\"";
}

// A negative count lists nothing, so it must not pull the fields after it forward.
int64_t NonNegative(int32_t v) { return std::max<int64_t>(v, 0); }

// The layout of the numbers after the alphabet line, from the counts read.
struct TLayout {
  int64_t Finals;  // accepting states listed
  int64_t Cells;   // entries of the target table, and of the flag table
  int64_t Letters;

  // The product is formed in 64 bits, since a state count not yet checked can be large: 1000000
  // states by 5000 letters would overflow 32. A state count of 0 or less leaves both tables empty.
  // Mind the order of the arguments: in the input the state count comes first and the
  // accepting-state count third.
  TLayout(int32_t final_count, int32_t state_count, int32_t letter_count)
      : Finals(NonNegative(final_count)),
        Cells(state_count > 0 ? int64_t{state_count} * letter_count : 0),
        Letters(letter_count) {}
  explicit TLayout(const TAutomaton& a) : TLayout(a.FinalCount, a.StateCount, a.LetterCount) {}
  // The three counts, the accepting states, both tables and the word length. With 2 accepting
  // states, 3 states and 2 letters that is 3 + 2 + 12 + 1 = 18 numbers.
  int64_t Total() const { return 3 + Finals + 2 * Cells + 1; }
};

// What the text input reports while lexcount's reader runs.
class TObserver final : public rt::TInputObserver {
 public:
  // Works for a line that arrives in several parts: Head is topped up to HeadBytes, and the
  // counters add up over the parts.
  void LineBytes(std::string_view bytes) override {
    if (Head.size() < HeadBytes) Head.append(bytes.substr(0, HeadBytes - Head.size()));
    for (char c : bytes) {
      // Where plain char is signed, a byte above 127 would be negative and count as a control
      // byte.
      const auto b = static_cast<unsigned char>(c);
      Blanks += b == ' ' || b == '\t' ? 1 : 0;
      // A tab counts as a blank, not as a control byte; byte 127 falls in none of these classes.
      Controls += b < ' ' && b != '\t' ? 1 : 0;
      High += b > 127 ? 1 : 0;
      Digits += b >= '0' && b <= '9' ? 1 : 0;
      Signs += b == '+' || b == '-' ? 1 : 0;
    }
    // An empty part has no last byte and must not disturb the one seen before.
    if (!bytes.empty()) Last = static_cast<unsigned char>(bytes.back());
    Length += static_cast<int64_t>(bytes.size());
  }
  void LoneCarriageReturn() override { ++LoneCarriageReturns; }
  // Until the increment near the end, Tokens is the index, from 0, of the number being reported,
  // and the lists store that index.
  void Token(std::string_view token, bool cut) override {
    LastToken.assign(token);
    if (cut) {
      if (Cuts.size() < MaxListed) Cuts.emplace_back(Tokens, std::string(token));
      ++CutCount;
    }
    // The first three numbers fix where the pass flags lie.
    int32_t value = 0;
    if (Tokens < 3) {
      rt::ParseNumber(token, value);
      Counts[static_cast<std::size_t>(Tokens)] = value;
    }
    // FlagsFrom starts at INT64_MAX, so no number is taken for a flag before the counts have
    // placed the table. A token that does not convert is passed over here.
    if (Tokens >= FlagsFrom && Tokens < FlagsTo && rt::ParseNumber(token, value) && value != 0 &&
        value != 1) {
      if (OddFlags.size() < MaxListed) OddFlags.emplace_back(Tokens, std::string(token));
      ++OddFlagCount;
    }
    // The third number settles the layout. With 2 states, 3 letters and 1 accepting state, the
    // targets are numbers 4 to 9, so FlagsFrom becomes 10 and FlagsTo 16.
    if (++Tokens == 3) {
      // The length is clamped before the cast, or a very long line could turn into a small or
      // negative letter count.
      const TLayout layout(Counts[2], Counts[0],
                           static_cast<int32_t>(std::min<int64_t>(Length, INT32_MAX)));
      FlagsFrom = 3 + layout.Finals + layout.Cells;
      FlagsTo = FlagsFrom + layout.Cells;
    }
  }

  std::string Head;  // the alphabet line's first bytes
  int64_t Length = 0;
  int64_t Blanks = 0;
  int64_t Controls = 0;
  int64_t High = 0;
  int64_t Digits = 0;
  int64_t Signs = 0;
  unsigned char Last = 0;
  int64_t LoneCarriageReturns = 0;
  // The numbers seen so far, and so also the index of the next one.
  int64_t Tokens = 0;
  std::string LastToken;
  std::vector<std::pair<int64_t, std::string>> Cuts;  // (number index, token)
  // Goes on rising when Cuts is full; the difference is reported as a count. OddFlagCount does the
  // same for OddFlags.
  int64_t CutCount = 0;
  std::array<int32_t, 3> Counts{};  // state count, start state, accepting-state count
  int64_t FlagsFrom = INT64_MAX;    // the numbers FlagsFrom..FlagsTo-1 are the pass flags
  int64_t FlagsTo = INT64_MAX;
  std::vector<std::pair<int64_t, std::string>> OddFlags;  // flags other than 0 and 1
  int64_t OddFlagCount = 0;
};

// Appends the lines of the report to out and keeps what the verdict needs. It holds references to
// the automaton, the observer and out, so all three must outlive it, and Letter and Field answer
// from what has been read at the time of the call.
class TAccount {
 public:
  TAccount(const TAutomaton& read, const TObserver& seen, std::string& out)
      : Read_(read), Seen_(seen), Out_(out) {}

  void Info(const std::string& line) { Out_ += line + "\n"; }
  void Warn(const std::string& line) {
    Out_ += "warning: " + line + "\n";
    ++Warnings_;
  }
  void Fail(const std::string& line) {
    Out_ += "error: " + line + "\n";
    Failed_ = true;
  }
  // One failure outranks any number of warnings.
  TVerdict Verdict() const {
    return Failed_ ? TVerdict::Fails : Warnings_ > 0 ? TVerdict::Warnings : TVerdict::Clean;
  }

  // j counts from 1. The byte is added only while it lies in the kept head; a letter beyond it, or
  // a number below 1, is named by its number alone.
  std::string Letter(int64_t j) const {
    std::string text = "letter " + std::to_string(j);
    if (j >= 1 && j <= static_cast<int64_t>(Seen_.Head.size()))
      text += " (" + Quoted(Seen_.Head.substr(static_cast<std::size_t>(j - 1), 1)) + ")";
    return text;
  }
  std::string Cell(int64_t state, int64_t letter) const {
    return "state " + std::to_string(state) + ", " + Letter(letter);
  }

  // The field that the index-th number after the alphabet line (from 0) fills.
  std::string Field(int64_t index) const {
    // k is reduced group by group until it falls inside one. With 2 states, 2 letters and no
    // accepting states, index 6 leaves k = 3, the target of state 2, letter 2; index 7 is the
    // first pass flag and index 11 the word length.
    const TLayout layout(Read_);
    if (index == 0) return "the state count";
    if (index == 1) return "the start state";
    if (index == 2) return "the accepting-state count";
    int64_t k = index - 3;
    if (k < layout.Finals) return "accepting state " + std::to_string(k + 1);
    k -= layout.Finals;
    // A k inside a table means that Cells is above 0, hence Letters too, so the divisions below
    // never divide by zero.
    if (k < layout.Cells)
      return "the target of " + Cell(k / layout.Letters + 1, k % layout.Letters + 1);
    k -= layout.Cells;
    if (k < layout.Cells)
      return "the pass flag of " + Cell(k / layout.Letters + 1, k % layout.Letters + 1);
    return k == layout.Cells ? "the word length" : "text after the word length";
  }

 private:
  const TAutomaton& Read_;
  const TObserver& Seen_;
  std::string& Out_;
  int Warnings_ = 0;
  bool Failed_ = false;
};

// Lists the first MaxListed items of one kind, then how many more there were.
class TCapped {
 public:
  // warn applies to the closing line as well, so a list of plain information never changes the
  // verdict.
  TCapped(TAccount& account, bool warn, std::string more)
      : Account_(account), Warn_(warn), More_(std::move(more)) {}
  // A copy would write the closing line a second time from its own destructor.
  TCapped(const TCapped&) = delete;
  TCapped& operator=(const TCapped&) = delete;
  // The closing line is written when the list goes out of scope, so the enclosing block decides
  // where it lands in the account. Eight items give five lines and then "3 more".
  ~TCapped() {
    if (Count_ > static_cast<int64_t>(MaxListed))
      Emit(std::to_string(Count_ - static_cast<int64_t>(MaxListed)) + " more " + More_);
  }

  // Items that are not listed are counted too, as the destructor needs the full number.
  void Add(const std::string& line) {
    if (Count_++ < static_cast<int64_t>(MaxListed)) Emit(line);
  }

 private:
  void Emit(const std::string& line) {
    if (Warn_)
      Account_.Warn(line);
    else
      Account_.Info(line);
  }

  TAccount& Account_;
  bool Warn_;
  std::string More_;
  int64_t Count_ = 0;
};

std::string FailureText(const rt::EException& failure, const rt::TIoStatus& io) {
  // As lexcount's report: an I/O error still pending is what the run fails on.
  if (io.Pending() != 0)
    return "EInOutError: " + std::string(rt::EInOutError::InOutErrorMessage(io.Pending()).View());
  return std::string(failure.ClassName()) + ": " + failure.Message();
}

void DescribeAlphabet(TAccount& account, const TObserver& seen, const TAutomaton& a) {
  std::string line = "letters: " + std::to_string(seen.Length) + " (alphabet line " +
                     Quoted(seen.Head) +
                     (seen.Length > static_cast<int64_t>(HeadBytes) ? "...)" : ")");
  account.Info(line);
  // rfind from position 0 can match only at the start, so this is a prefix test.
  const bool bom = seen.Head.rfind("\xEF\xBB\xBF", 0) == 0;
  if (bom)
    account.Warn("the alphabet line starts with a UTF-8 byte-order mark: its 3 bytes are letters");
  // The line of the counts, written where the alphabet line belongs.
  const bool numbers_only = seen.Length > 0 && seen.Digits > 0 &&
                            seen.Digits + seen.Blanks + seen.Signs == seen.Length &&
                            seen.Digits < seen.Length;
  // Digits, blanks and signs must fill the line, with at least one blank or sign among them: "3 1
  // 2" has 3 digits and 2 blanks, 5 bytes in all. A line of digits alone, such as "26", gets its
  // own warning further down.
  if (numbers_only)
    account.Warn("the alphabet line " + Quoted(seen.Head) +
                 " holds only numbers: is the alphabet line missing? Its " +
                 std::to_string(seen.Length) +
                 " bytes are read as letters, and the numbers start on the next line");
  // In a line of numbers the blanks are separators, and the warning above has covered them.
  if (seen.Blanks > 0 && !numbers_only)
    account.Warn("the alphabet line holds " + std::to_string(seen.Blanks) + " blank(s) or tab(s)" +
                 (seen.Last == ' ' || seen.Last == '\t' ? ", trailing ones too" : "") +
                 ": every byte of the line is a letter");
  // The three bytes of the mark are above 127 themselves and have had their warning, so they are
  // taken off: a mark and one two-byte character leave 2.
  if (seen.High > (bom ? 3 : 0))
    account.Warn("the alphabet line holds " + std::to_string(seen.High - (bom ? 3 : 0)) +
                 " byte(s) above 127: each byte of a multi-byte character is a letter");
  if (seen.Controls > 0)
    account.Warn("the alphabet line holds " + std::to_string(seen.Controls) +
                 " control byte(s): each is a letter");
  if (seen.Length > 0 && seen.Digits == seen.Length)
    account.Warn("the alphabet line is " + Quoted(seen.Head) +
                 ": only its length counts, so that is " + std::to_string(seen.Length) +
                 " letter(s); write one byte per letter");
  if (seen.LoneCarriageReturns > 0)
    account.Warn("the alphabet line has " + std::to_string(seen.LoneCarriageReturns) +
                 " carriage return(s) without a line feed: they are dropped and the line goes "
                 "on; with CR-only line ends the whole input is one line");
  // Without states there would be no tables in any case, so the empty line costs nothing.
  if (seen.Length == 0 && a.StateCount > 0)
    account.Warn("the alphabet line is empty: no letters, so no targets or pass flags are read");
}

// Whether a token that does not convert is a number all the same, one
// outside the 32-bit range: a sign, then decimal digits, or a hexadecimal
// prefix and digits.
bool WellFormed(std::string_view token) {
  // The sign goes first, so that a prefix behind it is still found, as in "-$80".
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  std::string_view digits = "0123456789";
  for (std::string_view prefix : {"$", "0x", "0X", "x", "X"}) {
    // The token must be longer than the prefix: a bare "$" or "0x" keeps it and then fails the
    // test for decimal digits.
    if (token.size() > prefix.size() && token.substr(0, prefix.size()) == prefix) {
      token.remove_prefix(prefix.size());
      digits = "0123456789abcdefABCDEF";
      break;
    }
  }
  // The size of the number plays no part: 99999999999 passes, so the caller calls it out of range,
  // while "12a" is called not a number.
  return !token.empty() && token.find_first_not_of(digits) == std::string_view::npos;
}

// Why the reader stopped, from the last number it took.
std::string ReadFailureCause(const TAccount& account, const TObserver& seen, const TAutomaton& a,
                             const rt::TIoStatus& io, const rt::EException& failure) {
  // With no number taken yet, the cause lies in the alphabet line, and Field has nothing to name.
  if (seen.Tokens == 0 && seen.Length > INT32_MAX)
    return "the alphabet line is longer than 2147483647 bytes";
  if (seen.Tokens == 0) return "reading the alphabet line";
  // Tokens already includes the number the reader stopped at, so its index is one less.
  const std::string at = account.Field(seen.Tokens - 1);
  const std::string token = Quoted(seen.LastToken);
  // The conversion error can show up in two ways, still pending in io or carried by the exception,
  // and either one is enough.
  const auto* io_failure = dynamic_cast<const rt::EInOutError*>(&failure);
  if (io.Pending() == rt::IoInvalidNumber ||
      (io_failure != nullptr && io_failure->ErrorCode() == rt::IoInvalidNumber))
    return token + " (" + at + ") is " +
           (WellFormed(seen.LastToken) ? "out of range: numbers are -2147483648 to 2147483647"
                                       : "not a number");
  // The causes below are all range checks; for a failure of another class only the place reached
  // is given.
  if (dynamic_cast<const rt::ERangeError*>(&failure) == nullptr) return "after " + at;
  // The two sizes are tried before the last number, because a state count or an alphabet line that
  // is too large is the cause even when the last number itself is in order.
  if (seen.Tokens <= 3 && a.StateCount > MaxStates)
    return "the state count " + std::to_string(a.StateCount) + " is above 1000";
  if (a.LetterCount > MaxLetters)
    return "the alphabet line has " + std::to_string(a.LetterCount) +
           " bytes: more than 26 letters";
  return at + " is " + token + ", outside 1..1000";
}

void DescribeEnd(TAccount& account, const TObserver& seen, const TAutomaton& a) {
  const TLayout layout(a);
  // All numbers up to the word length are there.
  if (seen.Tokens >= layout.Total()) return;
  // Tokens is also the index of the first missing number. If 15 of 18 numbers came, with 2
  // accepting states, 3 states and 2 letters, 3 are missing and Field(15) is the pass flag of
  // state 3, letter 1.
  const int64_t missing = layout.Total() - seen.Tokens;
  // Past the counts, the usual cause is a row one number short, which moves
  // every field after it.
  account.Warn("the input ends " + std::to_string(missing) + " number(s) short, before " +
               account.Field(seen.Tokens) + ": the missing numbers read as 0" +
               (seen.Tokens > 3 ? ", and a row that is short shifts every field after it" : ""));
  // Name the tables that are missing as a whole: the usual slips.
  const int64_t flags_from = 3 + layout.Finals + layout.Cells;
  // Exactly one number after the targets points to a table left out, not to a short row. In the
  // layout of 18 numbers, the flags start at index 11, so this is an input of 12 numbers.
  if (layout.Cells > 0 && seen.Tokens == flags_from + 1)
    account.Warn(
        "the pass-flag table looks missing: its first flag took the number meant as the "
        "word length, which now reads as 0");
}

// The observer stored only indexes; they become field names here, where the automaton's own counts
// are at hand.
void DescribeFlags(TAccount& account, const TObserver& seen) {
  for (const auto& [index, token] : seen.OddFlags)
    account.Warn(account.Field(index) + " is " + Quoted(token) +
                 ": only 1 marks a pass-through move, so it is read as an ordinary transition");
  if (seen.OddFlagCount > static_cast<int64_t>(seen.OddFlags.size()))
    account.Warn(std::to_string(seen.OddFlagCount - static_cast<int64_t>(seen.OddFlags.size())) +
                 " more pass flag(s) other than 0 and 1, read as ordinary transitions");
}

// A negative word length; 0 is a length like any other (of the empty word).
void DescribeWordLength(TAccount& account, const TAutomaton& a) {
  if (a.WordLength >= 0) return;
  account.Warn("the word length " + std::to_string(a.WordLength) +
               " is below 0: lexcount counts as for length 0, the empty word alone, 1 if the "
               "start state is accepting, else 0");
}

void DescribeCuts(TAccount& account, const TObserver& seen) {
  for (const auto& [index, token] : seen.Cuts)
    account.Warn("number " + Quoted(token) + " (" + account.Field(index) +
                 ") is cut after 32 bytes: the bytes after it read as the next number");
  if (seen.CutCount > static_cast<int64_t>(seen.Cuts.size()))
    account.Warn(std::to_string(seen.CutCount - static_cast<int64_t>(seen.Cuts.size())) +
                 " more number(s) cut after 32 bytes");
}

// Where each pass-through move of read ends up in resolved.
void DescribePassThrough(TAccount& account, const TAutomaton& read, const TAutomaton& resolved) {
  // The two lists fill side by side in the order of the cells. They are destroyed in reverse
  // order, so the closing line for cycles comes before the one for moves.
  TCapped moves(account, false, "pass-through move(s)");
  TCapped cycles(account, true, "pass-through move(s) in cycles, to the dead state");
  for (int32_t i = 1; i <= read.StateCount; ++i) {
    for (int32_t j = 1; j <= read.LetterCount; ++j) {
      if (!read.Pass[i][j]) continue;
      const int32_t to = resolved.Trans[i][j];
      // A chain that ends in the dead state is a cycle unless some ordinary
      // move on its way goes there; walk it to say which.
      bool cycle = to == 0;
      // Follows the moves as written, on the same letter. If 1 passes to 2 and 2 back to 1, each
      // flag met is set and cycle stays true. The bound ends the walk: among 3 states, four
      // pass-through moves in a row must have met some state twice.
      int32_t chain = i;
      for (int32_t step = 0; cycle && step <= read.StateCount; ++step) {
        // An ordinary move ends the chain: if 1 passes to 2 and 2 moves to 0 without the flag, the
        // second step clears cycle, and the move is listed as resolving to the dead state.
        if (!read.Pass[chain][j]) cycle = false;
        chain = read.Trans[chain][j];
      }
      const std::string what =
          account.Cell(i, j) + " passes through to state " + std::to_string(read.Trans[i][j]);
      if (cycle)
        cycles.Add(what + " in a cycle of pass-through moves: the letter goes to the dead state");
      else
        moves.Add("pass-through: " + what + ", resolves to " +
                  (to == 0 ? std::string("the dead state") : "state " + std::to_string(to)));
    }
  }
}

// Takes the resolved automaton, so the target named for a pass-through move is the one it ends at,
// not the one in the input. start_read says whether the input reached the start state.
void DescribeTargets(TAccount& account, const TAutomaton& a, bool start_read) {
  {
    // The block makes both lists write their closing lines before the accepting states are taken
    // up.
    TCapped unchecked(account, true, "target(s) outside 0..1000");
    TCapped above(account, true, "target(s) above the state count");
    for (int32_t i = 1; i <= a.StateCount; ++i) {
      for (int32_t j = 1; j <= a.LetterCount; ++j) {
        const int32_t to = a.Trans[i][j];
        // For a word length of 1 or more, such a target is left to CountingFailure, which reports
        // it as an error and not as a warning.
        if ((to < 0 || to > MaxStates) && a.WordLength < 1)
          unchecked.Add(account.Cell(i, j) + " goes to " + std::to_string(to) +
                        ", outside 0..1000: lexcount checks it only for a word length of 1 or "
                        "more");
        // With 5 states, targets 6 to 1000 belong here; larger ones are for the check above.
        if (to > a.StateCount && to <= MaxStates)
          above.Add(account.Cell(i, j) + " goes to state " + std::to_string(to) +
                    ", above the state count: a state without moves that is never counted");
      }
    }
  }
  {
    TCapped finals(account, true, "accepting state(s) above the state count");
    // The lower bound keeps the index at 1 or more when the state count is negative.
    for (int32_t s = std::max(a.StateCount + 1, 1); s <= MaxStates; ++s)
      if (a.IsFinal[s])
        finals.Add("accepting state " + std::to_string(s) +
                   " is above the state count: it has no effect");
  }
  // A start state above 1000 gets no warning below, because CountingFailure names it as the cause
  // of a failure.
  if (!start_read) return;  // the input ended before it: said already
  // With no states at all (the empty language) start 0 is the only choice.
  if (a.StartState == 0 && a.StateCount > 0)
    account.Warn("the start state is 0, the dead state: no word is counted");
  else if (a.StartState > a.StateCount && a.StartState <= MaxStates)
    account.Warn("the start state " + std::to_string(a.StartState) +
                 " is above the state count: no word is counted");
}

// The index checks of counting, at word length 1 at most: they fail there
// exactly when they fail at any longer length.
std::optional<std::string> CountingFailure(TAutomaton& scratch) {
  // This changes the caller's automaton, which afterwards no longer holds the word length of the
  // input if that was above 1. A length of 0 or less stays as it is, so a bad target does not
  // count as a failure there.
  scratch.WordLength = std::min(scratch.WordLength, 1);
  try {
    // The count is dropped: only whether the call throws matters.
    CountWords(scratch);
  } catch (const rt::EException& failure) {
    std::string cause;
    if (scratch.StartState < 0 || scratch.StartState > MaxStates) {
      cause = "the start state " + std::to_string(scratch.StartState) + " is outside 0..1000";
    } else {
      // Searches the targets state by state for the first one out of range; a cause once found
      // ends both loops. If there is none, the failure is reported without a cause.
      for (int32_t i = 1; i <= scratch.StateCount && cause.empty(); ++i)
        for (int32_t j = 1; j <= scratch.LetterCount && cause.empty(); ++j)
          if (scratch.Trans[i][j] < 0 || scratch.Trans[i][j] > MaxStates)
            cause = "a target of state " + std::to_string(i) + " is " +
                    std::to_string(scratch.Trans[i][j]) + ", outside 0..1000";
    }
    return std::string(failure.ClassName()) + ": " + failure.Message() +
           (cause.empty() ? "" : ": " + cause);
  }
  return std::nullopt;
}

}  // namespace

// read receives the automaton as the input gives it. Once reading has succeeded, scratch is
// overwritten with the copy to resolve, and the counting check may shorten its word length. Lines
// are added to the end of out. reading may be null; otherwise it is set after a failed read too,
// to whether reading succeeded and the head of the alphabet line.
TVerdict ExplainInput(rt::TConsole& console, TAutomaton& read, TAutomaton& scratch,
                      std::string& out, TReading* reading) {
  TObserver seen;
  // The input now refers to a local object, so it has to be detached with Observe(nullptr) before
  // the function returns, on the failure path as well.
  console.Input.Observe(&seen);
  TAccount account(read, seen, out);
  std::optional<std::string> failure;
  try {
    ReadAutomaton(console, read);
  } catch (const rt::EException& e) {
    // The cause is worked out inside the handler because the class of the exception is part of the
    // evidence.
    failure =
        FailureText(e, console.Io) + ": " + ReadFailureCause(account, seen, read, console.Io, e);
  }
  // These two run after a failed read as well, since an odd alphabet line or a cut number may
  // explain the failure.
  DescribeAlphabet(account, seen, read);
  DescribeCuts(account, seen);
  if (reading != nullptr) *reading = {!failure, seen.Head};
  if (failure) {
    account.Fail("lexcount fails while reading: " + *failure);
    console.Input.Observe(nullptr);
    return account.Verdict();
  }
  account.Info("states: " + std::to_string(read.StateCount) + ", start state " +
               std::to_string(read.StartState));
  std::string finals;
  int32_t final_count = 0;
  // Accepting states above the state count are not listed here; DescribeTargets warns of them.
  for (int32_t s = 1; s <= std::min(read.StateCount, MaxStates); ++s) {
    if (!read.IsFinal[s]) continue;
    // The count goes on past the states shown, as the total is given when some are left out.
    if (++final_count <= MaxFinalsShown) finals.append(" ").append(std::to_string(s));
  }
  if (final_count > MaxFinalsShown)
    finals.append(" ... (").append(std::to_string(final_count)).append(" in all)");
  account.Info("accepting states:" + (finals.empty() ? std::string(" none") : finals));
  account.Info("word length: " + std::to_string(read.WordLength));
  // Has to come before the extra read below, which can raise Tokens.
  DescribeEnd(account, seen, read);
  DescribeWordLength(account, read);
  DescribeFlags(account, seen);

  // lexcount reads nothing after the word length; one more number read shows
  // whether anything is there.
  const int64_t tokens = seen.Tokens;
  // The observer is still attached for this read: a missing number reads as 0, so only a rise in
  // Tokens tells a further number from the end of the input.
  console.Input.ReadNumber();
  console.Input.Observe(nullptr);
  if (seen.Tokens > tokens)
    account.Warn("the input goes on after the word length (" + Quoted(seen.LastToken) +
                 "): lexcount ignores it");

  // Resolving changes the targets in place, while DescribePassThrough needs them as written.
  scratch = read;
  try {
    ResolvePassThrough(scratch);
  } catch (const rt::EException& e) {
    std::string cause;
    // Looks for the first pass-through move with a target out of range. The range starts at 1
    // here, although an ordinary move may go to the dead state 0.
    for (int32_t i = 1; i <= read.StateCount && cause.empty(); ++i)
      for (int32_t j = 1; j <= read.LetterCount && cause.empty(); ++j)
        if (read.Pass[i][j] && (read.Trans[i][j] < 1 || read.Trans[i][j] > MaxStates))
          cause = account.Cell(i, j) + " passes through to " + std::to_string(read.Trans[i][j]) +
                  ", outside 1..1000";
    account.Fail("lexcount fails resolving pass-through moves: " + std::string(e.ClassName()) +
                 ": " + e.Message() + (cause.empty() ? "" : ": " + cause));
    return account.Verdict();
  }
  DescribePassThrough(account, read, scratch);
  // The start state is the second number, so at least two must have been seen for it to come from
  // the input.
  DescribeTargets(account, scratch, seen.Tokens > 1);
  if (const auto counting = CountingFailure(scratch))
    account.Fail("lexcount fails before counting: " + *counting);
  return account.Verdict();
}

}  // namespace lexcount::check
