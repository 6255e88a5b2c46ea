#include "k_standard/K_MathFunctions.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// Method, shared by every function: reduce the argument exactly (or to far more bits than a
// double holds), carry the reduced value and every step that could lose more than a few bits
// as a double-double (an unevaluated sum hi + lo), and round once at the end. The error before
// that last rounding stays far below 2^-60 relative, so results are within a hair of half an
// ulp: correctly rounded almost always, never off by more than one ulp.
//
// Only +, -, *, / and comparisons on doubles, integer bit work and hardware square root (all
// exact or correctly rounded under IEEE 754 with round-to-nearest) are used: the same bits on
// every conforming machine. This relies on the build's -ffp-contract=off: a compiler allowed to
// fuse a * b + c into one FMA breaks the exact products and sums below (and gives other bits
// on machines with FMA).
//
// The tables and split constants were computed in 400-bit arithmetic (the bits of 2/pi in
// 2000-bit) and rounded to nearest; the polynomials are truncated Taylor series whose first
// omitted term is below 2^-70 relative on the reduced range.

namespace {
namespace math_functions {

struct DoubleDouble {
    double hi;
    double lo;
};

uint64_t Bits(double x) {
    return std::bit_cast<uint64_t>(x);
}
double FromBits(uint64_t bits) {
    return std::bit_cast<double>(bits);
}
bool SignBit(double x) {
    return (Bits(x) >> 63) != 0;
}

// 2^k for -1022 <= k <= 1023.
double Pow2(int k) {
    return FromBits(static_cast<uint64_t>(k + 1023) << 52);
}

const double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint64_t kMantissaMask = (uint64_t{1} << 52) - 1;

// a + b exactly as s + err.
DoubleDouble TwoSum(double a, double b) {
    double s = a + b;
    double bv = s - a;
    double av = s - bv;
    return {s, (a - av) + (b - bv)};
}

// The same when |a| >= |b| or a == 0.
DoubleDouble FastTwoSum(double a, double b) {
    double s = a + b;
    return {s, b - (s - a)};
}

// a * b exactly as p + err (Dekker's product with Veltkamp's split; no fused multiply-add).
// Exact while |a|, |b| < 2^995 and the partial products do not underflow.
void Split(double a, double& hi, double& lo) {
    double t = 134217729.0 * a; // 2^27 + 1
    hi = t - (t - a);
    lo = a - hi;
}

DoubleDouble TwoProd(double a, double b) {
    double p = a * b;
    double ah, al, bh, bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, err};
}

DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
    DoubleDouble s = TwoSum(a.hi, b.hi);
    return FastTwoSum(s.hi, s.lo + (a.lo + b.lo));
}

DoubleDouble Negate(DoubleDouble a) {
    return {-a.hi, -a.lo};
}

// Unbiased binary exponent of a finite non-zero double, subnormals included.
int ExponentOf(double a) {
    uint64_t bits = Bits(a) & ~(uint64_t{1} << 63);
    int biased = static_cast<int>(bits >> 52);
    if (biased != 0) return biased - 1023;
    return (63 - std::countl_zero(bits)) - 1074;
}

constexpr double kPi_hi = 0x1.921fb54442d18p+1;
constexpr double kPi_lo = 0x1.1a62633145c07p-53;
constexpr double kPiOver2_hi = 0x1.921fb54442d18p+0;
constexpr double kPiOver2_lo = 0x1.1a62633145c07p-54;
constexpr double kSixth_hi = 0x1.5555555555555p-3; // 1/6 as hi + lo
constexpr double kSixth_lo = 0x1.5555555555555p-57;
constexpr double kTwentyFourth_hi = 0x1.5555555555555p-5; // 1/24 as hi + lo
constexpr double kTwentyFourth_lo = 0x1.5555555555555p-59;
constexpr double kPiOver4 = 0x1.921fb54442d18p-1;
constexpr double kThreePiOver4 = 0x1.2d97c7f3321d2p+1;

// ---------------------------------------------------------------------------------------------
// exp: x = (128 k + j) ln2/128 + r with |r| <= ln2/256, exp(x) = 2^k 2^(j/128) exp(r).

constexpr double kExpShift = 0x1.8p52; // adding it rounds a double below 2^51 to an integer
constexpr double kInvLn2Over128 = 0x1.71547652b82fep+7;
// ln2/128 as kLn2Over128_hi + kLn2Over128_lo; the high part has 35 significant bits so that
// n * kLn2Over128_hi is exact for every |n| < 2^18 that reaches it.
constexpr double kLn2Over128_hi = 0x1.62e42fefc0000p-8;
constexpr double kLn2Over128_lo = -0x1.c610ca86c3899p-44;

