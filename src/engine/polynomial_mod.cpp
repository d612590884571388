// Polynomials modulo a prime; see polynomial_mod.h.
#include "engine/polynomial_mod.h"

#include <algorithm>
#include <bit>

namespace lexcount::engine {
namespace {

static_assert(sizeof(mp_limb_t) == sizeof(uint64_t));

// The zero high limb gives each coefficient 128 bits, so the sums of products in one place never
// carry into the next.
void Pack(const uint64_t* a, std::size_t len, mp_limb_t* out) {
  for (std::size_t i = 0; i < len; ++i) {
    out[2 * i] = a[i];
    out[2 * i + 1] = 0;
  }
}

}  // namespace

void Multiply(const TPackRows& pack, const TField& f, const uint64_t* a, std::size_t la,
              const uint64_t* b, std::size_t lb, uint64_t* out) {
  Pack(a, la, pack.A);
  if (a == b && la == lb) {
    mpn_sqr(pack.Out, pack.A, static_cast<mp_size_t>(2 * la));
  } else {
    Pack(b, lb, pack.B);
    mpn_mul(pack.Out, pack.A, static_cast<mp_size_t>(2 * la), pack.B,
            static_cast<mp_size_t>(2 * lb));
  }
  // The product has room for la + lb coefficients, but the last is zero and is not read.
  for (std::size_t k = 0; k + 1 < la + lb; ++k)
    out[k] = f.Reduce(Join(pack.Out[2 * k + 1], pack.Out[2 * k]));
}

void ReduceWide(const TReduction& q, const TField& f, uint64_t* r) {
  const std::size_t d = q.D;
  const std::size_t m = d - 1;  // terms of the quotient
  // With D = 1, Wide is a single term and already the remainder; GMP takes no empty factor.
  if (m == 0) {
    r[0] = q.Wide[0];
    return;
  }
  // Top coefficient first: for D = 3 the quotient's two terms come from Wide[4] and Wide[3].
  for (std::size_t k = 0; k < m; ++k) q.Quotient[k] = q.Wide[2 * d - 2 - k];
  Multiply(q.Pack, f, q.Quotient, m, q.Inverse, m, q.Product);
  for (std::size_t k = 0; k < m; ++k) q.Quotient[k] = q.Product[m - 1 - k];
  Multiply(q.Pack, f, q.Q, d + 1, q.Quotient, m, q.Product);
  // The terms from x^d up cancel, so only the low d are subtracted.
  for (std::size_t k = 0; k < d; ++k) r[k] = f.Sub(q.Wide[k], q.Product[k]);
}

void Square(const TReduction& q, const TField& f, uint64_t* r) {
  Multiply(q.Pack, f, r, q.D, r, q.D, q.Wide);
  ReduceWide(q, f, r);
}

void MultiplyMod(const TReduction& q, const TField& f, const uint64_t* a, const uint64_t* b,
                 uint64_t* out) {
  Multiply(q.Pack, f, a, q.D, b, q.D, q.Wide);
  ReduceWide(q, f, out);
}

void TimesX(const uint64_t* q, std::size_t d, const TField& f, uint64_t* r) {
  const uint64_t top = r[d - 1];
  const uint64_t scaled = f.Scaled(top);
  // From the top down, so that r[k - 1] is still the old coefficient; q being monic, x^d is
  // replaced by minus its lower terms.
  for (std::size_t k = d - 1; k > 0; --k) r[k] = f.Sub(r[k - 1], f.MulScaled(q[k], top, scaled));
  r[0] = f.Sub(0, f.MulScaled(q[0], top, scaled));
}

void PowerOfX(const TReduction& q, const TField& f, uint64_t e, uint64_t* r) {
  // x^h for the longest head h of e's bits below D is the monomial itself;
  // each bit after it squares, and multiplies by x where it is set.
  auto bits = static_cast<int>(std::bit_width(e));
  uint64_t head = 0;
  // For D = 5 and e = 13 (1101) the head is 3, as 6 is too large; then x^3 goes to x^6, x^12 and
  // x^13.
  while (bits > 0 && (head << 1 | (e >> (bits - 1) & 1)) < q.D)
    head = head << 1 | (e >> --bits & 1);
  std::fill_n(r, q.D, 0);
  r[head] = 1;
  while (bits-- > 0) {
    Square(q, f, r);
    if ((e >> bits & 1) != 0) TimesX(q.Q, q.D, f, r);
  }
}

uint64_t Dot(const uint64_t* a, const uint64_t* b, std::size_t n, const TField& f) {
  // Reduced only once, at the end: more than 2^12 terms could wrap the 128 bits.
  TWide sum = 0;
  for (std::size_t k = 0; k < n; ++k) sum += TWide{a[k]} * b[k];
  return f.Reduce(sum);
}

}  // namespace lexcount::engine
