#include "StateFormat.h"

#include "ParameterIds.h"
#include "dsp/Oversampling.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace StateFormat
{
namespace
{
// Trees and arrays nest; a saved state is two levels deep, so this is generous.
constexpr int maxDepth = 32;

// Type markers of JUCE's var stream format.
enum : uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8
};

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF). JUCE keeps
// strings as the bytes it was given but measures them by decoding, so a name or text
// that is not valid UTF-8 would be written back cut short, without its terminator,
// and the saved state could not be read again.
bool isValidUtf8 (const uint8_t* text, size_t numBytes)
{
    for (size_t i = 0; i < numBytes;)
    {
        const uint8_t lead = text[i];
        size_t length = 0;
        uint32_t codePoint = 0, smallest = 0;
        if (lead < 0x80)
            length = 1, codePoint = lead;
        else if ((lead & 0xe0) == 0xc0)
            length = 2, codePoint = lead & 0x1fu, smallest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            length = 3, codePoint = lead & 0x0fu, smallest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            length = 4, codePoint = lead & 0x07u, smallest = 0x10000;
        else
            return false;

        if (length > numBytes - i)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            if ((text[i + k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (text[i + k] & 0x3fu);
        }
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

class Walker
{
public:
    Walker (const uint8_t* d, size_t n)
        : data (d),
          left (n)
    {
    }

    bool tree (int depth)
    {
        if (depth > maxDepth || !nonEmptyString())
            return false;

        int numProperties = 0;
        if (!count (numProperties))
            return false;

        for (int i = 0; i < numProperties; ++i)
            if (!nonEmptyString() || !value (depth + 1))
                return false;

        int numChildren = 0;
        if (!count (numChildren))
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (!tree (depth + 1))
                return false;

        return true;
    }

private:
    bool value (int depth)
    {
        if (depth > maxDepth)
            return false;

        int numBytes = 0;
        if (!compressedInt (numBytes))
            return false;

        if (numBytes <= 0)
            return true; // an empty var

        uint8_t marker = 0;
        if (!byte (marker))
            return false;

        const auto payload = (size_t) numBytes - 1;

        switch (marker)
        {
            case markerInt: return skip (4);
            case markerInt64:
            case markerDouble: return skip (8);
            case markerBoolTrue:
            case markerBoolFalse: return true;
            case markerArray:
            {
                int numElements = 0;
                if (!count (numElements))
                    return false;

                for (int i = 0; i < numElements; ++i)
                    if (!value (depth + 1))
                        return false;

                return true;
            }
            case markerString:
                // The text and its terminator.
                return payload > 0 && payload <= left && data[payload - 1] == 0 && isValidUtf8 (data, payload - 1) &&
                       skip (payload);
            case markerBinary:
            default: return skip (payload);
        }
    }

    // A count of items that each take at least one byte cannot exceed the bytes left.
    bool count (int& result) { return compressedInt (result) && result >= 0 && (size_t) result <= left; }

    bool compressedInt (int& result)
    {
        uint8_t sizeByte = 0;
        if (!byte (sizeByte))
            return false;

        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || (size_t) numBytes > left)
            return false;

        uint32_t magnitude = 0;
        for (int i = 0; i < numBytes; ++i)
            magnitude |= (uint32_t) data[i] << (8 * i);

        data += numBytes;
        left -= (size_t) numBytes;

        // The sign bit on the most negative int: JUCE's reader would negate it, which
        // overflows. A writer never produces it.
        const auto value = (int32_t) magnitude;
        const bool negative = (sizeByte & 0x80) != 0;
        if (negative && value == std::numeric_limits<int32_t>::min())
            return false;

        result = negative ? -value : value;
        return true;
    }

    bool nonEmptyString()
    {
        const void* end = std::memchr (data, 0, left);
        if (end == nullptr || end == data)
            return false;

        const auto length = (size_t) (static_cast<const uint8_t*> (end) - data);
        return isValidUtf8 (data, length) && skip (length + 1);
    }

    bool byte (uint8_t& result)
    {
        if (left == 0)
            return false;

        result = *data;
        return skip (1);
    }

    bool skip (size_t numBytes)
    {
        if (numBytes > left)
            return false;

        data += numBytes;
        left -= numBytes;
        return true;
    }

    const uint8_t* data;
    size_t left;
};

bool namesAParameter (const juce::String& id)
{
    for (const auto& row : parameterTable)
        if (id == row.id)
            return true;
    return false;
}
} // namespace

bool isWellFormedTree (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;

    return Walker (static_cast<const uint8_t*> (data), numBytes).tree (0);
}

namespace
{
// A stored number that equals one of `offered`, or 1.
template <typename Factors> int factorIn (const juce::var& stored, const Factors& offered)
{
    if (stored.isInt() || stored.isInt64() || stored.isDouble())
        for (int factor : offered)
            if ((double) stored == (double) factor)
                return factor;
    return 1;
}
} // namespace

int oversamplingIn (const juce::ValueTree& tree)
{
    return factorIn (tree.getProperty (oversamplingProperty), Oversampling::factors);
}

Oversampling::FilterKind filtersIn (const juce::ValueTree& tree)
{
    const auto& stored = tree.getProperty (filtersProperty);
    return stored.isString() && stored.toString() == lowLatencyFilters ? Oversampling::FilterKind::lowLatency
                                                                       : Oversampling::FilterKind::linearPhase;
}

int renderingOversamplingIn (const juce::ValueTree& tree)
{
    return factorIn (tree.getProperty (renderingProperty), Oversampling::renderingFactors);
}

bool holdsParametersOfTheRightKind (const juce::ValueTree& tree)
{
    for (const auto& child : tree)
    {
        const auto& id = child.getProperty (idProperty);
        if (id.isVoid())
            continue;
        if (!id.isString())
            return false;

        const auto& value = child.getProperty (valueProperty);
        if (namesAParameter (id.toString()) && !value.isVoid() &&
            !(value.isInt() || value.isInt64() || value.isDouble()))
            return false;
    }
    return true;
}

juce::ValueTree readTree (const void* data, size_t numBytes)
{
    if (!isWellFormedTree (data, numBytes))
        return {};

    auto tree = juce::ValueTree::readFromData (data, numBytes);
    return holdsParametersOfTheRightKind (tree) ? tree : juce::ValueTree();
}
} // namespace StateFormat