// 2^(j/128) as hi + lo.
const DoubleDouble kExp2Table[128] = {
    {0x1.0000000000000p+0, 0.0},
    {0x1.0163da9fb3335p+0, 0x1.b61299ab8cdb7p-54},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.04315e86e7f85p+0, -0x1.0a31c1977c96ep-54},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0706b29ddf6dep+0, -0x1.c91dfe2b13c27p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.09e3ecac6f383p+0, 0x1.1487818316136p-54},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0cc922b7247f7p+0, 0x1.01edc16e24f71p-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.0fb66affed31bp+0, -0x1.b9bedc44ebd7bp-57},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.12abdc06c31ccp+0, -0x1.1b514b36ca5c7p-58},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.15a98c8a58e51p+0, 0x1.2406ab9eeab0ap-55},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.18af9388c8deap+0, -0x1.11023d1970f6cp-54},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1bbe084045cd4p+0, -0x1.95386352ef607p-54},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.1ed5022fcd91dp+0, -0x1.1df98027bb78cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.21f49917ddc96p+0, 0x1.2a97e9494a5eep-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.251ce4fb2a63fp+0, 0x1.ac155bef4f4a4p-55},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.284dfe1f56381p+0, -0x1.a4c3a8c3f0d7ep-54},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2b87fd0dad990p+0, -0x1.10adcd6381aa4p-59},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.2ecafa93e2f56p+0, 0x1.1ca0f45d52383p-56},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.32170fc4cd831p+0, 0x1.a9ce78e18047cp-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.356c55f929ff1p+0, -0x1.b5cee5c4e4628p-55},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.38cae6d05d866p+0, -0x1.e958d3c9904bdp-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3c32dc313a8e5p+0, -0x1.efff8375d29c3p-54},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.3fa4504ac801cp+0, -0x1.7d023f956f9f3p-54},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.431f5d950a897p+0, -0x1.1c7dde35f7999p-55},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.46a41ed1d0057p+0, 0x1.c944bd1648a76p-54},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4a32af0d7d3dep+0, 0x1.9cb62f3d1be56p-54},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4dcb299fddd0dp+0, 0x1.8ecdbbc6a7833p-54},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.516daa2cf6642p+0, -0x1.f768569bd93efp-55},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.551a4ca5d920fp+0, -0x1.d689cefede59bp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.58d12d497c7fdp+0, 0x1.295e15b9a1de8p-55},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5c9268a5946b7p+0, 0x1.c4b1b816986a2p-60},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.605e1b976dc09p+0, -0x1.3e2429b56de47p-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6434634ccc320p+0, -0x1.c483c759d8933p-55},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.68155d44ca973p+0, 0x1.038ae44f73e65p-57},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6c012750bdabfp+0, -0x1.2895667ff0b0dp-56},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.6ff7df9519484p+0, -0x1.83c0f25860ef6p-55},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.73f9a48a58174p+0, -0x1.0a8d96c65d53cp-54},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.780694fde5d3fp+0, 0x1.866b80a02162dp-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7c1ed0130c132p+0, 0x1.f124cd1164dd6p-54},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.80427543e1a12p+0, -0x1.27c86626d972bp-54},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.8471a4623c7adp+0, -0x1.8d684a341cdfbp-55},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.88ac7d98a6699p+0, 0x1.994c2f37cb53ap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8cf3216b5448cp+0, -0x1.0d55e32e9e3aap-56},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.9145b0b91ffc6p+0, -0x1.dd6792e582524p-54},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.95a44cbc8520fp+0, -0x1.64b7c96a5f039p-56},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9a0f170ca07bap+0, -0x1.173bd91cee632p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.9e86319e32323p+0, 0x1.824ca78e64c6ep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a309bec4a2d33p+0, 0x1.6305c7ddc36abp-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a799e1330b358p+0, 0x1.bcb7ecac563c7p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ac36bbfd3f37ap+0, -0x1.f9234cae76cd0p-55},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b0e07298db666p+0, -0x1.bdef54c80e425p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b59728de5593ap+0, -0x1.c71dfbbba6de3p-54},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.ba5b030a1064ap+0, -0x1.efcd30e54292ep-54},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.bf2c25bd71e09p+0, -0x1.efdca3f6b9c73p-54},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c40ab5fffd07ap+0, 0x1.b4537e083c60ap-54},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.c8f6d9406e7b5p+0, 0x1.1acbc48805c44p-56},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.cdf0b555dc3fap+0, -0x1.dd83b53829d72p-55},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d2f87080d89f2p+0, -0x1.d487b719d8578p-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.d80e316c98398p+0, -0x1.11ec18beddfe8p-54},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dd321f301b460p+0, 0x1.2da5778f018c3p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e264614f5a129p+0, -0x1.7b627817a1496p-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.e7a51fbc74c83p+0, 0x1.2d522ca0c8de2p-54},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.ecf482d8e67f1p+0, -0x1.c93f3b411ad8cp-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f252b376bba97p+0, 0x1.3a1a5bf0d8e43p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.f7bfdad9cbe14p+0, -0x1.dbb12d006350ap-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
    {0x1.fd3c22b8f71f1p+0, 0x1.2eb74966579e7p-57},
};

// exp(xh + xl), |xl| at most about an ulp of xh. Overflow gives +inf, underflow +0; results in
// the subnormal range are rounded once, at their own precision.
double ExpDD(double xh, double xl) {
    if (xh != xh) return xh + xh;
    if (xh > 710.0) return kInfinity;
    if (xh < -746.0) return 0.0;

    double kd = xh * kInvLn2Over128 + kExpShift;
    kd -= kExpShift;
    int n = static_cast<int>(kd);
    int j = n & 127;
    int k = (n - j) / 128;

    double r = xh - kd * kLn2Over128_hi; // exact: both sides agree to within ln2/256
    r = r - kd * kLn2Over128_lo;
    r = r + xl;

    // exp(r) - 1; the first omitted term r^7/7! is below 2^-72.
    double r2 = r * r;
    double p =
        r + r2 * (0.5 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0 + r * (1.0 / 720.0)))));

    const DoubleDouble& t = kExp2Table[j];
    double tail = t.lo + t.hi * p;

    if (k > -1022) {
        if (k <= 1023) return (t.hi + tail) * Pow2(k);
        return (t.hi + tail) * Pow2(1023) * 2.0; // k == 1024: may overflow to +inf, as it should
    }

    // Subnormal (or tiny normal) result. Scaling down in one multiplication would round twice;
    // instead the sum is shifted onto 1.0, where a double has exactly the spacing of the
    // subnormals (2^-52 there, 2^-1074 once multiplied by 2^-1022), and rounded there once.
    double scale = Pow2(k + 1022); // k >= -1077 here, so this is a normal power of two
    DoubleDouble y = TwoSum(t.hi * scale, tail * scale);
    if (y.hi >= 1.0) return y.hi * Pow2(-1022);
    double hi = 1.0 + y.hi;
    double lo = ((1.0 - hi) + y.hi) + y.lo;
    double z = (hi + lo) - 1.0;
    return z * Pow2(-1022);
}

// ---------------------------------------------------------------------------------------------
// log, kept as a double-double for pow. x = 2^e m with m in [1, 2); i = m's nearest 1/128 step;
// c_i is 1/(1 + i/128) rounded to 13 bits, so r = m c_i - 1 is small and m c_i is an exact
// double-double. log x = e ln2 - log c_i + log1p(r). From i = 54 (m > sqrt 2) on, the entry
// holds -log c_i - ln2 and e is raised by one: x just below 1 then gets e = 0 and a zero table
// value, as x just above 1 does, and nothing cancels near log 1 = 0.

struct LogEntry {
    double c;
    double minusLogC_hi;
    double minusLogC_lo;
};

