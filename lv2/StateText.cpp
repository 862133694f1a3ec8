#include "StateText.h"

#include <algorithm>
#include <cstring>

namespace StateText
{
namespace
{
constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// JUCE's reader maps every character from '+' (43) up to 'z' (122) through this
// table, unknown ones included (as 0), and skips all others.
constexpr int firstInRange = 43, inRange = 80;

int valueOf (char c)
{
    const int index = (unsigned char) c - firstInRange;
    if (index < 0 || index >= inRange)
        return -1;
    const char* found = std::strchr (alphabet, c);
    return found != nullptr ? (int) (found - alphabet) : 0;
}

// The longest count written in decimal that a text may claim: more than any size_t
// holds is never a size.
constexpr std::size_t longestCount = 19;
} // namespace

std::string encode (const void* data, std::size_t numBytes)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    std::string text = std::to_string (numBytes) + ".";
    const std::size_t numChars = (numBytes * 8 + 5) / 6;
    for (std::size_t i = 0; i < numChars; ++i)
    {
        // Six bits from bit 6i on, the lowest first; past the last byte they are 0.
        int bits = 0;
        for (int b = 0; b < 6; ++b)
        {
            const std::size_t bit = i * 6 + (std::size_t) b;
            if (bit / 8 < numBytes && ((bytes[bit / 8] >> (bit % 8)) & 1) != 0)
                bits |= 1 << b;
        }
        text += alphabet[bits];
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> decode (const char* text, std::size_t length)
{
    if (text == nullptr)
        return std::nullopt;
    // A text ends at its first zero byte, as a C string does.
    length = (std::size_t) (std::find (text, text + length, '\0') - text);

    std::size_t dot = 0;
    while (dot < length && text[dot] != '.')
        ++dot;
    if (dot == 0 || dot == length || dot > longestCount)
        return std::nullopt;

    std::size_t count = 0;
    for (std::size_t i = 0; i < dot; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        count = count * 10 + (std::size_t) (text[i] - '0');
    }

    std::size_t characters = 0;
    for (std::size_t i = dot + 1; i < length; ++i)
        characters += valueOf (text[i]) >= 0 ? 1 : 0;
    if (count > characters / 8 * 6 + (characters % 8) * 6 / 8)
        return std::nullopt;

    std::vector<std::uint8_t> bytes (count, 0);
    std::size_t bit = 0;
    for (std::size_t i = dot + 1; i < length && bit < count * 8; ++i)
    {
        const int value = valueOf (text[i]);
        if (value < 0)
            continue;
        for (int b = 0; b < 6 && bit < count * 8; ++b, ++bit)
            if (((value >> b) & 1) != 0)
                bytes[bit / 8] = (std::uint8_t) (bytes[bit / 8] | (1u << (bit % 8)));
    }
    return bytes;
}
} // namespace StateText
