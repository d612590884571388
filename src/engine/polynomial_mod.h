// Polynomials modulo a prime: products by Kronecker substitution with GMP, and
// the reduction modulo a monic polynomial by its reversed quotient, in rows
// the caller lends, so that nothing is allocated while a prime runs.
#ifndef LEXCOUNT_ENGINE_POLYNOMIAL_MOD_H_
#define LEXCOUNT_ENGINE_POLYNOMIAL_MOD_H_

#include <gmp.h>

#include <cstddef>
#include <cstdint>

#include "engine/prime_work.h"

namespace lexcount::engine {

// The limbs of one product, each coefficient in two: 2 la, 2 lb and 2 (la + lb)
// limbs for factors of la and lb terms.
struct TPackRows {
  mp_limb_t* A;
  mp_limb_t* B;
  mp_limb_t* Out;
};

// out[0..la+lb-2] = a * b modulo p (la >= lb >= 1, at most 1001 terms): each
// coefficient of the integer product is below 1001 p^2 < 2^126, within its
// two limbs.
void Multiply(const TPackRows& pack, const TField& f, const uint64_t* a, std::size_t la,
              const uint64_t* b, std::size_t lb, uint64_t* out);

// Reduction modulo a monic q of degree D >= 1, given the inverse series of its
// reversal to D - 1 terms, with its rows: Wide holds a product of 2 D - 1
// terms, Quotient D - 1 terms and Product 2 D words.
struct TReduction {
  const uint64_t* Q;  // D + 1 terms
  const uint64_t* Inverse;
  std::size_t D;
  TPackRows Pack;
  uint64_t* Wide;
  uint64_t* Quotient;
  uint64_t* Product;
};

// r = Wide mod q: rev(quotient) = rev(Wide) / rev(q) to D - 1 terms.
void ReduceWide(const TReduction& q, const TField& f, uint64_t* r);
// r = r^2 mod q; out = a * b mod q (out may be a or b), all of D terms.
void Square(const TReduction& q, const TField& f, uint64_t* r);
void MultiplyMod(const TReduction& q, const TField& f, const uint64_t* a, const uint64_t* b,
                 uint64_t* out);
// r = x * r mod q, for q monic of degree d and r of d terms.
void TimesX(const uint64_t* q, std::size_t d, const TField& f, uint64_t* r);
// r = x^e mod q.
void PowerOfX(const TReduction& q, const TField& f, uint64_t e, uint64_t* r);
// sum_k a_k b_k modulo p, for n <= 2^12 terms.
uint64_t Dot(const uint64_t* a, const uint64_t* b, std::size_t n, const TField& f);

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_POLYNOMIAL_MOD_H_