const LogEntry kLogTable[129] = {
    {0x1.0000000000000p+0, 0.0, 0.0},                                      // 0
    {0x1.fc00000000000p-1, 0x1.010157588de71p-7, 0x1.46662d417ced0p-62},   // 1
    {0x1.f820000000000p-1, 0x1.fbea8b13c03d9p-7, 0x1.27b17e4e134e1p-62},   // 2
    {0x1.f440000000000p-1, 0x1.7c61b1cf5dee0p-6, 0x1.b83db2ddc8012p-60},   // 3
    {0x1.f080000000000p-1, 0x1.f7a9b16782856p-6, -0x1.36c720c147756p-60},  // 4
    {0x1.ecc0000000000p-1, 0x1.39f07ba0ebd62p-5, 0x1.4eb2172bbbf58p-59},   // 5
    {0x1.e910000000000p-1, 0x1.77798f8d6dfd9p-5, -0x1.83e4ae01af5aap-59},  // 6
    {0x1.e570000000000p-1, 0x1.b46bd74da7698p-5, 0x1.4438ade670a10p-61},   // 7
    {0x1.e1e0000000000p-1, 0x1.f0c30c1116351p-5, 0x1.94ee90500a333p-62},   // 8
    {0x1.de60000000000p-1, 0x1.163d6ef957a03p-4, 0x1.3f1c9c64537c0p-60},   // 9
    {0x1.dae0000000000p-1, 0x1.345179b63dd42p-4, 0x1.e9b0a868391a8p-63},   // 10
    {0x1.d780000000000p-1, 0x1.518874226130ap-4, 0x1.d96258b3d8a8fp-60},   // 11
    {0x1.d420000000000p-1, 0x1.6ef528c056a2cp-4, -0x1.8b5d9f2b77346p-58},  // 12
    {0x1.d0d0000000000p-1, 0x1.8c0b5d97a1585p-4, 0x1.2e4bdd36ff7c5p-59},   // 13
    {0x1.cd80000000000p-1, 0x1.a956d3ecade63p-4, 0x1.e5300b12bd55ep-58},   // 14
    {0x1.ca50000000000p-1, 0x1.c5ba492f840cbp-4, -0x1.09d2b4beeac70p-58},  // 15
    {0x1.c720000000000p-1, 0x1.e2507702af03bp-4, 0x1.0cff5bbb6e609p-58},   // 16
    {0x1.c400000000000p-1, 0x1.fe89139dbd566p-4, -0x1.ac9f4215f9393p-58},  // 17
    {0x1.c0e0000000000p-1, 0x1.0d79e7cd48e5ap-3, 0x1.1423c24f1d3c1p-59},   // 18
    {0x1.bdd0000000000p-1, 0x1.1b7f2d5cba843p-3, -0x1.39093de035bfcp-59},  // 19
    {0x1.bad0000000000p-1, 0x1.29532f823f523p-3, -0x1.7a92b8e6bc685p-57},  // 20
    {0x1.b7d0000000000p-1, 0x1.373f423fed9a1p-3, 0x1.d9d58bfd28e32p-63},   // 21
    {0x1.b4f0000000000p-1, 0x1.44adb72246ca2p-3, -0x1.d141b68092ab9p-57},  // 22
    {0x1.b200000000000p-1, 0x1.527e5e4a1b58dp-3, -0x1.71a9682395bfdp-61},  // 23
    {0x1.af30000000000p-1, 0x1.5fcf075b784a4p-3, -0x1.12b59e9e085f2p-61},  // 24
    {0x1.ac50000000000p-1, 0x1.6d827eb7c1e5ap-3, -0x1.6643d054f567cp-57},  // 25
    {0x1.a990000000000p-1, 0x1.7ab390229d8ffp-3, -0x1.3b0975fec68d7p-57},  // 26
    {0x1.a6d0000000000p-1, 0x1.87fa865210911p-3, -0x1.b4d530cf5e289p-57},  // 27
    {0x1.a420000000000p-1, 0x1.9509aa0044f8fp-3, 0x1.9d6d34d717c19p-58},   // 28
    {0x1.a170000000000p-1, 0x1.a22e42098f496p-3, 0x1.23a8e722bdaf8p-59},   // 29
    {0x1.9ed0000000000p-1, 0x1.af1995349b1fep-3, 0x1.beeb7281e782cp-59},   // 30
    {0x1.9c30000000000p-1, 0x1.bc19e74ffcbd8p-3, 0x1.dfdd15ef90f45p-59},   // 31
    {0x1.99a0000000000p-1, 0x1.c8df7cb9a8f77p-3, 0x1.0bd63879b9fb6p-58},   // 32
    {0x1.9710000000000p-1, 0x1.d5b996b97fb5ep-3, 0x1.7324006fcf195p-58},   // 33
    {0x1.9490000000000p-1, 0x1.e2577709bedd0p-3, -0x1.f7f29228abb50p-59},  // 34
    {0x1.9210000000000p-1, 0x1.ef095cbde9936p-3, 0x1.431d0e86b06cbp-60},   // 35
    {0x1.8fa0000000000p-1, 0x1.fb7d86eee3b90p-3, -0x1.8736e025ebdaep-59},  // 36
    {0x1.8d30000000000p-1, 0x1.0402994b4f041p-2, -0x1.1e41764fa571cp-57},  // 37
    {0x1.8ad0000000000p-1, 0x1.0a26ce37c0ee8p-2, 0x1.b98ee5e2a1552p-56},   // 38
    {0x1.8870000000000p-1, 0x1.10547f9d26abcp-2, -0x1.f7da9802cbd74p-56},  // 39
    {0x1.8620000000000p-1, 0x1.1661caecb9ba4p-2, -0x1.fff9fc4aba901p-56},  // 40
    {0x1.83d0000000000p-1, 0x1.1c784c3bcb34cp-2, 0x1.5643af21e4262p-58},   // 41
    {0x1.8180000000000p-1, 0x1.22981fbef797bp-2, -0x1.0b04ac06cebe0p-59},  // 42
    {0x1.7f40000000000p-1, 0x1.2896a13e086a4p-2, -0x1.2fd81e96ad9cfp-56},  // 43
    {0x1.7d00000000000p-1, 0x1.2e9e2bce12286p-2, 0x1.8251a3b83d97ap-62},   // 44
    {0x1.7ad0000000000p-1, 0x1.348399ada9d94p-2, 0x1.a9a322c9533a0p-57},   // 45
    {0x1.78a0000000000p-1, 0x1.3a71c56bb48c6p-2, 0x1.1bed6a2120b29p-57},   // 46
    {0x1.7680000000000p-1, 0x1.403d086cea79cp-2, -0x1.0a8bb78cf7cdap-56},  // 47
    {0x1.7460000000000p-1, 0x1.4610bc29c5e18p-2, -0x1.64f9886472e95p-57},  // 48
    {0x1.7240000000000p-1, 0x1.4becf95d97913p-2, 0x1.89bffb8b1f5d2p-57},   // 49
    {0x1.7030000000000p-1, 0x1.51a55876a77f6p-2, -0x1.ad4b9ccdb9efap-56},  // 50
    {0x1.6e20000000000p-1, 0x1.5765f1749da6bp-2, 0x1.a4d83e4faa5b5p-57},   // 51
    {0x1.6c10000000000p-1, 0x1.5d2edc22a12b9p-2, -0x1.d25c9d90ea1b6p-57},  // 52
    {0x1.6a10000000000p-1, 0x1.62d2ef3a0e933p-2, 0x1.301d9a2a51b2bp-56},   // 53
    {0x1.6810000000000p-1, -0x1.5d495dcacd6f1p-2, 0x1.28953dda2cca8p-63},  // 54
    {0x1.6620000000000p-1, -0x1.57c2f53b05209p-2, -0x1.4c017c2a52127p-57}, // 55
    {0x1.6430000000000p-1, -0x1.5234e0670a525p-2, -0x1.07a43681b2b27p-57}, // 56
    {0x1.6240000000000p-1, -0x1.4c9f09e152c3cp-2, -0x1.10c78fe91038bp-56}, // 57
    {0x1.6060000000000p-1, -0x1.472fdbe4fd3f2p-2, -0x1.b2629fc10f5b7p-56}, // 58
    {0x1.5e70000000000p-1, -0x1.418a821a4c2a9p-2, 0x1.ab579900d83b6p-56},  // 59
    {0x1.5ca0000000000p-1, -0x1.3c3b2736b3f61p-2, 0x1.747a74f77e325p-57},  // 60
    {0x1.5ac0000000000p-1, -0x1.36b5776bc1117p-2, 0x1.a1e958f770386p-56},  // 61
    {0x1.58f0000000000p-1, -0x1.31579e142ddb0p-2, -0x1.92d2c961708bdp-56}, // 62
    {0x1.5720000000000p-1, -0x1.2bf287cc41362p-2, 0x1.6156c4e26290bp-58},  // 63
    {0x1.5550000000000p-1, -0x1.268620f34d63dp-2, -0x1.2e662ed438b2ep-58}, // 64
    {0x1.5390000000000p-1, -0x1.214296d0898d2p-2, -0x1.d67f9b4135c44p-56}, // 65
    {0x1.51d0000000000p-1, -0x1.1bf816355eb94p-2, 0x1.0958a02185c47p-56},  // 66
    {0x1.5010000000000p-1, -0x1.16a68c9dbd6d5p-2, -0x1.b3521f6f7694bp-58}, // 67
    {0x1.4e60000000000p-1, -0x1.117ee81dfe4c4p-2, 0x1.10eba2e6869b7p-57},  // 68
    {0x1.4cb0000000000p-1, -0x1.0c50965e74646p-2, 0x1.b8075477daab5p-56},  // 69
    {0x1.4b00000000000p-1, -0x1.071b85fcd590dp-2, -0x1.d1707f97bde80p-58}, // 70
    {0x1.4950000000000p-1, -0x1.01dfa5529a4b6p-2, -0x1.5d563713318bep-56}, // 71
    {0x1.47b0000000000p-1, -0x1.f99dc6c23b409p-3, -0x1.f3dd09792dd7bp-57}, // 72
    {0x1.4610000000000p-1, -0x1.ef6f5e338c2b4p-3, 0x1.c91e4bce58918p-58},  // 73
    {0x1.4470000000000p-1, -0x1.e533effde1014p-3, -0x1.489af90893273p-57}, // 74
    {0x1.42d0000000000p-1, -0x1.daeb5aa6c33a0p-3, -0x1.64c0bcfcad0abp-60}, // 75
    {0x1.4140000000000p-1, -0x1.d0fb7f2255e51p-3, 0x1.4ac818ceca4c4p-57},  // 76
    {0x1.3fb0000000000p-1, -0x1.c6ff3c6efcf71p-3, 0x1.99035df024fb6p-57},  // 77
    {0x1.3e20000000000p-1, -0x1.bcf6736f7d6c7p-3, -0x1.76b0a6e1c43a2p-60}, // 78
    {0x1.3ca0000000000p-1, -0x1.b34885022e81ep-3, 0x1.5e99b6f2309fap-58},  // 79
    {0x1.3b10000000000p-1, -0x1.a926d3a4ad563p-3, -0x1.942f48aa70ea9p-57}, // 80
    {0x1.3990000000000p-1, -0x1.9f60c068455e5p-3, -0x1.55f07d3794c64p-57}, // 81
    {0x1.3810000000000p-1, -0x1.958eadae5fd89p-3, -0x1.7a844e05c5048p-58}, // 82
    {0x1.36a0000000000p-1, -0x1.8c19fe2982058p-3, 0x1.fe1f2836ed575p-57},  // 83
    {0x1.3520000000000p-1, -0x1.8230164c1a332p-3, 0x1.14bad17a5bddbp-57},  // 84
    {0x1.33b0000000000p-1, -0x1.78a4584c00cf2p-3, 0x1.5058157a3785cp-61},  // 85
    {0x1.3240000000000p-1, -0x1.6f0d28ae56b4cp-3, 0x1.906d99184b992p-57},  // 86
    {0x1.30d0000000000p-1, -0x1.656a6be1dd2d9p-3, -0x1.e41a4408638d8p-57}, // 87
    {0x1.2f70000000000p-1, -0x1.5c28060c46b76p-3, -0x1.c6e9c1d0af78cp-57}, // 88
    {0x1.2e00000000000p-1, -0x1.526e5e3a1b438p-3, 0x1.746ff8a470d3ap-57},  // 89
    {0x1.2ca0000000000p-1, -0x1.4915d832fb562p-3, 0x1.dc00d79ec3456p-57},  // 90
    {0x1.2b40000000000p-1, -0x1.3fb25a59528cbp-3, 0x1.065329c022936p-58},  // 91
    {0x1.29e0000000000p-1, -0x1.3643cad0588f1p-3, 0x1.c37b3480acbdbp-58},  // 92
    {0x1.2890000000000p-1, -0x1.2d38907e04e98p-3, 0x1.71ba8379c8169p-57},  // 93
    {0x1.2730000000000p-1, -0x1.23b412580b40dp-3, 0x1.d013c9e6fa1d4p-57},  // 94
    {0x1.25e0000000000p-1, -0x1.1a93b7d42f611p-3, 0x1.77e9d8abe639fp-57},  // 95
    {0x1.2490000000000p-1, -0x1.1168e8127e327p-3, 0x1.e487351a45ac2p-57},  // 96
    {0x1.2340000000000p-1, -0x1.08338affa282ap-3, 0x1.86a6fb83b1dbap-57},  // 97
    {0x1.2200000000000p-1, -0x1.fec9131dbeabbp-4, 0x1.5746b9981b36cp-58},  // 98
    {0x1.20b0000000000p-1, -0x1.ec3497b497cc6p-4, -0x1.fc7c7a7e8fb1dp-59}, // 99
    {0x1.1f70000000000p-1, -0x1.da6e7637c46a1p-4, 0x1.536ae3e558707p-62},  // 100
    {0x1.1e30000000000p-1, -0x1.c8948014bcb6ap-4, 0x1.1d390b1209438p-58},  // 101
    {0x1.1cf0000000000p-1, -0x1.b6a688d9b5b17p-4, -0x1.7fcef8959605cp-58}, // 102
    {0x1.1bb0000000000p-1, -0x1.a4a4637ed23bdp-4, -0x1.dbceb1886c7adp-58}, // 103
    {0x1.1a80000000000p-1, -0x1.9375e55595edep-4, 0x1.e463f9e4dd920p-59},  // 104
    {0x1.1940000000000p-1, -0x1.814be23f8c036p-4, -0x1.1c0ed417efe41p-58}, // 105
    {0x1.1810000000000p-1, -0x1.6ff7309f8c003p-4, -0x1.e33329e6eb569p-60}, // 106
    {0x1.16e0000000000p-1, -0x1.5e8fa4d8591c7p-4, 0x1.8fb947780f93dp-63},  // 107
    {0x1.15b0000000000p-1, -0x1.4d1515b987ce3p-4, -0x1.7e8e050b54adap-62}, // 108
    {0x1.1480000000000p-1, -0x1.3b87598b1b6eep-4, 0x1.594aca31297a3p-61},  // 109
    {0x1.1360000000000p-1, -0x1.2ad449eff2316p-4, 0x1.d72f82dc39ca0p-59},  // 110
    {0x1.1230000000000p-1, -0x1.1920bc3d1a6dep-4, 0x1.e62a516a022f8p-60},  // 111
    {0x1.1110000000000p-1, -0x1.08498b51e39b1p-4, -0x1.9875409b62802p-59}, // 112
    {0x1.0ff0000000000p-1, -0x1.eec11bf25b908p-5, -0x1.4024b5ed25318p-59}, // 113
    {0x1.0ed0000000000p-1, -0x1.cccb3cd79b2f5p-5, -0x1.8b99b50357323p-60}, // 114
    {0x1.0db0000000000p-1, -0x1.aab12cd3a0c23p-5, 0x1.bc09d312f8433p-60},  // 115
    {0x1.0c90000000000p-1, -0x1.88729e70ee637p-5, -0x1.384b6b371763cp-60}, // 116
    {0x1.0b80000000000p-1, -0x1.67f94f094bd98p-5, -0x1.f3e7e4ed6b2d6p-60}, // 117
    {0x1.0a70000000000p-1, -0x1.475ee9a0b0b6fp-5, -0x1.1f75516ef3455p-59}, // 118
    {0x1.0950000000000p-1, -0x1.24b532103f34dp-5, 0x1.65b9cea12d02ap-59},  // 119
    {0x1.0840000000000p-1, -0x1.03d5d85e73eefp-5, -0x1.2c1da539d60edp-61}, // 120
    {0x1.0730000000000p-1, -0x1.c5a92e1629a74p-6, -0x1.6a4308a1af991p-60}, // 121
    {0x1.0620000000000p-1, -0x1.83624fba83bd7p-6, -0x1.c96b4004622b7p-61}, // 122
    {0x1.0520000000000p-1, -0x1.44c28d451662cp-6, -0x1.4a08cf28350efp-61}, // 123
    {0x1.0410000000000p-1, -0x1.01f5658735842p-6, 0x1.6c8368a59d82fp-63},  // 124
    {0x1.0310000000000p-1, -0x1.85ac7e9e7edb7p-7, -0x1.df39a14b8e4c7p-61}, // 125
    {0x1.0200000000000p-1, -0x1.fe02a6b106789p-8, 0x1.e44b7e3711ebfp-67},  // 126
    {0x1.0100000000000p-1, -0x1.ff00aa2b10bc0p-9, -0x1.2821ad5a6d353p-63}, // 127
    {0x1.0000000000000p-1, 0.0, 0.0},                                      // 128
};

