// The one reader of the decimal numbers the front end is given: command
// words, UCI values, command-line options and configuration keys.
#pragma once

// The number `text` begins with: leading blanks and a sign allowed, digits up
// to the first other character. Text without digits (or nullptr) reads as 0;
// a number beyond the range of long long is saturated to it. When `whole` is
// given it tells whether the number was all of the text; when `end` is given
// it points behind the number (at `text` when there was none).
long long read_decimal(const char* text, bool* whole = nullptr, const char** end = nullptr);

// A value brought into [low, high].
constexpr long long clamp_value(long long value, long long low, long long high)
{
    return value < low ? low : (value > high ? high : value);
}

// read_decimal saturated to the range of int.
int read_int(const char* text);

// The decimal value of a token within [low, high]: false (the command then
// treats it as missing) when it lies below, cut to `high` above. Text that
// is not a number reads as 0.
bool token_in_range(const char* text, long low, long high, int* value);

// Seconds with decimals ("12", "0.5", "0.05") in centiseconds, cut to
// `high`; decimals beyond the second are dropped. False for a value below
// zero; text that is not a number reads as 0.
bool token_centiseconds(const char* text, int high, int* value);

// Seconds with decimals, digits and at most one point only ("2", "0.5",
// "0.009"), in centiseconds cut to INT_MAX / 10; a positive time below a
// centisecond counts as one. False for any other text.
bool token_strict_centiseconds(const char* text, int* value);

// The BASE of "level": minutes, minutes:seconds or hours:minutes:seconds
// ("5", "1:20", "0:01:20"), in centiseconds. False for other text.
bool token_clock_base(const char* text, int* value);
