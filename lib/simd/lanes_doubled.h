// SPDX-License-Identifier: MIT
// Two registers of a lane type side by side, as one lane type of twice the
// width.  The kernel is one long chain of dependent operations per lane
// (sine and cosine, division, square root, series), so one register's chain
// leaves most of the CPU idle; a second, independent one fills the gaps
// (AVX2 twice as fast as with four lanes on these machines).
#pragma once

#include <cmath>

namespace tolvex::simd {

template <class Inner>
struct Doubled {
    using InnerReal = typename Inner::Real;
    using InnerMask = typename Inner::Mask;
    static constexpr unsigned width = 2 * Inner::width;

    struct Mask {
        InnerMask lo, hi;
    };

    struct Real {
        InnerReal lo, hi;
        Real() = default;
        Real(double x) : lo(x), hi(x) {}
        Real(InnerReal l, InnerReal h) : lo(l), hi(h) {}

        friend Real operator+(const Real &a, const Real &b) { return {a.lo + b.lo, a.hi + b.hi}; }
        friend Real operator-(const Real &a, const Real &b) { return {a.lo - b.lo, a.hi - b.hi}; }
        friend Real operator*(const Real &a, const Real &b) { return {a.lo * b.lo, a.hi * b.hi}; }
        friend Real operator/(const Real &a, const Real &b) { return {a.lo / b.lo, a.hi / b.hi}; }
        friend Mask operator<(const Real &a, const Real &b) { return {a.lo < b.lo, a.hi < b.hi}; }
        friend Mask operator<=(const Real &a, const Real &b) {
            return {a.lo <= b.lo, a.hi <= b.hi};
        }
        friend Mask operator>(const Real &a, const Real &b) { return {a.lo > b.lo, a.hi > b.hi}; }
        friend Mask operator>=(const Real &a, const Real &b) {
            return {a.lo >= b.lo, a.hi >= b.hi};
        }
        friend Mask operator==(const Real &a, const Real &b) {
            return {a.lo == b.lo, a.hi == b.hi};
        }
        friend Real fabs(const Real &a) {
            using std::fabs;
            return {fabs(a.lo), fabs(a.hi)};
        }
        friend Real sqrt(const Real &a) {
            using std::sqrt;
            return {sqrt(a.lo), sqrt(a.hi)};
        }
    };

    static constexpr unsigned half = Inner::width;

    static Real load(const double *from) { return {Inner::load(from), Inner::load(from + half)}; }
    static void storeWhere(Mask mask, double *to, Real value) {
        Inner::storeWhere(mask.lo, to, value.lo);
        Inner::storeWhere(mask.hi, to + half, value.hi);
    }
    static void toArray(Real value, double *to) {
        Inner::toArray(value.lo, to);
        Inner::toArray(value.hi, to + half);
    }

    static Real floor(Real x) { return {Inner::floor(x.lo), Inner::floor(x.hi)}; }
    static Real select(Mask mask, Real whenTrue, Real whenFalse) {
        return {Inner::select(mask.lo, whenTrue.lo, whenFalse.lo),
                Inner::select(mask.hi, whenTrue.hi, whenFalse.hi)};
    }
    static Mask none() { return {Inner::none(), Inner::none()}; }
    static Mask both(Mask a, Mask b) { return {Inner::both(a.lo, b.lo), Inner::both(a.hi, b.hi)}; }
    static Mask either(Mask a, Mask b) {
        return {Inner::either(a.lo, b.lo), Inner::either(a.hi, b.hi)};
    }
    static Mask negate(Mask a) { return {Inner::negate(a.lo), Inner::negate(a.hi)}; }
    static unsigned bits(Mask mask) { return Inner::bits(mask.lo) | Inner::bits(mask.hi) << half; }

    static Real powerOfTwo(Real k) { return {Inner::powerOfTwo(k.lo), Inner::powerOfTwo(k.hi)}; }

    static void gatherFloatPairs(const float *pairs, Real index, Real &first, Real &second) {
        Inner::gatherFloatPairs(pairs, index.lo, first.lo, second.lo);
        Inner::gatherFloatPairs(pairs, index.hi, first.hi, second.hi);
    }
};

}  // namespace tolvex::simd