// ln2 as hi + lo; the high part has 42 significant bits, so e * kLn2_hi is exact for |e| < 2^11.
constexpr double kLn2_hi = 0x1.62e42fefa3800p-1;
constexpr double kLn2_lo = 0x1.ef35793c76730p-45;

// log x for finite x > 0, relative error below 2^-70.
DoubleDouble LogDD(double x) {
    uint64_t bits = Bits(x);
    int e = static_cast<int>(bits >> 52) - 1023;
    if ((bits >> 52) == 0) {
        bits = Bits(x * 0x1p54);
        e = static_cast<int>(bits >> 52) - 1023 - 54;
    }
    uint64_t mantissa = bits & kMantissaMask;
    int i = static_cast<int>((mantissa + (uint64_t{1} << 44)) >> 45);
    if (i >= 54) e += 1;
    double m = FromBits(mantissa | (uint64_t{1023} << 52));
    const LogEntry& entry = kLogTable[i];

    DoubleDouble mc = TwoProd(m, entry.c);
    DoubleDouble r = TwoSum(mc.hi - 1.0, mc.lo); // mc.hi - 1.0 is exact: mc.hi is near 1

    // log1p(r) = r - r^2/2 + r^3/3 - ...; |r| < 2^-7.9, the first omitted term r^10/10 is below
    // 2^-74 relative. r^2/2 is carried exactly.
    DoubleDouble r2 = TwoProd(r.hi, r.hi);
    double halfSquare_hi = -0.5 * r2.hi;
    double halfSquare_lo = -0.5 * r2.lo - r.hi * r.lo;
    double rr = r.hi;
    double cubic =
        rr * r2.hi *
        (1.0 / 3.0 -
         rr * (1.0 / 4.0 -
               rr * (1.0 / 5.0 -
                     rr * (1.0 / 6.0 - rr * (1.0 / 7.0 - rr * (1.0 / 8.0 - rr * (1.0 / 9.0)))))));
    DoubleDouble head = FastTwoSum(r.hi, halfSquare_hi);
    double log1pTail = head.lo + r.lo + halfSquare_lo + cubic;

    double scaled = e * kLn2_hi;
    DoubleDouble u = TwoSum(scaled, entry.minusLogC_hi);
    DoubleDouble v = TwoSum(u.hi, head.hi);
    double tail = u.lo + v.lo + (e * kLn2_lo + entry.minusLogC_lo + log1pTail);
    return FastTwoSum(v.hi, tail);
}

