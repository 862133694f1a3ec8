#include "SavedTree.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace SavedTree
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

// A property's value as far as Pivor reads it: its kind, and a number's or a text's
// value (a text up to its first zero, as JUCE makes a string of it).
struct Value
{
    enum Kind
    {
        absent, // no such property
        empty,  // an empty value, or one of a kind JUCE does not know (read as empty)
        integer,
        integer64,
        real,
        boolean,
        text,
        other // an array or binary data
    } kind = absent;
    double number = 0.0;
    std::string_view string;

    bool isNumber() const { return kind == integer || kind == integer64 || kind == real; }
    // JUCE's conversion of a number (or of an empty value, which is 0) to a float:
    // through a double.
    float asFloat() const { return (float) number; }
};

// A tree's properties that Pivor reads, by name; later ones of the same name replace
// earlier ones, as in JUCE.
struct Properties
{
    std::array<std::string_view, 4> names;
    std::array<Value, 4> values;

    Value* slotFor (std::string_view name)
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return &values[i];
        return nullptr;
    }
    const Value& operator[] (std::size_t i) const { return values[i]; }
};

Properties rootProperties() { return {{oversamplingProperty, filtersProperty, renderingProperty, {}}, {}}; }

Properties childProperties() { return {{idProperty, valueProperty, {}, {}}, {}}; }

// Walks one tree, checking every count against the bytes left; the root's settings
// and its children's ids and values go to the hooks as they are read.
class Walker
{
public:
    Walker (const uint8_t* d, size_t n)
        : data (d),
          left (n)
    {
    }

    // `properties`: where this tree's properties that matter go, or null; `onChild`:
    // called with each child's, or null.
    template <typename OnChild> bool tree (int depth, Properties* properties, OnChild* onChild)
    {
        if (depth > maxDepth || !nonEmptyString())
            return false;

        int numProperties = 0;
        if (!count (numProperties))
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            std::string_view name;
            Value value;
            if (!nonEmptyString (&name) || !this->value (depth + 1, value))
                return false;
            if (properties != nullptr)
                if (auto* slot = properties->slotFor (name))
                    *slot = value;
        }

        int numChildren = 0;
        if (!count (numChildren))
            return false;

        for (int i = 0; i < numChildren; ++i)
        {
            if (onChild == nullptr)
            {
                if (!tree<OnChild> (depth + 1, nullptr, nullptr))
                    return false;
                continue;
            }
            auto own = childProperties();
            if (!tree<OnChild> (depth + 1, &own, nullptr))
                return false;
            (*onChild) (own);
        }

        return true;
    }

private:
    bool value (int depth, Value& result)
    {
        if (depth > maxDepth)
            return false;

        int numBytes = 0;
        if (!compressedInt (numBytes))
            return false;

        result.kind = Value::empty;
        if (numBytes <= 0)
            return true;

        uint8_t marker = 0;
        if (!byte (marker))
            return false;

        const auto payload = (size_t) numBytes - 1;

        switch (marker)
        {
            case markerInt:
            {
                int32_t v = 0;
                if (!number (v))
                    return false;
                result.kind = Value::integer;
                result.number = v;
                return true;
            }
            case markerInt64:
            {
                int64_t v = 0;
                if (!number (v))
                    return false;
                result.kind = Value::integer64;
                result.number = (double) v;
                return true;
            }
            case markerDouble:
            {
                double v = 0;
                if (!number (v))
                    return false;
                result.kind = Value::real;
                result.number = v;
                return true;
            }
            case markerBoolTrue:
            case markerBoolFalse: result.kind = Value::boolean; return true;
            case markerArray:
            {
                result.kind = Value::other;
                int numElements = 0;
                if (!count (numElements))
                    return false;

                for (int i = 0; i < numElements; ++i)
                {
                    Value element;
                    if (!value (depth + 1, element))
                        return false;
                }

                return true;
            }
            case markerString:
            {
                // The text and its terminator.
                if (!(payload > 0 && payload <= left && data[payload - 1] == 0 && isValidUtf8 (data, payload - 1)))
                    return false;
                result.kind = Value::text;
                result.string = std::string_view (reinterpret_cast<const char*> (data));
                return skip (payload);
            }
            case markerBinary: result.kind = Value::other; return skip (payload);
            default: return skip (payload);
        }
    }

    // A number in the stream's byte order, little-endian, as JUCE writes it.
    template <typename Number> bool number (Number& result)
    {
        if (left < sizeof (Number))
            return false;
        uint64_t bits = 0;
        for (size_t i = 0; i < sizeof (Number); ++i)
            bits |= (uint64_t) data[i] << (8 * i);
        if constexpr (sizeof (Number) == 4)
        {
            const auto narrow = (uint32_t) bits;
            std::memcpy (&result, &narrow, sizeof result);
        }
        else
        {
            std::memcpy (&result, &bits, sizeof result);
        }
        return skip (sizeof (Number));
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

    bool nonEmptyString (std::string_view* text = nullptr)
    {
        const void* end = std::memchr (data, 0, left);
        if (end == nullptr || end == data)
            return false;

        const auto length = (size_t) (static_cast<const uint8_t*> (end) - data);
        if (!isValidUtf8 (data, length))
            return false;
        if (text != nullptr)
            *text = std::string_view (reinterpret_cast<const char*> (data), length);
        return skip (length + 1);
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

// A stored number that equals one of `offered`, or 1.
template <typename Factors> int factorIn (const Value& stored, const Factors& offered)
{
    if (stored.isNumber())
        for (int factor : offered)
            if (stored.number == (double) factor)
                return factor;
    return 1;
}

// The index of the parameter with this id, or numParameters.
std::size_t parameterNamed (std::string_view id)
{
    for (std::size_t i = 0; i < numParameters; ++i)
        if (id == parameterTable[i].id)
            return i;
    return numParameters;
}
} // namespace

bool isWellFormed (const void* data, std::size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;

    using NoChildren = void (const Properties&);
    return Walker (static_cast<const uint8_t*> (data), numBytes).tree<NoChildren> (0, nullptr, nullptr);
}

std::optional<Contents> read (const void* data, std::size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return std::nullopt;

    Contents contents;
    auto root = rootProperties();
    bool rightKinds = true;
    // Each child in turn, as JUCE's parameter tree takes them: the last with a
    // parameter's id decides what the parameter takes.
    auto onChild = [&] (const Properties& child)
    {
        const auto& id = child[0];
        if (id.kind == Value::absent || id.kind == Value::empty)
            return;
        if (id.kind != Value::text)
        {
            rightKinds = false;
            return;
        }
        const auto index = parameterNamed (id.string);
        if (index == numParameters)
            return;

        const auto& value = child[1];
        auto& taken = contents.parameters[index];
        if (value.kind == Value::absent)
            taken = {false, parameterTable[index].defaultValue};
        else if (value.kind != Value::empty && !value.isNumber())
            rightKinds = false;
        else if (std::isfinite (value.asFloat()))
            taken = {false, value.asFloat()};
        else
            taken = {};
    };
    if (!Walker (static_cast<const uint8_t*> (data), numBytes).tree (0, &root, &onChild) || !rightKinds)
        return std::nullopt;

    contents.oversampling = factorIn (root[0], Oversampling::factors);
    contents.filters = root[1].kind == Value::text && root[1].string == lowLatencyFilters
                           ? Oversampling::FilterKind::lowLatency
                           : Oversampling::FilterKind::linearPhase;
    contents.renderingOversampling = factorIn (root[2], Oversampling::renderingFactors);
    return contents;
}
} // namespace SavedTree
