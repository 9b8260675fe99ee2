#include "frontend/numbers.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

long long read_decimal(const char* text, bool* whole, const char** end)
{
    if (text == nullptr) {
        if (whole != nullptr)
            *whole = false;
        if (end != nullptr)
            *end = nullptr;
        return 0;
    }
    char* stop = nullptr;
    long long value = std::strtoll(text, &stop, 10);
    if (whole != nullptr)
        *whole = stop != text && *stop == '\0';
    if (end != nullptr)
        *end = stop;
    return value;
}

int read_int(const char* text)
{
    return int(clamp_value(read_decimal(text), INT_MIN, INT_MAX));
}

// The decimal value of a token within [low, high]: false (the command then
// treats it as missing) when it lies below, cut to `high` above. Text that
// is not a number reads as 0.
bool token_in_range(const char* text, long low, long high, int* value)
{
    long long parsed = read_decimal(text);
    if (parsed < low)
        return false;
    *value = static_cast<int>(parsed > high ? high : parsed);
    return true;
}

// Seconds with decimals ("12", "0.5", "0.05") in centiseconds, cut to
// `high`; decimals beyond the second are dropped. False (the command then
// treats it as missing) for a value below zero; text that is not a number
// reads as 0.
bool token_centiseconds(const char* text, int high, int* value)
{
    const char* end = nullptr;
    const long long whole = read_decimal(text, nullptr, &end);
    if (whole < 0 || strchr(text, '-') != nullptr)
        return false;
    long long cs = static_cast<long long>(whole < high / 100 + 1 ? whole : high / 100 + 1) * 100;
    if (*end == '.' && isdigit(static_cast<unsigned char>(end[1]))) {
        cs += 10 * (end[1] - '0');
        if (isdigit(static_cast<unsigned char>(end[2])))
            cs += end[2] - '0';
    }
    *value = static_cast<int>(cs < high ? cs : high);
    return true;
}

// Seconds with decimals, digits and at most one point only ("2", "0.5",
// "0.009"), in centiseconds cut to INT_MAX / 10 (the fixed time is kept in
// ms); a positive time below a centisecond counts as one. False for any
// other text.
bool token_strict_centiseconds(const char* text, int* value)
{
    constexpr long long MOST = INT_MAX / 10;
    const char* p = text;
    long long cs = 0;
    bool digits = false, positive = false;
    if (isdigit(static_cast<unsigned char>(*p))) {
        // Digits first: no blank or sign reaches the reader.
        const long long whole = read_decimal(p, nullptr, &p);
        digits = true;
        positive = whole > 0;
        cs = std::min(std::min(whole, MOST) * 100, MOST);
    }
    if (*p == '.') {
        p++;
        for (int place = 0; isdigit(static_cast<unsigned char>(*p)); p++, place++) {
            digits = true;
            positive = positive || *p != '0';
            if (place < 2)
                cs += (*p - '0') * (place == 0 ? 10 : 1);
        }
    }
    if (!digits || *p != '\0')
        return false;
    *value = static_cast<int>(std::min(std::max(cs, positive ? 1LL : 0LL), MOST));
    return true;
}

// The BASE of "level": minutes, minutes:seconds or hours:minutes:seconds
// ("5", "1:20", "0:01:20"), in centiseconds. False for other text.
bool token_clock_base(const char* text, int* value)
{
    long long fields[3] = {0, 0, 0};
    int count = 0;
    const char* p = text;
    for (;;) {
        if (!isdigit(static_cast<unsigned char>(*p)) || count == 3)
            return false;
        fields[count++] = std::min(read_decimal(p, nullptr, &p), 1000000000LL);
        if (*p == '\0')
            break;
        if (*p++ != ':')
            return false;
    }
    // Minutes alone, or the last field seconds and the ones before it
    // minutes and hours.
    const long long seconds = count == 1   ? 60 * fields[0]
                              : count == 2 ? 60 * fields[0] + fields[1]
                                           : 3600 * fields[0] + 60 * fields[1] + fields[2];
    *value = static_cast<int>(std::min(100 * seconds, static_cast<long long>(INT_MAX)));
    return true;
}