// ---------------------------------------------------------------------------------------------
// pow

enum class IntegerKind { NotInteger, Odd, Even };

IntegerKind ClassifyInteger(double y) { // y finite
    uint64_t bits = Bits(y);
    int exponent = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    if (exponent < 0) return y == 0.0 ? IntegerKind::Even : IntegerKind::NotInteger;
    if (exponent > 52) return IntegerKind::Even;
    uint64_t significand = (bits & kMantissaMask) | (uint64_t{1} << 52);
    int fractionBits = 52 - exponent;
    if (fractionBits > 0 && (significand & ((uint64_t{1} << fractionBits) - 1)) != 0)
        return IntegerKind::NotInteger;
    return ((significand >> fractionBits) & 1) ? IntegerKind::Odd : IntegerKind::Even;
}

// The special cases follow C99 Annex F (F.9.4.4).
double Pow(double x, double y) {
    if (y == 0.0) return 1.0; // even for NaN x
    if (x == 1.0) return 1.0; // even for NaN y
    if (x != x || y != y) return x + y;

    double ay = y < 0.0 ? -y : y;
    double ax = x < 0.0 ? -x : x;
    if (ay == kInfinity) {
        if (ax == 1.0) return 1.0; // x == -1
        return (ax < 1.0) == (y < 0.0) ? kInfinity : 0.0;
    }

    IntegerKind kind = ClassifyInteger(y);
    bool negativeResult = x < 0.0 && kind == IntegerKind::Odd;
    if (SignBit(x) && x == 0.0) negativeResult = kind == IntegerKind::Odd;
    if (ax == kInfinity || x == 0.0) {
        // inf^y and 0^y: the magnitude is inf or 0, the sign is x's for odd integer y.
        bool huge = (ax == kInfinity) == (y > 0.0);
        double magnitude = huge ? kInfinity : 0.0;
        return negativeResult ? -magnitude : magnitude;
    }
    if (x < 0.0 && kind == IntegerKind::NotInteger) return kNaN;

    double result;
    if (ax == 1.0) {
        result = 1.0; // x == -1
    } else if (ay > 0x1p64) {
        // |log x| >= 2^-53 for every double x other than 1, so |y log x| > 2^11: certain
        // overflow or underflow (and y is an even integer here).
        result = (ax > 1.0) == (y > 0.0) ? kInfinity : 0.0;
    } else {
        DoubleDouble logX = LogDD(ax);
        DoubleDouble product = TwoProd(y, logX.hi);
        DoubleDouble w = FastTwoSum(product.hi, product.lo + y * logX.lo);
        result = ExpDD(w.hi, w.lo);
    }
    return negativeResult ? -result : result;
}

