// The numbers a drive answers to on the bus. A 1541 is set to 8 to 11 by its switches and to
// at most 30 by software; the board serves the same range.
#pragma once

namespace DeviceNumber {

constexpr int standard = 8; // a drive as it comes, and what the engine uses without a session
constexpr int lowest = 8;
constexpr int highest = 30;

constexpr bool isValid(int number)
{
    return number >= lowest && number <= highest;
}

} // namespace DeviceNumber
