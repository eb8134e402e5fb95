#include "core/Rounding.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The 96-bit mantissa and its products need more than 64 bits.
__extension__ typedef __int128 Int128;

// A decimal number as mantissa * 10^-scale with a 96-bit mantissa and a scale of 0..28: the
// range of the 28-digit decimal type the rounding is defined on.
struct Decimal {
    Int128 mantissa = 0; // never negative here; signs are handled by the caller
    int scale = 0;
};

constexpr int MaxScale = 28;
constexpr Int128 MaxMantissa = (Int128(1) << 96) - 1;

Int128 pow10i(int n) {
    Int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Multiplies by 10^n (n >= 0) unless the result leaves the decimal range.
std::optional<Int128> scaleUp(Int128 m, int n) {
    for (int i = 0; i < n; ++i) {
        if (m > MaxMantissa / 10)
            return std::nullopt;
        m *= 10;
    }
    if (m > MaxMantissa)
        return std::nullopt;
    return m;
}

// Drops the last n digits, the half to the even neighbour, as the decimal type does when a
// value has more places than it can hold.
Int128 roundOffDigits(Int128 m, int n) {
    if (n > 38)
        return 0;
    const Int128 p = pow10i(n);
    Int128 q = m / p;
    const Int128 r = m % p;
    if (r * 2 > p || (r * 2 == p && q % 2 != 0))
        ++q;
    return q;
}

// The double taken to 15 significant digits as a decimal; nothing for NaN, infinities and
// magnitudes beyond the decimal range. Values too small for 28 places become 0.
std::optional<Decimal> decimalFromDouble(double v) {
    if (!std::isfinite(v))
        return std::nullopt;
    v = std::fabs(v);
    if (v == 0.0)
        return Decimal{};
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", v); // d.dddddddddddddde[+-]x
    Int128 m = 0;
    const char* p = text;
    for (; *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            m = m * 10 + (*p - '0');
    int e = std::atoi(p + 1) - 14;
    while (m % 10 == 0) {
        m /= 10;
        ++e;
    }
    if (e >= 0) {
        const auto up = scaleUp(m, e);
        if (!up)
            return std::nullopt;
        return Decimal{*up, 0};
    }
    if (-e > MaxScale)
        return Decimal{roundOffDigits(m, -e - MaxScale), MaxScale};
    return Decimal{m, -e};
}

// a * 10^k for the exact decimal power 10^k (|k| <= 28): the power only moves the scale.
std::optional<Decimal> multiplyByPowerOfTen(Decimal a, int k) {
    if (k >= 0) {
        if (a.scale >= k)
            return Decimal{a.mantissa, a.scale - k};
        const auto up = scaleUp(a.mantissa, k - a.scale);
        if (!up)
            return std::nullopt;
        return Decimal{*up, 0};
    }
    const int scale = a.scale - k;
    if (scale > MaxScale)
        return Decimal{roundOffDigits(a.mantissa, scale - MaxScale), MaxScale};
    return Decimal{a.mantissa, scale};
}

// floor(a + 0.5) for a non-negative decimal.
Int128 floorOfHalfAdded(Decimal a) {
    if (a.scale == 0)
        return a.mantissa;
    const Int128 p = pow10i(a.scale);
    const Int128 whole = a.mantissa / p;
    return (a.mantissa % p) * 2 >= p ? whole + 1 : whole;
}

// The one-entry cache of the powers for the last decimal places asked for.
struct PowerCache {
    bool valid = false;
    qint16 places = 0;
    std::optional<Decimal> power; // 10^d as a decimal; nothing when out of range
    int powerExponent = 0;        // the exponent the decimal power stands for
    bool powerIsZero = false;     // 10^d too small for the decimal type
};

PowerCache& cache() {
    static PowerCache c;
    return c;
}

void refreshCache(qint16 d) {
    PowerCache& c = cache();
    if (c.valid && c.places == d)
        return;
    c.places = d;
    c.power = decimalFromDouble(std::pow(10.0, d));
    c.powerExponent = d;
    c.powerIsZero = c.power && c.power->mantissa == 0;
    c.valid = true;
}

// The decimal digits of a non-negative whole number.
std::string digitsOf(Int128 m) {
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    return text;
}

// The double nearest to whole * 10^-d. Multiplying by a rounded 10^-d would add a second
// rounding (0.25 to 1 place gave 0.30000000000000004); one division or product of two exact
// doubles is rounded once, and anything else is read back from its decimal text.
double nearestDouble(Int128 whole, int d) {
    static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int kLastExactPower = 22;
    constexpr Int128 kLastExactWhole = Int128(1) << 53;
    if (whole <= kLastExactWhole && std::abs(d) <= kLastExactPower) {
        const double w = static_cast<double>(whole);
        const double p = kExactPowers[std::abs(d)];
        return d >= 0 ? w / p : w * p;
    }
    const std::string text = digitsOf(whole) + "e" + std::to_string(-d);
    return std::strtod(text.c_str(), nullptr);
}

} // namespace

double CommonGlobals::RoundAwayFromZero(double x, qint16 d) {
    refreshCache(d);
    const PowerCache& c = cache();
    if (!c.power)
        return x;
    const auto value = decimalFromDouble(x);
    if (!value)
        return x;
    Int128 whole = 0;
    if (!c.powerIsZero) {
        const auto scaled = multiplyByPowerOfTen(*value, c.powerExponent);
        if (!scaled)
            return x;
        whole = floorOfHalfAdded(*scaled);
    }
    const double magnitude = nearestDouble(whole, c.powerExponent);
    if (!std::isfinite(magnitude))
        return x;
    if (magnitude == 0.0)
        return 0.0;
    return x > 0 ? magnitude : -magnitude;
}