// ---------------------------------------------------------------------------------------------
// sin and cos: x = n pi/2 + r with |r| <= about pi/4, r as a double-double.

struct Reduced {
    int quadrant; // n mod 4
    double hi;
    double lo;
};

constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in four pieces: the first three have 33 significant bits, so n * piece is exact for
// n < 2^20; together they carry pi/2 to about 2^-152.
constexpr double kPiOver2_1 = 0x1.921fb54400000p+0;
constexpr double kPiOver2_2 = 0x1.0b4611a600000p-34;
constexpr double kPiOver2_3 = 0x1.3198a2e000000p-69;
constexpr double kPiOver2_4 = 0x1.b839a252049c1p-104;

// Bits of 2/pi after the binary point, 32 to a word, most significant first.
const uint32_t kTwoOverPiBits[40] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};

// Bits [pos, pos + 64) of the little-endian 32-bit limbs; bits outside are zero.
uint64_t Bits64At(const uint32_t* limbs, int count, int pos) {
    uint64_t result = 0;
    for (int k = 0; k < count; ++k) {
        int shift = k * 32 - pos; // where bit 0 of limb k lands in the result
        if (shift >= 64 || shift <= -32) continue;
        uint64_t limb = limbs[k];
        result |= shift >= 0 ? limb << shift : limb >> -shift;
    }
    return result;
}

// Clears bits [pos, 32 count) of the limbs.
void ClearFrom(uint32_t* limbs, int count, int pos) {
    for (int k = 0; k < count; ++k) {
        int first = pos - k * 32; // first cleared bit within limb k
        if (first <= 0)
            limbs[k] = 0;
        else if (first < 32)
            limbs[k] &= (1u << first) - 1;
    }
}

