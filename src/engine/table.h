// A table of the engine's workspace: a run of trivial values on cache lines,
// sized when it is made and left uninitialised.
//
// The engine's large tables are each written before they are read, and most
// runs use a small part of them: left uninitialised, a table's pages are
// mapped only where it is used, and making one costs no time. The memory
// comes from operator new, so that running out of it is the run's
// "Out of memory" report like any other allocation.
#ifndef LEXCOUNT_ENGINE_TABLE_H_
#define LEXCOUNT_ENGINE_TABLE_H_

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace lexcount::engine {

template <typename T>
class TTable {
  static_assert(std::is_trivially_default_constructible_v<T> &&
                std::is_trivially_destructible_v<T>);

 public:
  static constexpr std::size_t Alignment = 64;

  TTable() = default;
  explicit TTable(std::size_t size)
      : Data_(static_cast<T*>(::operator new[](size * sizeof(T), std::align_val_t{Alignment}))),
        Size_(size) {}

  std::size_t Size() const { return Size_; }
  T* Data() { return Data_.get(); }
  const T* Data() const { return Data_.get(); }
  T& operator[](std::size_t i) { return Data_.get()[i]; }
  const T& operator[](std::size_t i) const { return Data_.get()[i]; }

 private:
  struct TRelease {
    void operator()(T* p) const { ::operator delete[](p, std::align_val_t{Alignment}); }
  };
  std::unique_ptr<T[], TRelease> Data_;
  std::size_t Size_ = 0;
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_TABLE_H_
