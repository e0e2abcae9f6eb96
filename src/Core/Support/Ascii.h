#pragma once

// Byte tests that ignore the locale: the texts they read (JSON, eslogger's
// fields, command lines) are bytes whose meaning does not change with it.
constexpr bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