// Payne-Hanek reduction for 2^20 <= ax < inf. ax = M 2^E with a 53-bit integer M; ax * 2/pi is
// formed exactly from the 256 bits of 2/pi that matter (earlier bits only add multiples of 4 to
// the product, later ones less than 2^-170), then its fraction becomes r.
Reduced ReduceLarge(double ax) {
    uint64_t bits = Bits(ax);
    int exponent = static_cast<int>(bits >> 52) - 1075;
    uint64_t significand = (bits & kMantissaMask) | (uint64_t{1} << 52);
    int firstWord = exponent > 33 ? (exponent - 33 + 31) / 32 : 0;

    const int kWords = 8;
    uint32_t window[kWords]; // little-endian
    for (int k = 0; k < kWords; ++k) window[k] = kTwoOverPiBits[firstWord + kWords - 1 - k];
    const uint32_t factor[2] = {static_cast<uint32_t>(significand),
                                static_cast<uint32_t>(significand >> 32)};
    uint32_t product[kWords + 2] = {};
    for (int a = 0; a < 2; ++a) {
        uint64_t carry = 0;
        for (int k = 0; k < kWords; ++k) {
            uint64_t t = uint64_t{factor[a]} * window[k] + product[a + k] + carry;
            product[a + k] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        product[a + kWords] = static_cast<uint32_t>(carry);
    }

    // ax * 2/pi = product * 2^-fractionBits (mod 4, up to the dropped tail).
    int fractionBits = 32 * (firstWord + kWords) - exponent; // 223 .. 288
    const int kLimbs = kWords + 2;
    int quadrant = static_cast<int>(Bits64At(product, kLimbs, fractionBits) & 3);

    // Keep the fraction only; from one half up, take the next integer and a negative fraction.
    ClearFrom(product, kLimbs, fractionBits);
    bool negative = (Bits64At(product, kLimbs, fractionBits - 1) & 1) != 0;
    if (negative) {
        quadrant = (quadrant + 1) & 3;
        uint64_t carry = 1;
        for (int k = 0; k < kLimbs; ++k) {
            uint64_t t = uint64_t{static_cast<uint32_t>(~product[k])} + carry;
            product[k] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        ClearFrom(product, kLimbs, fractionBits);
    }

    int top = -1;
    for (int k = kLimbs - 1; k >= 0 && top < 0; --k)
        if (product[k] != 0) top = k * 32 + (31 - std::countl_zero(product[k]));
    if (top < 0) return {quadrant, 0.0, 0.0};

    // The fraction to 106 bits as a double-double: f = (high + low) 2^(top - 52 - fractionBits).
    // It is at least 2^-62 for any double, so every scale here is a normal power of two.
    const uint64_t mask53 = (uint64_t{1} << 53) - 1;
    double high = static_cast<double>(Bits64At(product, kLimbs, top - 52) & mask53);
    double low = static_cast<double>(Bits64At(product, kLimbs, top - 105) & mask53);
    double fh = high * Pow2(top - 52 - fractionBits);
    double fl = low * Pow2(top - 105 - fractionBits);

    DoubleDouble r = TwoProd(fh, kPiOver2_hi);
    r = FastTwoSum(r.hi, r.lo + (fh * kPiOver2_lo + fl * kPiOver2_hi));
    if (negative) r = Negate(r);
    return {quadrant, r.hi, r.lo};
}

// ax finite, ax >= 0.
Reduced ReduceHalfPi(double ax) {
    if (ax <= kPiOver4) return {0, ax, 0.0};
    if (ax >= 0x1p20) return ReduceLarge(ax);

    // Cody-Waite with exact products; the TwoSums keep what the subtractions would drop.
    double kd = ax * kTwoOverPi + kExpShift;
    kd -= kExpShift;
    int n = static_cast<int>(kd);
    double t = ax - kd * kPiOver2_1; // exact: kd * kPiOver2_1 is within a factor of 2 of ax
    DoubleDouble a = TwoSum(t, -(kd * kPiOver2_2));
    DoubleDouble b = TwoSum(a.hi, -(kd * kPiOver2_3));
    double lo = (a.lo + b.lo) - kd * kPiOver2_4;
    DoubleDouble r = TwoSum(b.hi, lo);
    return {n & 3, r.hi, r.lo};
}

// sin(rh + rl) for |rh| <= about pi/4: r - r^3/6 carried as a double-double, then
// r^5 (1/5! - r^2/7! + ... - r^14/19!) in double and added exactly to the leading sum; the
// first omitted term r^21/21! < 2^-72.
double SinKernel(double rh, double rl) {
    DoubleDouble z = TwoProd(rh, rh);
    z.lo += 2.0 * rh * rl;
    DoubleDouble cube = TwoProd(z.hi, rh);
    cube.lo += z.hi * rl + z.lo * rh;
    DoubleDouble sixth = TwoProd(cube.hi, kSixth_hi);
    sixth.lo += cube.hi * kSixth_lo + cube.lo * kSixth_hi;

    double s = z.hi;
    double poly =
        1.0 / 120.0 -
        s * (1.0 / 5040.0 -
             s * (1.0 / 362880.0 -
                  s * (1.0 / 39916800.0 -
                       s * (1.0 / 6227020800.0 - s * (1.0 / 1307674368000.0 -
                                                      s * (1.0 / 355687428096000.0 -
                                                           s * (1.0 / 121645100408832000.0)))))));
    double tail = rh * s * s * poly;

    DoubleDouble head = FastTwoSum(rh, -sixth.hi);
    DoubleDouble sum = FastTwoSum(head.hi, tail);
    return sum.hi + (sum.lo + (head.lo + (rl - sixth.lo)));
}

// cos(rh + rl) for |rh| <= about pi/4: 1 - r^2/2 + r^4/24 carried as double-doubles (the r^4
// term reaches 0.016, enough to show its rounding in the result), then
// r^6 (-1/6! + r^2/8! - ... - r^12/18!) in double; the first omitted term r^20/20! < 2^-68.
double CosKernel(double rh, double rl) {
    DoubleDouble z = TwoProd(rh, rh);
    z.lo += 2.0 * rh * rl;
    DoubleDouble head = FastTwoSum(1.0, -0.5 * z.hi);

    double s = z.hi;
    DoubleDouble fourth = TwoProd(s, s);
    fourth.lo += 2.0 * s * z.lo;
    DoubleDouble quartic = TwoProd(fourth.hi, kTwentyFourth_hi);
    quartic.lo += fourth.hi * kTwentyFourth_lo + fourth.lo * kTwentyFourth_hi;

    double poly =
        -1.0 / 720.0 +
        s * (1.0 / 40320.0 -
             s * (1.0 / 3628800.0 -
                  s * (1.0 / 479001600.0 -
                       s * (1.0 / 87178291200.0 -
                            s * (1.0 / 20922789888000.0 - s * (1.0 / 6402373705728000.0))))));
    double tail = fourth.hi * s * poly;

    DoubleDouble sum = FastTwoSum(head.hi, quartic.hi);
    return sum.hi + (sum.lo + ((head.lo - 0.5 * z.lo) + (quartic.lo + tail)));
}

// ---------------------------------------------------------------------------------------------
// atan, for atan2 and acos. t = i/64 + small; atan t = atan(i/64) + atan(u) with
// u = (t - i/64) / (1 + t i/64), |u| <= 1/128.

// atan(i/64) as hi + lo.
const DoubleDouble kAtanTable[65] = {
    {0.0, 0.0},                                     // 0/64
    {0x1.fff555bbb729bp-7, -0x1.220c39d4dff50p-61}, // 1/64
    {0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60}, // 2/64
    {0x1.7fb818430da2ap-5, -0x1.86ef8f794f105p-63}, // 3/64
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60}, // 4/64
    {0x1.3f59f0e7c559dp-4, 0x1.ac4ce285df847p-58},  // 5/64
    {0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58}, // 6/64
    {0x1.be39ebe6f07c3p-4, 0x1.f7b8f29a05987p-58},  // 7/64
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59}, // 8/64
    {0x1.1e1fafb043727p-3, -0x1.b485914dacf8cp-59}, // 9/64
    {0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57},  // 10/64
    {0x1.5c9811e3ec26ap-3, -0x1.054ab2c010f3dp-58}, // 11/64
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},  // 12/64
    {0x1.9a6a8e96c8626p-3, 0x1.cf601e7b4348ep-59},  // 13/64
    {0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61},  // 14/64
    {0x1.d77d5df205736p-3, 0x1.c648d1534597ep-57},  // 15/64
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},  // 16/64
    {0x1.09dc597d86362p-2, 0x1.62e47390cb865p-56},  // 17/64
    {0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57},  // 18/64
    {0x1.278372057ef46p-2, -0x1.077cdd36dfc81p-56}, // 19/64
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57}, // 20/64
    {0x1.44aa436c2af0ap-2, -0x1.5d5e43c55b3bap-56}, // 21/64
    {0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57}, // 22/64
    {0x1.614840309cfe2p-2, -0x1.a725715711f00p-56}, // 23/64
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56}, // 24/64
    {0x1.7d5604b63b3f7p-2, 0x1.69c885c2b249ap-56},  // 25/64
    {0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56},  // 26/64
    {0x1.98cd5454d6b18p-2, 0x1.9e6c988fd0a77p-56},  // 27/64
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56}, // 28/64
    {0x1.b3a911da65c6cp-2, 0x1.ae187b1ca5040p-56},  // 29/64
    {0x1.c0db4c94ec9f0p-2, -0x1.cc1ce70934c34p-56}, // 30/64
    {0x1.cde53432c1351p-2, -0x1.a2cfa4418f1adp-56}, // 31/64
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},  // 32/64
    {0x1.e77eb7f175a34p-2, 0x1.0e53dc1bf3435p-56},  // 33/64
    {0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57}, // 34/64
    {0x1.0039c73c1a40cp-1, -0x1.b32c949c9d593p-55}, // 35/64
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56}, // 36/64
    {0x1.0c6145b5b43dap-1, 0x1.974fa13b5404fp-58},  // 37/64
    {0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58}, // 38/64
    {0x1.1835a88be7c13p-1, 0x1.c621cec00c301p-55},  // 39/64
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58}, // 40/64
    {0x1.23b71e2cc9e6ap-1, 0x1.c421c9f38224ep-57},  // 41/64
    {0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56}, // 42/64
    {0x1.2ee628406cbcap-1, 0x1.c5d5e9ff0cf8dp-55},  // 43/64
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},  // 44/64
    {0x1.39c391cd4171ap-1, -0x1.2304331d8bf46p-55}, // 45/64
    {0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644f0p-56},  // 46/64
    {0x1.445065b795b56p-1, -0x1.f76d0163f79c8p-56}, // 47/64
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},  // 48/64
    {0x1.4e8de5bb6ec04p-1, 0x1.4a33dbeb3796cp-55},  // 49/64
    {0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55}, // 50/64
    {0x1.587d81f732fbbp-1, -0x1.5e5c9d8c5a950p-56}, // 51/64
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},  // 52/64
    {0x1.6220d115d7b8ep-1, -0x1.2b785350ee8c1p-57}, // 53/64
    {0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56}, // 54/64
    {0x1.6b798920b3d99p-1, -0x1.a80386188c50ep-55}, // 55/64
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56}, // 56/64
    {0x1.748978fba8e0fp-1, 0x1.7b2a6165884a1p-59},  // 57/64
    {0x1.78f6bbd5d315ep-1, 0x1.406a089803740p-55},  // 58/64
    {0x1.7d528289fa093p-1, 0x1.560821e2f3aa9p-55},  // 59/64
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56}, // 60/64
    {0x1.85d69576cc2c5p-1, 0x1.6b66e7fc8b8c3p-57},  // 61/64
    {0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55}, // 62/64
    {0x1.8e17aa99cc05ep-1, -0x1.ec182ab042f61p-56}, // 63/64
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},  // 64/64
};

