// The numbers a drive answers to on the bus. A 1541 is set to 8 to 11 by its switches; by
// software it takes any number from 4 (below are the keyboard, tape, screen and RS-232) to 30
// (31 is the bus's "no secondary address"); the board serves the same range.
#pragma once

namespace DeviceNumber {

constexpr int standard = 8; // a drive as it comes, and what the engine uses without a session
constexpr int lowest = 4;
constexpr int highest = 30;

constexpr bool isValid(int number)
{
    return number >= lowest && number <= highest;
}

} // namespace DeviceNumber
