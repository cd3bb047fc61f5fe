// SPDX-License-Identifier: MIT
#include "geodesy/angle_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tolvex {

namespace {

// The bits of 2/pi after the binary point, 32 at a time: 2/pi is the sum of
// twoOverPiBits[k] * 2^(-32 (k + 1)).  Enough for the largest double.
constexpr uint32_t twoOverPiBits[] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041,
    0xfe5163ab, 0xdebbc561, 0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c,
    0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484, 0xe99c7026, 0xb45f7e41,
    0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d,
    0x7527bac7, 0xebe5f17b, 0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08,
    0x56033046,
};
constexpr int chunkBits = 32;

// The product angle * 2/pi is kept down to this place, 2^-lowestPlace.  The
// nearest a double comes to a multiple of pi/2 leaves a remainder of about
// 2^-62 (relative to the quarter turn), so the remainder still has over 130
// correct bits; the 2/pi bits left out add less than 2^(53 - lowestPlace).
constexpr int lowestPlace = 200;

// The widest double's exponent of its last place, 1023 - 52: the table must
// reach its product's lowest place.
constexpr int largestExponent = 971;
static_assert((largestExponent + lowestPlace + chunkBits - 1) / chunkBits <=
                  static_cast<int>(sizeof twoOverPiBits / sizeof twoOverPiBits[0]),
              "2/pi table too short for the largest double");

// At most 8 chunks of 2/pi times a 53-bit mantissa (two limbs).
constexpr int maxProductLimbs = 10;

// pi/2 as a sum of two doubles.
constexpr double halfPiHigh = 0x1.921fb54442d18p+0;
constexpr double halfPiLow = 0x1.1a62633145c07p-54;

int ceilingOfQuotient(int numerator, int denominator) {
    return numerator >= 0 ? (numerator + denominator - 1) / denominator
                          : -(-numerator / denominator);
}

// `count` (at most 53) bits of the little-endian number `limbs` from bit
// `lowest` upwards; bits below 0 or beyond the top are zero.
uint64_t bitsAt(const uint32_t *limbs, int limbCount, int lowest, int count) {
    uint64_t bits = 0;
    for (int i = count - 1; i >= 0; --i) {
        const int position = lowest + i;
        uint64_t bit = 0;
        if (position >= 0 && position < limbCount * chunkBits)
            bit = (limbs[position / chunkBits] >> (position % chunkBits)) & 1u;
        bits = (bits << 1) | bit;
    }
    return bits;
}

// Dekker's exact product without a fused multiply-add: a * b = product +
// error, for |a|, |b| far from overflow.
void exactProduct(double a, double b, double &product, double &error) {
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const double ca = splitter * a, cb = splitter * b;
    const double aHigh = ca - (ca - a), bHigh = cb - (cb - b);
    const double aLow = a - aHigh, bLow = b - bHigh;
    product = a * b;
    error = ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}

}  // namespace

// Payne and Hanek's reduction with whole numbers: |angle| = mantissa *
// 2^exponent, and of mantissa * 2^exponent * 2/pi only the part below 4 and
// above 2^-lowestPlace is formed, from the few table chunks that reach it.
ReducedAngle<double> reduceWideAngle(double angle) {
    uint64_t representation;
    std::memcpy(&representation, &angle, sizeof representation);
    const bool negative = (representation >> 63) != 0;
    const uint64_t mantissa = (representation & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
    // The place of the mantissa's last bit, 2^exponent.
    const int exponent = static_cast<int>((representation >> 52) & 0x7ff) - 1075;

    // Chunk k contributes mantissa * bits[k] * 2^(exponent - 32 (k + 1)):
    // from below `first` only multiples of 4, which change no quadrant;
    // beyond `last` only what lies below 2^-lowestPlace.
    const int first = std::max(0, ceilingOfQuotient(exponent - chunkBits - 1, chunkBits));
    const int last = ceilingOfQuotient(exponent + lowestPlace, chunkBits) - 1;
    const int chunkCount = last - first + 1;

    // product = mantissa * (chunks first..last as one number, first the most
    // significant), little-endian 32-bit limbs.
    uint32_t product[maxProductLimbs] = {};
    const uint64_t mantissaLimbs[2] = {mantissa & 0xffffffffu, mantissa >> 32};
    for (int i = 0; i < chunkCount; ++i) {
        const uint64_t chunk = twoOverPiBits[last - i];
        uint64_t carry = 0;
        for (int j = 0; j < 2; ++j) {
            const uint64_t sum = chunk * mantissaLimbs[j] + product[i + j] + carry;
            product[i + j] = static_cast<uint32_t>(sum);
            carry = sum >> 32;
        }
        for (int j = i + 2; carry != 0 && j < maxProductLimbs; ++j) {
            const uint64_t sum = product[j] + carry;
            product[j] = static_cast<uint32_t>(sum);
            carry = sum >> 32;
        }
    }
    const int limbCount = chunkCount + 2;

    // The product's last bit has the place 2^(exponent - 32 (last + 1)): the
    // units bit sits `point` bits up.
    const int point = chunkBits * (last + 1) - exponent;
    uint64_t quadrant = bitsAt(product, limbCount, point, 2);
    // A fraction of a half turn or more rounds up: the remainder becomes
    // fraction - 1, whose magnitude is the two's complement of the fraction.
    const bool roundUp = bitsAt(product, limbCount, point - 1, 1) != 0;
    if (roundUp) {
        quadrant += 1;
        uint64_t carry = 1;
        for (int i = 0; i < limbCount; ++i) {
            const uint64_t value = static_cast<uint64_t>(~product[i]) + carry;
            product[i] = static_cast<uint32_t>(value);
            carry = value >> 32;
        }
    }
    // Only the fraction's bits below the point count from here on.
    int top = point - 1;
    while (top >= 0 && bitsAt(product, limbCount, top, 1) == 0) --top;

    // The fraction's 106 leading bits as two doubles (each below 2^53, so
    // converted exactly), then times pi/2.
    const double fractionHigh = std::ldexp(
        static_cast<double>(static_cast<int64_t>(bitsAt(product, limbCount, top - 52, 53))),
        top - 52 - point);
    const double fractionLow = std::ldexp(
        static_cast<double>(static_cast<int64_t>(bitsAt(product, limbCount, top - 105, 53))),
        top - 105 - point);
    double high, error;
    exactProduct(fractionHigh, halfPiHigh, high, error);
    const double low = error + (fractionHigh * halfPiLow + fractionLow * halfPiHigh);
    double remainderHigh = high + low;
    double remainderLow = low - (remainderHigh - high);
    if (roundUp) remainderHigh = -remainderHigh, remainderLow = -remainderLow;
    if (negative) {
        quadrant = 4 - (quadrant & 3u);
        remainderHigh = -remainderHigh, remainderLow = -remainderLow;
    }
    return {static_cast<double>(quadrant & 3u), remainderHigh, remainderLow};
}

}  // namespace tolvex