// atan(num/den) for 0 <= num <= den (compared as double-doubles), den > 0, den at most a few
// hundred binary orders of magnitude from 1. The ratio is at least 2^-61, or it only ever reaches
// pi/2 - atan (acos of a tiny x), where the low part it loses to underflow cannot show.
DoubleDouble AtanRatio(DoubleDouble num, DoubleDouble den) {
    double th = num.hi / den.hi;
    DoubleDouble back = TwoProd(th, den.hi);
    double tl = (((num.hi - back.hi) - back.lo) + (num.lo - th * den.lo)) / den.hi;

    int i = static_cast<int>(th * 64.0 + 0.5);
    if (i > 64) i = 64;
    double uh, ul;
    if (i == 0) {
        uh = th;
        ul = tl;
    } else {
        double c = i * (1.0 / 64.0);
        DoubleDouble n = TwoSum(th - c, tl); // th - c is exact: th is within 1/128 of c
        DoubleDouble tc = TwoProd(th, c);
        DoubleDouble d = FastTwoSum(1.0, tc.hi);
        d.lo += tc.lo + tl * c;
        uh = n.hi / d.hi;
        DoubleDouble q = TwoProd(uh, d.hi);
        ul = (((n.hi - q.hi) - q.lo) + (n.lo - uh * d.lo)) / d.hi;
    }

    // atan u = u - u^3/3 + u^5/5 - u^7/7 + u^9/9; the first omitted term is below 2^-73 relative.
    double u2 = uh * uh;
    double poly = uh * u2 * (-1.0 / 3.0 + u2 * (1.0 / 5.0 + u2 * (-1.0 / 7.0 + u2 * (1.0 / 9.0))));
    const DoubleDouble& base = kAtanTable[i];
    DoubleDouble s = TwoSum(base.hi, uh);
    return FastTwoSum(s.hi, s.lo + (base.lo + (ul + poly)));
}

// atan(num/den) in [0, pi/2] for num, den >= 0, not both zero.
DoubleDouble AtanQuadrant(DoubleDouble num, DoubleDouble den) {
    bool swap = num.hi > den.hi || (num.hi == den.hi && num.lo > den.lo);
    if (!swap) return AtanRatio(num, den);
    return Add({kPiOver2_hi, kPiOver2_lo}, Negate(AtanRatio(den, num)));
}

double Atan2(double y, double x) {
    if (x != x || y != y) return x + y;
    bool yNegative = SignBit(y);
    bool xNegative = SignBit(x);
    double ax = xNegative ? -x : x;
    double ay = yNegative ? -y : y;

    double angle; // for y >= 0; the sign of y is applied at the end
    if (ay == 0.0) {
        angle = xNegative ? kPi_hi : 0.0;
    } else if (ax == 0.0) {
        angle = kPiOver2_hi;
    } else if (ay == kInfinity) {
        if (ax == kInfinity)
            angle = xNegative ? kThreePiOver4 : kPiOver4;
        else
            angle = kPiOver2_hi;
    } else if (ax == kInfinity) {
        angle = xNegative ? kPi_hi : 0.0;
    } else {
        int ex = ExponentOf(ax);
        int ey = ExponentOf(ay);
        if (ey - ex > 60) {
            // |x/y| < 2^-60: pi/2 -+ that rounds to pi/2.
            angle = kPiOver2_hi;
        } else if (ex - ey > 60) {
            // |y/x| < 2^-60: atan(y/x) rounds as y/x does (a single division, correct even
            // when it is subnormal); pi - y/x rounds to pi.
            angle = xNegative ? kPi_hi : ay / ax;
        } else {
            // Bring both near 1 (exactly, by a power of two) so that the quotient and its
            // products neither overflow nor underflow.
            int top = ex > ey ? ex : ey;
            if (top > 500) {
                ax *= 0x1p-600;
                ay *= 0x1p-600;
            } else if (top < -500) {
                ax *= 0x1p600;
                ay *= 0x1p600;
            }
            DoubleDouble a = AtanQuadrant({ay, 0.0}, {ax, 0.0});
            if (xNegative) a = Add({kPi_hi, kPi_lo}, Negate(a));
            angle = a.hi;
        }
    }
    return yNegative ? -angle : angle;
}

double Acos(double x) {
    if (x != x) return x + x;
    double ax = x < 0.0 ? -x : x;
    if (ax > 1.0) return kNaN;
    if (x == 1.0) return 0.0;
    if (x == -1.0) return kPi_hi;
    if (x == 0.0) return kPiOver2_hi;

    // acos x = atan(sqrt(1 - x^2) / x). 1 - x^2 is exact as a double-double (x^2 is, and
    // 1 - hi cancels exactly near |x| = 1), and its square root is refined to one.
    DoubleDouble square = TwoProd(ax, ax);
    DoubleDouble d = TwoSum(1.0, -square.hi);
    d = FastTwoSum(d.hi, d.lo - square.lo);
    double root = std::sqrt(d.hi);
    DoubleDouble rootSquare = TwoProd(root, root);
    double rootLo = (((d.hi - rootSquare.hi) - rootSquare.lo) + d.lo) / (2.0 * root);

    DoubleDouble angle = AtanQuadrant({root, rootLo}, {ax, 0.0});
    if (x < 0.0) angle = Add({kPi_hi, kPi_lo}, Negate(angle));
    return angle.hi;
}

} // namespace math_functions
} // namespace

double K_Sin(double x) {
    using namespace math_functions;
    double ax = x < 0.0 ? -x : x;
    if (ax < 0x1p-27) return x; // also +-0 and subnormals: sin x rounds to x
    if (ax == kInfinity || x != x) return x - x;
    Reduced r = ReduceHalfPi(ax);
    double v;
    switch (r.quadrant) {
    case 0:
        v = SinKernel(r.hi, r.lo);
        break;
    case 1:
        v = CosKernel(r.hi, r.lo);
        break;
    case 2:
        v = -SinKernel(r.hi, r.lo);
        break;
    default:
        v = -CosKernel(r.hi, r.lo);
        break;
    }
    return x < 0.0 ? -v : v;
}

double K_Cos(double x) {
    using namespace math_functions;
    double ax = x < 0.0 ? -x : x;
    if (ax < 0x1p-27) return 1.0; // cos x rounds to 1
    if (ax == kInfinity || x != x) return x - x;
    Reduced r = ReduceHalfPi(ax);
    switch (r.quadrant) {
    case 0:
        return CosKernel(r.hi, r.lo);
    case 1:
        return -SinKernel(r.hi, r.lo);
    case 2:
        return -CosKernel(r.hi, r.lo);
    default:
        return SinKernel(r.hi, r.lo);
    }
}

double K_Acos(double x) {
    return math_functions::Acos(x);
}

double K_Atan2(double y, double x) {
    return math_functions::Atan2(y, x);
}

double K_Pow(double x, double y) {
    return math_functions::Pow(x, y);
}

double K_Exp(double x) {
    return math_functions::ExpDD(x, 0.0);
}
