#include "k_standard/K_MathFunctions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>

// The engine's own sin, cos, acos, atan2, pow and exp against the C library (glibc here, within
// one ulp of the true result for all six nearly everywhere), over random and structured
// arguments; the IEEE special cases as C99 Annex F gives them; and bit-exact values pinned from
// an independent source, where the C library is not good enough to compare with.

// Everything sits in a namespace of its own: the test sources are compiled together as one unit.
namespace {
namespace math_functions_test {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 0x1.921fb54442d18p+1; // pi, pi/2, pi/4 and 3pi/4 rounded to nearest
const double kPiOver2 = 0x1.921fb54442d18p+0;
const double kPiOver4 = 0x1.921fb54442d18p-1;
const double kThreePiOver4 = 0x1.2d97c7f3321d2p+1;

// Number of doubles from a to b: the bit patterns are mapped onto one ordered integer line, so
// the count runs across zero and through the subnormals. Two NaNs are 0 apart, NaN and a number
// infinitely far.
int64_t UlpDistance(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) ? 0 : std::numeric_limits<int64_t>::max();
    auto ordered = [](double v) {
        int64_t bits = std::bit_cast<int64_t>(v);
        return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
    };
    int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

std::string Hex(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

bool SameBits(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Argument sources. std::mt19937_64 is specified bit for bit; the doubles are made from its
// output by hand (the <random> distributions differ between standard libraries), and every draw
// is a statement of its own, so that the arguments do not depend on evaluation order.
class Args {
public:
    explicit Args(uint64_t seed) : m_Engine(seed) {}
    double Unit() { return static_cast<double>(m_Engine() >> 11) * 0x1p-53; } // [0, 1)
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    int Integer(int lo, int hi) {
        return lo + static_cast<int>(m_Engine() % static_cast<uint64_t>(hi - lo + 1));
    }
    double Sign() { return (m_Engine() & 1) ? -1.0 : 1.0; }
    // Random significand and a binary exponent in [minExp, maxExp]; subnormals where it reaches.
    double LogUniform(int minExp, int maxExp) {
        double sign = Sign();
        double significand = 1.0 + Unit();
        return sign * std::ldexp(significand, Integer(minExp, maxExp));
    }
    double AnyFinite() {
        for (;;) {
            double v = std::bit_cast<double>(m_Engine());
            if (std::isfinite(v)) return v;
        }
    }
    // v moved by up to maxUlps doubles either way, on the same ordered line as UlpDistance.
    double Nudge(double v, int maxUlps) {
        int64_t bits = std::bit_cast<int64_t>(v);
        int64_t ordered = bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
        ordered += Integer(-maxUlps, maxUlps);
        bits = ordered < 0 ? std::numeric_limits<int64_t>::min() - ordered : ordered;
        return std::bit_cast<double>(bits);
    }

private:
    std::mt19937_64 m_Engine;
};

constexpr int kSamples = 200000;

struct Report {
    int64_t worst = 0;
    double atA = 0.0;
    double atB = 0.0;
};

// Compares ours with the C library over samples drawn by draw(args, a, b); prints the largest
// difference and records it for the test report.
template <typename Draw, typename Ours, typename Reference>
Report Sweep(const char* function, const char* where, bool twoArguments, uint64_t seed, Draw draw,
             Ours ours, Reference reference) {
    Args args(seed);
    Report report;
    for (int i = 0; i < kSamples; ++i) {
        double a = 0.0, b = 0.0;
        draw(args, i, a, b);
        int64_t d = UlpDistance(ours(a, b), reference(a, b));
        if (d > report.worst) report = {d, a, b};
    }
    std::string at = Hex(report.atA) + (twoArguments ? ", " + Hex(report.atB) : "");
    std::cout << "  " << function << ", " << where << ": largest difference " << report.worst
              << " ulp" << (report.worst ? " at " + at : "") << "\n";
    return report;
}

struct UnarySweepCase {
    const char* where;
    void (*draw)(Args& args, int i, double& x, double& unused);
};

struct BinarySweepCase {
    const char* where;
    void (*draw)(Args& args, int i, double& a, double& b);
};

void RunUnary(const char* function, double (*ours)(double), double (*reference)(double),
              const UnarySweepCase* cases, size_t count) {
    int64_t worst = 0;
    for (size_t c = 0; c < count; ++c) {
        Report r = Sweep(
            function, cases[c].where, false, 1000 + c, cases[c].draw,
            [ours](double x, double) { return ours(x); },
            [reference](double x, double) { return reference(x); });
        EXPECT_LE(r.worst, 1) << function << ", " << cases[c].where << ", x = " << Hex(r.atA);
        if (r.worst > worst) worst = r.worst;
    }
    ::testing::Test::RecordProperty(std::string(function) + "_max_ulp", std::to_string(worst));
}

void RunBinary(const char* function, double (*ours)(double, double),
               double (*reference)(double, double), const BinarySweepCase* cases, size_t count) {
    int64_t worst = 0;
    for (size_t c = 0; c < count; ++c) {
        Report r = Sweep(function, cases[c].where, true, 2000 + c, cases[c].draw, ours, reference);
        EXPECT_LE(r.worst, 1) << function << ", " << cases[c].where << ", arguments " << Hex(r.atA)
                              << ", " << Hex(r.atB);
        if (r.worst > worst) worst = r.worst;
    }
    ::testing::Test::RecordProperty(std::string(function) + "_max_ulp", std::to_string(worst));
}

// Shared by sin and cos.
const UnarySweepCase kTrigSweeps[] = {
    {"|x| <= pi/4", [](Args& a, int, double& x, double&) { x = a.Uniform(-0.7854, 0.7854); }},
    {"|x| <= 100", [](Args& a, int, double& x, double&) { x = a.Uniform(-100.0, 100.0); }},
    {"small |x|, 2^-40 to 2^-1",
     [](Args& a, int, double& x, double&) { x = a.LogUniform(-40, -1); }},
    {"a few ulps from k pi/2, k < 2^19",
     [](Args& a, int, double& x, double&) { x = a.Nudge(a.Integer(1, 1 << 19) * kPiOver2, 8); }},
    {"a few ulps from k pi/2, k < 2^50",
     [](Args& a, int, double& x, double&) { x = a.Nudge(a.LogUniform(20, 50) * kPiOver2, 8); }},
    {"around 2^20, where the reductions meet",
     [](Args& a, int, double& x, double&) {
         x = a.Uniform(0x1p20 - 64.0, 0x1p20 + 64.0);
         x *= a.Sign();
     }},
    {"2^20 <= |x| < 2^64", [](Args& a, int, double& x, double&) { x = a.LogUniform(20, 63); }},
    {"any finite double", [](Args& a, int, double& x, double&) { x = a.AnyFinite(); }},
};

TEST(KMathFunctions, SinWithinOneUlpOfCLibrary) {
    RunUnary(
        "K_Sin", K_Sin, [](double x) { return std::sin(x); }, kTrigSweeps, std::size(kTrigSweeps));
}

TEST(KMathFunctions, CosWithinOneUlpOfCLibrary) {
    RunUnary(
        "K_Cos", K_Cos, [](double x) { return std::cos(x); }, kTrigSweeps, std::size(kTrigSweeps));
}

TEST(KMathFunctions, AcosWithinOneUlpOfCLibrary) {
    const UnarySweepCase sweeps[] = {
        {"[-1, 1]", [](Args& a, int, double& x, double&) { x = a.Uniform(-1.0, 1.0); }},
        {"k ulps below 1 and above -1",
         [](Args& a, int i, double& x, double&) {
             x = a.Sign() * (1.0 - (i % 4096 + 1) * 0x1p-53);
         }},
        {"1 - 2^-n",
         [](Args& a, int, double& x, double&) {
             double fraction = a.Unit();
             x = 1.0 - std::ldexp(fraction, -a.Integer(1, 52));
             x *= a.Sign();
         }},
        {"near 0", [](Args& a, int, double& x, double&) { x = a.LogUniform(-1074, -2); }},
        {"near +-0.5",
         [](Args& a, int, double& x, double&) {
             x = a.Nudge(0.5, 1000);
             x *= a.Sign();
         }},
    };
    RunUnary(
        "K_Acos", K_Acos, [](double x) { return std::acos(x); }, sweeps, std::size(sweeps));
}

TEST(KMathFunctions, ExpWithinOneUlpOfCLibrary) {
    const UnarySweepCase sweeps[] = {
        {"whole range", [](Args& a, int, double& x, double&) { x = a.Uniform(-746.0, 710.0); }},
        {"|x| <= 1", [](Args& a, int, double& x, double&) { x = a.Uniform(-1.0, 1.0); }},
        {"tiny |x|", [](Args& a, int, double& x, double&) { x = a.LogUniform(-1074, -20); }},
        {"overflow edge", [](Args& a, int, double& x, double&) { x = a.Uniform(709.7, 709.79); }},
        {"subnormal results",
         [](Args& a, int, double& x, double&) { x = a.Uniform(-745.2, -708.3); }},
        {"underflow edge",
         [](Args& a, int, double& x, double&) { x = a.Nudge(-0x1.74910d52d3051p+9, 4000); }},
    };
    RunUnary(
        "K_Exp", K_Exp, [](double x) { return std::exp(x); }, sweeps, std::size(sweeps));
}

TEST(KMathFunctions, Atan2WithinOneUlpOfCLibrary) {
    const BinarySweepCase sweeps[] = {
        {"all quadrants",
         [](Args& a, int, double& y, double& x) {
             y = a.Uniform(-10, 10);
             x = a.Uniform(-10, 10);
         }},
        {"near the diagonals",
         [](Args& a, int, double& y, double& x) {
             x = a.LogUniform(-30, 30);
             y = a.Nudge(std::fabs(x), 1 << 20);
             y *= a.Sign();
         }},
        {"near the axes",
         [](Args& a, int, double& y, double& x) {
             x = a.LogUniform(-10, 10);
             y = std::ldexp(std::fabs(x), -a.Integer(20, 70));
             y *= a.Uniform(1.0, 2.0);
             y *= a.Sign();
             if (a.Sign() > 0) std::swap(x, y);
         }},
        {"any exponents, subnormals too",
         [](Args& a, int, double& y, double& x) {
             y = a.LogUniform(-1074, 1023);
             x = a.LogUniform(-1074, 1023);
         }},
        {"any finite doubles",
         [](Args& a, int, double& y, double& x) {
             y = a.AnyFinite();
             x = a.AnyFinite();
         }},
    };
    RunBinary(
        "K_Atan2", K_Atan2, [](double y, double x) { return std::atan2(y, x); }, sweeps,
        std::size(sweeps));
}

TEST(KMathFunctions, PowWithinOneUlpOfCLibrary) {
    const BinarySweepCase sweeps[] = {
        {"x in (0, 10], |y| <= 50",
         [](Args& a, int, double& x, double& y) {
             x = a.Uniform(0x1p-20, 10);
             y = a.Uniform(-50, 50);
         }},
        {"x near 1, large |y|",
         [](Args& a, int, double& x, double& y) {
             double fraction = a.Unit();
             x = std::ldexp(fraction, -a.Integer(10, 53));
             x = 1.0 + a.Sign() * x;
             y = a.LogUniform(0, 60);
         }},
        {"negative x, integer y",
         [](Args& a, int, double& x, double& y) {
             x = -std::fabs(a.LogUniform(-20, 20));
             y = static_cast<double>(a.Integer(-300, 300));
         }},
        {"half-integer y",
         [](Args& a, int, double& x, double& y) {
             x = std::fabs(a.LogUniform(-100, 100));
             y = a.Integer(-40, 40) + 0.5;
         }},
        {"any positive x, |y| <= 4",
         [](Args& a, int, double& x, double& y) {
             x = std::fabs(a.AnyFinite());
             y = a.Uniform(-4, 4);
         }},
        {"results near overflow and in the subnormals",
         [](Args& a, int, double& x, double& y) {
             x = a.Uniform(0.5, 4.0);
             bool high = a.Sign() > 0;
             double target = high ? a.Uniform(1023.0, 1024.0) : a.Uniform(-1075.0, -1000.0);
             y = target / std::log2(x);
         }},
    };
    RunBinary(
        "K_Pow", K_Pow, [](double x, double y) { return std::pow(x, y); }, sweeps,
        std::size(sweeps));
}

enum class Fn { Sin, Cos, Acos, Atan2, Pow, Exp };

struct Case {
    Fn fn;
    double a;
    double b; // second argument of atan2 (x) and pow (y)
    double expected;
};

double Call(const Case& c) {
    switch (c.fn) {
    case Fn::Sin:
        return K_Sin(c.a);
    case Fn::Cos:
        return K_Cos(c.a);
    case Fn::Acos:
        return K_Acos(c.a);
    case Fn::Atan2:
        return K_Atan2(c.a, c.b);
    case Fn::Pow:
        return K_Pow(c.a, c.b);
    case Fn::Exp:
        return K_Exp(c.a);
    }
    return 0.0;
}

const char* Name(Fn fn) {
    const char* names[] = {"K_Sin", "K_Cos", "K_Acos", "K_Atan2", "K_Pow", "K_Exp"};
    return names[static_cast<int>(fn)];
}

void ExpectExactly(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        double got = Call(c);
        EXPECT_TRUE(SameBits(got, c.expected))
            << Name(c.fn) << "(" << Hex(c.a) << ", " << Hex(c.b) << ") = " << Hex(got)
            << ", expected " << Hex(c.expected);
    }
}

// C99 Annex F (F.9.1.1, F.9.1.4, F.9.1.6, F.9.1.7, F.9.3.1, F.9.4.4): signed zeros must match too.
const Case kSpecialCases[] = {
    {Fn::Sin, 0.0, 0, 0.0},
    {Fn::Sin, -0.0, 0, -0.0},
    {Fn::Sin, kInf, 0, kNaN},
    {Fn::Sin, -kInf, 0, kNaN},
    {Fn::Sin, kNaN, 0, kNaN},
    {Fn::Sin, 0x1p-1074, 0, 0x1p-1074},
    {Fn::Sin, -0x1p-30, 0, -0x1p-30},
    {Fn::Cos, 0.0, 0, 1.0},
    {Fn::Cos, -0.0, 0, 1.0},
    {Fn::Cos, kInf, 0, kNaN},
    {Fn::Cos, -kInf, 0, kNaN},
    {Fn::Cos, kNaN, 0, kNaN},
    {Fn::Cos, -0x1p-1074, 0, 1.0},

    {Fn::Acos, 1.0, 0, 0.0},
    {Fn::Acos, -1.0, 0, kPi},
    {Fn::Acos, 0.0, 0, kPiOver2},
    {Fn::Acos, -0.0, 0, kPiOver2},
    {Fn::Acos, 0x1.0000000000001p+0, 0, kNaN},
    {Fn::Acos, -0x1.0000000000001p+0, 0, kNaN},
    {Fn::Acos, kInf, 0, kNaN},
    {Fn::Acos, -kInf, 0, kNaN},
    {Fn::Acos, kNaN, 0, kNaN},

    // atan2(y, x)
    {Fn::Atan2, 0.0, 0.0, 0.0},
    {Fn::Atan2, -0.0, 0.0, -0.0},
    {Fn::Atan2, 0.0, -0.0, kPi},
    {Fn::Atan2, -0.0, -0.0, -kPi},
    {Fn::Atan2, 0.0, -3.0, kPi},
    {Fn::Atan2, -0.0, -3.0, -kPi},
    {Fn::Atan2, 0.0, 3.0, 0.0},
    {Fn::Atan2, -0.0, 3.0, -0.0},
    {Fn::Atan2, 2.0, 0.0, kPiOver2},
    {Fn::Atan2, 2.0, -0.0, kPiOver2},
    {Fn::Atan2, -2.0, 0.0, -kPiOver2},
    {Fn::Atan2, -2.0, -0.0, -kPiOver2},
    {Fn::Atan2, 5.0, -kInf, kPi},
    {Fn::Atan2, -5.0, -kInf, -kPi},
    {Fn::Atan2, 5.0, kInf, 0.0},
    {Fn::Atan2, -5.0, kInf, -0.0},
    {Fn::Atan2, kInf, 5.0, kPiOver2},
    {Fn::Atan2, -kInf, -5.0, -kPiOver2},
    {Fn::Atan2, kInf, -kInf, kThreePiOver4},
    {Fn::Atan2, -kInf, -kInf, -kThreePiOver4},
    {Fn::Atan2, kInf, kInf, kPiOver4},
    {Fn::Atan2, -kInf, kInf, -kPiOver4},
    {Fn::Atan2, kNaN, 1.0, kNaN},
    {Fn::Atan2, 1.0, kNaN, kNaN},
    {Fn::Atan2, 1.0, 1.0, kPiOver4},
    {Fn::Atan2, -7.0, -7.0, -kThreePiOver4},
    {Fn::Atan2, 0x1p-1074, 0x1p+1023, 0.0},
    {Fn::Atan2, -0x1p+1023, -0x1p-1074, -kPiOver2},

    // pow(x, y)
    {Fn::Pow, kNaN, 0.0, 1.0},
    {Fn::Pow, kNaN, -0.0, 1.0},
    {Fn::Pow, -kInf, 0.0, 1.0},
    {Fn::Pow, 1.0, kNaN, 1.0},
    {Fn::Pow, 1.0, -kInf, 1.0},
    {Fn::Pow, -1.0, kInf, 1.0},
    {Fn::Pow, -1.0, -kInf, 1.0},
    {Fn::Pow, kNaN, 1.0, kNaN},
    {Fn::Pow, 2.0, kNaN, kNaN},
    {Fn::Pow, -1.0, kNaN, kNaN},
    {Fn::Pow, 0.0, -3.0, kInf},
    {Fn::Pow, -0.0, -3.0, -kInf},
    {Fn::Pow, -0.0, -kInf, kInf},
    {Fn::Pow, -0.0, -2.0, kInf},
    {Fn::Pow, -0.0, -0.5, kInf},
    {Fn::Pow, 0.0, 3.0, 0.0},
    {Fn::Pow, -0.0, 3.0, -0.0},
    {Fn::Pow, -0.0, 2.0, 0.0},
    {Fn::Pow, -0.0, 0.5, 0.0},
    {Fn::Pow, -0.0, kInf, 0.0},
    {Fn::Pow, 0.5, -kInf, kInf},
    {Fn::Pow, -0.5, -kInf, kInf},
    {Fn::Pow, 2.0, -kInf, 0.0},
    {Fn::Pow, -2.0, -kInf, 0.0},
    {Fn::Pow, 0.5, kInf, 0.0},
    {Fn::Pow, -0.5, kInf, 0.0},
    {Fn::Pow, 2.0, kInf, kInf},
    {Fn::Pow, -2.0, kInf, kInf},
    {Fn::Pow, -kInf, -3.0, -0.0},
    {Fn::Pow, -kInf, -2.0, 0.0},
    {Fn::Pow, -kInf, -0.5, 0.0},
    {Fn::Pow, -kInf, 3.0, -kInf},
    {Fn::Pow, -kInf, 2.0, kInf},
    {Fn::Pow, -kInf, 0.5, kInf},
    {Fn::Pow, kInf, -0.5, 0.0},
    {Fn::Pow, kInf, 0.5, kInf},
    {Fn::Pow, -8.0, 1.0 / 3.0, kNaN},
    {Fn::Pow, -2.0, 0.5, kNaN},
    {Fn::Pow, -0x1p-1074, 1.5, kNaN},
    // Exact results, large odd and even exponents, overflow and underflow keeping the sign.
    {Fn::Pow, 2.0, 10.0, 1024.0},
    {Fn::Pow, -2.0, 3.0, -8.0},
    {Fn::Pow, 4.0, 0.5, 2.0},
    {Fn::Pow, 9.0, -0.5, 1.0 / 3.0},
    {Fn::Pow, 2.0, -1074.0, 0x1p-1074},
    {Fn::Pow, 2.0, -1075.0, 0.0},
    {Fn::Pow, 0x1p-1074, 1.0, 0x1p-1074},
    {Fn::Pow, 2.0, 1023.0, 0x1p+1023},
    {Fn::Pow, 2.0, 1024.0, kInf},
    {Fn::Pow, -1.0, 0x1.fffffffffffffp+52, -1.0},
    {Fn::Pow, -1.0, 0x1p+53, 1.0},
    {Fn::Pow, -1.0, 0x1p+100, 1.0},
    {Fn::Pow, -3.0, 0x1p+70, kInf},
    {Fn::Pow, 10.0, 400.0, kInf},
    {Fn::Pow, -10.0, 309.0, -kInf},
    {Fn::Pow, 10.0, -400.0, 0.0},
    {Fn::Pow, -10.0, -401.0, -0.0},
    {Fn::Pow, -0.5, 0x1.fffffffffffffp+52, -0.0},
    {Fn::Pow, 0x1.0000000000001p+0, 1e300, kInf},
    {Fn::Pow, 0x1.fffffffffffffp-1, 1e300, 0.0},

    {Fn::Exp, 0.0, 0, 1.0},
    {Fn::Exp, -0.0, 0, 1.0},
    {Fn::Exp, kInf, 0, kInf},
    {Fn::Exp, -kInf, 0, 0.0},
    {Fn::Exp, kNaN, 0, kNaN},
    {Fn::Exp, 710.0, 0, kInf},
    {Fn::Exp, -746.0, 0, 0.0},
    {Fn::Exp, 0x1p-1074, 0, 1.0},
    // The last finite result and the first overflow; the last result that rounds up to the
    // least subnormal and the first that rounds to zero (from mpmath, as below).
    {Fn::Exp, 0x1.62e42fefa39efp+9, 0, 0x1.fffffffffff2ap+1023},
    {Fn::Exp, 0x1.62e42fefa39f0p+9, 0, kInf},
    {Fn::Exp, -0x1.74910d52d3051p+9, 0, 0x1p-1074},
    {Fn::Exp, -0x1.74910d52d3052p+9, 0, 0.0},
};

TEST(KMathFunctions, SpecialCasesFollowAnnexF) {
    ExpectExactly(kSpecialCases, std::size(kSpecialCases));
}

// Bits every peer must produce. The expected values are the true results rounded to nearest,
// computed with Python's mpmath at 1500 bits (not with this code); the true values lie at least
// 0.017 ulp from a rounding midpoint, so an implementation accurate to about half an ulp must
// give exactly these.
const Case kGoldenCases[] = {
    {Fn::Sin, 1.0, 0, 0x1.aed548f090ceep-1},
    {Fn::Sin, 1e22, 0, -0x1.b453ab76bf397p-1},
    {Fn::Cos, 1e22, 0, 0x1.0be2cef01c8f4p-1},
    {Fn::Sin, 0x1p+1023, 0, 0x1.205248cbdb760p-1},
    {Fn::Cos, 0x1.fffffffffffffp+1023, 0, -0x1.fffe62ecfab75p-1},
    // 6381956970095103 * 2^797, the double nearest to a multiple of pi/2.
    {Fn::Cos, 0x1.6ac5b262ca1ffp+849, 0, -0x1.14ae72e6ba22fp-61},
    {Fn::Sin, 0x1.6ac5b262ca1ffp+849, 0, 1.0},
    {Fn::Sin, 0x1.921fb54442d18p+1, 0, 0x1.1a62633145c07p-53},
    {Fn::Cos, 0x1.921fb54442d18p+0, 0, 0x1.1a62633145c07p-54},
    {Fn::Sin, 21053343141.0, 0, 0x1.ed88617fd708bp-40},
    {Fn::Cos, 0x1p+20, 0, 0x1.e33ada92fe2aep-1},
    {Fn::Acos, 0.5, 0, 0x1.0c152382d7366p+0},
    {Fn::Acos, -0x1.fffffffffffffp-1, 0, 0x1.921fb52442d18p+1},
    {Fn::Acos, 0x1.fffffffffffffp-1, 0, 0x1p-26},
    {Fn::Acos, 0x1p-30, 0, 0x1.921fb54042d18p+0},
    {Fn::Atan2, 1.0, -2.0, 0x1.56c6e7397f5aep+1},
    {Fn::Atan2, -3.0, -0x1p-40, -0x1.921fb5444326ep+0},
    {Fn::Atan2, 0x1p-1074, 0x1.8p-1060, 0x1.555555522c3f3p-15},
    {Fn::Atan2, 0x1.fffffffffffffp+1023, 0x1.fffffffffffffp+1023, 0x1.921fb54442d18p-1},
    {Fn::Exp, 1.0, 0, 0x1.5bf0a8b145769p+1},
    {Fn::Exp, -0x1p-30, 0, 0x1.fffffff800000p-1},
    {Fn::Exp, -740.0, 0, 0x0.0000000000055p-1022},
    {Fn::Exp, -0x1.6232bdd7abcd2p+9, 0, 0x1.000000000007cp-1022},
    {Fn::Pow, 2.0, 0.5, 0x1.6a09e667f3bcdp+0},
    {Fn::Pow, 10.0, -2.0, 0x1.47ae147ae147bp-7},
    {Fn::Pow, 0x1.000002p+0, 0x1p+30, 0x1.95e4816b61bdcp+184},
    {Fn::Pow, -3.0, 41.0, -0x1.fa2a1cf67b5fcp+64},
    {Fn::Pow, 0x1.fffffffffffffp-1, -0x1p+62, 0x1.9476504ba85f9p+738},
    {Fn::Pow, 1.5, -1800.5, 0x0.00000001b611fp-1022},
    {Fn::Pow, 0x1p-1074, 0.5, 0x1p-537},
    {Fn::Pow, 7.0, 364.0, 0x1.d638480421ec9p+1021},
};

TEST(KMathFunctions, GoldenValuesArePinned) {
    ExpectExactly(kGoldenCases, std::size(kGoldenCases));
}

// The integers nearest to multiples of pi/2 below 2^53 (numerators of the continued-fraction
// convergents of pi/2): the reduced argument keeps only the last few bits of x, so any loss in
// the reduction shows. Expected values from mpmath as above (entries whose true value lies
// within 0.017 ulp of a midpoint left out). They are not compared with the C library: glibc 2.36
// is off by up to 179 ulp on some of them (cos 214112296674652: 0x1.2b04a1af8c415p-52).
const Case kNearMultiplesOfHalfPi[] = {
    {Fn::Sin, 3.0, 0, 0x1.210386db6d55bp-3},
    {Fn::Cos, 3.0, 0, -0x1.fae04be85e5d2p-1},
    {Fn::Sin, 11.0, 0, -0x1.fffeb762e93ebp-1},
    {Fn::Cos, 11.0, 0, 0x1.220ae41ee2fdfp-8},
    {Fn::Sin, 344.0, 0, -0x1.fffebbd8fd68ep-1},
    {Fn::Cos, 344.0, 0, -0x1.2011285e3d714p-8},
    {Fn::Sin, 355.0, 0, -0x1.f9bd0307d1de3p-16},
    {Fn::Cos, 355.0, 0, -0x1.fffffffc18e4cp-1},
    {Fn::Sin, 51819.0, 0, 0x1.fffffffd64a00p-1},
    {Fn::Cos, 51819.0, 0, 0x1.9d567113604afp-16},
    {Fn::Sin, 52174.0, 0, -0x1.ffffffffdea62p-1},
    {Fn::Cos, 52174.0, 0, 0x1.719a47d413c35p-18},
    {Fn::Sin, 260515.0, 0, 0x1.fffffffff8874p-1},
    {Fn::Cos, 260515.0, 0, 0x1.5de149ffbf0f4p-19},
    {Fn::Sin, 573204.0, 0, 0x1.ffffffffffe7bp-1},
    {Fn::Cos, 573204.0, 0, -0x1.3b8fdd45b067fp-22},
    {Fn::Sin, 4846147.0, 0, 0x1.ffffffffffedap-1},
    {Fn::Cos, 4846147.0, 0, 0x1.128b65d082accp-22},
    {Fn::Cos, 5419351.0, 0, -0x1.ffffffffffff9p-1},
    {Fn::Sin, 37362253.0, 0, 0x1.ffffffffffffdp-1},
    {Fn::Cos, 37362253.0, 0, 0x1.c7099117042a8p-26},
    {Fn::Sin, 42781604.0, 0, -0x1.fffffffffffffp-1},
    {Fn::Cos, 42781604.0, 0, 0x1.927bcc77af479p-27},
    {Fn::Sin, 122925461.0, 0, -1.0},
    {Fn::Cos, 122925461.0, 0, -0x1.a46e24faa7183p-29},
    {Fn::Sin, 411557987.0, 0, 0x1.5ca4c2eec7d5cp-29},
    {Fn::Cos, 411557987.0, 0, 1.0},
    {Fn::Sin, 534483448.0, 0, -1.0},
    {Fn::Cos, 534483448.0, 0, -0x1.1f25882f7d09cp-31},
    {Fn::Sin, 2549491779.0, 0, 0x1.ebf9d5fa565fcp-32},
    {Fn::Cos, 2549491779.0, 0, 1.0},
    {Fn::Sin, 3083975227.0, 0, -1.0},
    {Fn::Cos, 3083975227.0, 0, -0x1.4944e9928ecf3p-34},
    {Fn::Sin, 17969367914.0, 0, -1.0},
    {Fn::Cos, 17969367914.0, 0, 0x1.418ec80c8f731p-34},
    {Fn::Sin, 21053343141.0, 0, 0x1.ed88617fd708bp-40},
    {Fn::Cos, 21053343141.0, 0, -1.0},
    {Fn::Sin, 881156436695.0, 0, 1.0},
    {Fn::Cos, 881156436695.0, 0, -0x1.58da65aa6c5dfp-40},
    {Fn::Sin, 902209779836.0, 0, -1.0},
    {Fn::Cos, 902209779836.0, 0, -0x1.295bf7aad5558p-41},
    {Fn::Sin, 2685575996367.0, 0, -1.0},
    {Fn::Cos, 2685575996367.0, 0, 0x1.7bf36ffcb8437p-43},
    {Fn::Sin, 8958937768937.0, 0, -0x1.8cac75a9645ecp-46},
    {Fn::Cos, 8958937768937.0, 0, 1.0},
    {Fn::Sin, 65398140378926.0, 0, -1.0},
    {Fn::Cos, 65398140378926.0, 0, 0x1.06e4484403843p-46},
    {Fn::Sin, 74357078147863.0, 0, -1.0},
    {Fn::Cos, 74357078147863.0, 0, -0x1.0b905acac1b51p-47},
    {Fn::Sin, 139755218526789.0, 0, -0x1.023835bd45536p-47},
    {Fn::Cos, 139755218526789.0, 0, -1.0},
    {Fn::Sin, 214112296674652.0, 0, 1.0},
    {Fn::Cos, 214112296674652.0, 0, 0x1.2b04a1af8c362p-52},
    {Fn::Sin, 5920787228742393.0, 0, 1.0},
    {Fn::Cos, 5920787228742393.0, 0, -0x1.7b135449c16bfp-53},
    {Fn::Sin, 6134899525417045.0, 0, 0x1.b5ebde2aae00bp-54},
    {Fn::Cos, 6134899525417045.0, 0, -1.0},
};

TEST(KMathFunctions, ReductionNearMultiplesOfHalfPi) {
    ExpectExactly(kNearMultiplesOfHalfPi, std::size(kNearMultiplesOfHalfPi));
}

} // namespace math_functions_test
} // namespace
