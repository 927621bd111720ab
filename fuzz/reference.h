// Plain second readings of the rules the fuzzers check the real code
// against: the integer text grammar and text-mode reading, implemented a
// second time on purpose.  A differential fuzzer compares two independent
// implementations, so these must stay independent: written for clarity,
// not speed, sharing no code with the code under test and never calling
// it, or a fault in one would be copied into the other and go unnoticed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Stops the fuzzer with a finding: abort() is a crash to libFuzzer, and the
// line says which rule broke.
inline void Require(bool condition, const char *rule)
{
    if (!condition) {
        std::fprintf(stderr, "broken rule: %s\n", rule);
        std::abort();
    }
}

// Bytes read in text mode: the first Ctrl-Z ends them and every CR is
// dropped.
inline std::string ReadAsText(const std::string &bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        if (c == '\x1a')
            break;
        if (c != '\r')
            text += c;
    }
    return text;
}

// An argument text read by the integer grammar: true and the value when the
// whole text is one integer, false otherwise.
inline bool ParsePlainly(const std::string &text, std::int32_t &value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        i++;

    if (i < text.size() && text[i] == '$') {
        i++;
        if (i == text.size())
            return false;
        std::uint64_t number = 0;
        for (; i < text.size(); i++) {
            char c = text[i];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            number = number * 16 + static_cast<std::uint64_t>(digit);
            if (number > 0xFFFFFFFFu)
                return false;
        }
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
        return true;
    }

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        i++;
    }
    if (i == text.size())
        return false;
    std::int64_t magnitude = 0;
    for (; i < text.size(); i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > 2147483647)
            return false;
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}
