/*
 * Text is copied piecewise into a fixed buffer that is sent whenever it fills, and the
 * descriptor's kind, settled at the first write, decides whether EndWrite sends it sooner.
 */
#include "rt/text_output.h"

#include <algorithm>
#include <cstring>

#include "rt/sys.h"

namespace lexcount::rt {

void TTextOutput::Open() {
  switch (SysFileKind(Fd_)) {
    case TFileKind::Invalid:
      State_ = TState::Failed;
      Io_.Fail(IoOutputNotOpen);
      break;
    case TFileKind::CharacterDevice: State_ = TState::Device; break;
    case TFileKind::Other: State_ = TState::Stream; break;
  }
}

void TTextOutput::Write(std::string_view text) {
  if (State_ == TState::NotOpen) Open();
  if (State_ == TState::Failed) return;
  while (!text.empty()) {
    // With 120 bytes held, a 20-byte text gives 8, which triggers a flush, then 12.
    std::size_t take = std::min(text.size(), BufferSize - Len_);
    std::memcpy(Buffer_.data() + Len_, text.data(), take);
    Len_ += take;
    text.remove_prefix(take);
    if (Len_ == BufferSize) Flush();
  }
}

void TTextOutput::EndWrite() {
  if (State_ == TState::Device) Flush();
}

void TTextOutput::Flush() {
  if (Len_ == 0) return;
  int error = SysWriteAll(Fd_, Buffer_.data(), Len_);
  // Emptied even after a failure, so Write has room again and the same bytes are not resent.
  Len_ = 0;
  if (error != 0) Io_.Fail(error);
}

}  // namespace lexcount::rt
