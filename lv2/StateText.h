#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The text form the LV2 state has held Pivor's state bytes in since its first build
// (JUCE's MemoryBlock::toBase64Encoding): the number of bytes in decimal, a dot, then
// six bits a character, lowest first, in JUCE's own alphabet. Free of JUCE, and
// careful where JUCE's reader is not: JUCE reserves whatever count the text claims
// (a negative one wraps to 16 exabytes) before looking at the characters.
namespace StateText
{
std::string encode (const void* data, std::size_t numBytes);

// The bytes of a text of that form, or nothing for any other text: the count must be
// plain decimal digits, and no more bytes than the characters after the dot hold. As
// in JUCE's reader, characters outside the alphabet's range (line breaks, spaces) are
// skipped.
std::optional<std::vector<std::uint8_t>> decode (const char* text, std::size_t length);
} // namespace StateText
