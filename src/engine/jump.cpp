// GMP side of the polynomial jump; see jump.h.
#include "engine/jump.h"

namespace lexcount::engine {

void TLagrangeWeights::Compute(int32_t points, uint64_t k) {
  // Newton's forward form p(k) = sum_j C(k, j) * (Delta^j p)(0), with
  // (Delta^j p)(0) = sum_{i<=j} (-1)^(j-i) C(j, i) p(i), regrouped by p(i).
  Points_ = points;
  const auto n = static_cast<std::size_t>(points);
  std::array<TMpz, MaxSlots> row;  // C(j, i) for the current j
  for (std::size_t i = 0; i < n; ++i) mpz_set_ui(W_[i].Get(), 0);
  TMpz c_kj;  // C(k, j)
  TMpz term;
  mpz_set_ui(c_kj.Get(), 1);
  mpz_set_ui(row[0].Get(), 1);
  for (std::size_t j = 0; j < n; ++j) {
    if (j > 0) {
      // Row j of Pascal's triangle from row j-1, right to left, in place.
      mpz_set_ui(row[j].Get(), 1);
      for (std::size_t i = j - 1; i > 0; --i) mpz_add(row[i].Get(), row[i].Get(), row[i - 1].Get());
      // C(k, j) = C(k, j-1) * (k - j + 1) / j; it becomes 0 for j > k and stays there.
      if (k + 1 >= j) {
        mpz_mul_ui(c_kj.Get(), c_kj.Get(), static_cast<unsigned long>(k + 1 - j));
        mpz_divexact_ui(c_kj.Get(), c_kj.Get(), static_cast<unsigned long>(j));
      } else {
        mpz_set_ui(c_kj.Get(), 0);
      }
    }
    for (std::size_t i = 0; i <= j; ++i) {
      mpz_mul(term.Get(), row[i].Get(), c_kj.Get());
      if ((j - i) % 2 == 0)
        mpz_add(W_[i].Get(), W_[i].Get(), term.Get());
      else
        mpz_sub(W_[i].Get(), W_[i].Get(), term.Get());
    }
  }
}

uint32_t* SampleStore() {
  // Static so that the program's memory stays fixed; only the part a jump
  // writes is ever touched.
  static std::array<uint32_t, SampleWords> store;
  return store.data();
}

void ImportDigits(const uint32_t* digits, std::size_t count, mpz_ptr out) {
  mpz_import(out, count, -1, sizeof(uint32_t), 0, 0, digits);
}

void Interpolate(const TLagrangeWeights& weights, const uint32_t* samples, std::size_t digits,
                 mpz_ptr out) {
  TMpz sample;
  mpz_set_ui(out, 0);
  for (int32_t i = 0; i < weights.Points(); ++i) {
    ImportDigits(samples + static_cast<std::size_t>(i) * digits, digits, sample.Get());
    mpz_addmul(out, weights.Weight(i), sample.Get());
  }
}

}  // namespace lexcount::engine
