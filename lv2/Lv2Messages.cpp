/*
 * Builds and parses the atoms that carry setting changes, value requests and reports. The
 * constructor maps every URI once, so that later calls only compare and copy integers, without a
 * call to the host or an allocation. Reading walks an object's properties first and decides what
 * the message means once the walk is over. Both ways of writing, a lone atom and an event in a
 * sequence, share one routine for the two properties, so their layout agrees with what the reader
 * takes apart.
 */
#include "Lv2Messages.h"

#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <string>

namespace
{
LV2_URID mapped (const LV2_URID_Map* map, const char* uri) { return map != nullptr ? map->map (map->handle, uri) : 0; }

// The two properties of a patch:Set: patch:property (a URID) and patch:value (a
// number of four bytes), each padded to eight.
constexpr std::uint32_t propertySize = sizeof (LV2_Atom_Property_Body) + 8;
// A property's header takes 16 bytes and its number 4, padded to 8: 24 for each property, 48 for
// the pair.
constexpr std::uint32_t setBodySize = 2 * propertySize;

// Copied rather than read through a cast pointer, which would assume the bytes' alignment and
// type. The caller has checked that enough bytes are there.
template <typename Number> Number numberAt (const std::uint8_t* at)
{
    Number n;
    std::memcpy (&n, at, sizeof n);
    return n;
}
} // namespace

Lv2Messages::Lv2Messages (const LV2_URID_Map* map)
{
    if (map == nullptr)
        return;
    uris.sequence = mapped (map, LV2_ATOM__Sequence);
    uris.object = mapped (map, LV2_ATOM__Object);
    uris.blank = mapped (map, LV2_ATOM__Blank);
    uris.urid = mapped (map, LV2_ATOM__URID);
    uris.intType = mapped (map, LV2_ATOM__Int);
    uris.longType = mapped (map, LV2_ATOM__Long);
    uris.floatType = mapped (map, LV2_ATOM__Float);
    uris.doubleType = mapped (map, LV2_ATOM__Double);
    uris.boolType = mapped (map, LV2_ATOM__Bool);
    uris.eventTransfer = mapped (map, LV2_ATOM__eventTransfer);
    uris.patchSet = mapped (map, LV2_PATCH__Set);
    uris.patchGet = mapped (map, LV2_PATCH__Get);
    uris.patchProperty = mapped (map, LV2_PATCH__property);
    uris.patchValue = mapped (map, LV2_PATCH__value);
    uris.stateChanged = mapped (map, LV2_STATE__StateChanged);
    uris.sampleRate = mapped (map, LV2_PARAMETERS__sampleRate);
    // The slots follow the order of the Setting values, so settingOf can turn an index back into a
    // setting. Building these strings may allocate, so it is done here and not while messages are
    // handled.
    for (std::size_t s = 0; s < uris.settings.size(); ++s)
        uris.settings[s] = mapped (map, (std::string (PIVOR_LV2_URI) + Lv2Ports::settingSuffixes[s]).c_str());
}

// An unmapped setting's slot holds 0, so without the test for 0 a property of 0 would pass for
// that setting.
std::optional<Lv2Ports::Setting> Lv2Messages::settingOf (LV2_URID urid) const noexcept
{
    for (std::size_t s = 0; s < uris.settings.size(); ++s)
        if (urid != 0 && urid == uris.settings[s])
            return (Lv2Ports::Setting) s;
    return std::nullopt;
}

Lv2Messages::Message Lv2Messages::read (const LV2_Atom* atom, std::uint32_t size) const noexcept
{
    Message message;
    // The sizes are compared by subtraction, after size is known to cover the header: adding 8 to
    // a claimed body size of 0xffffffff would wrap to 7 and pass.
    if (atom == nullptr || !canType() || size < sizeof (LV2_Atom) || atom->size > size - sizeof (LV2_Atom) ||
        atom->size < sizeof (LV2_Atom_Object_Body) || (atom->type != uris.object && atom->type != uris.blank))
        return message;

    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (atom);
    const bool isSet = object->body.otype == uris.patchSet, isGet = object->body.otype == uris.patchGet;
    if (!isSet && !isGet)
        return message;

    // The object's properties, each checked against the bytes left.
    std::optional<LV2_URID> property;
    // Both stay empty until found, as the properties may come in any order. Of repeated ones, the
    // last readable counts.
    std::optional<double> value;
    const auto* body = reinterpret_cast<const std::uint8_t*> (&object->body);
    std::uint32_t at = sizeof (LV2_Atom_Object_Body);
    // The first test keeps the subtraction from wrapping. With an unpadded last value, a patch:Set
    // of 52 bytes ends with at = 56 (8, then 32, then 56), and 52 - 56 would come out huge.
    while (atom->size >= at && atom->size - at >= sizeof (LV2_Atom_Property_Body))
    {
        const auto* p = reinterpret_cast<const LV2_Atom_Property_Body*> (body + at);
        const std::uint32_t valueSize = p->value.size;
        // One property that runs past the object discards the whole message, including what was
        // already read from it.
        if (valueSize > atom->size - at - sizeof (LV2_Atom_Property_Body))
            return message;
        const auto* data = body + at + sizeof (LV2_Atom_Property_Body);
        const auto type = p->value.type;
        if (p->key == uris.patchProperty && type == uris.urid && valueSize >= 4)
            property = numberAt<std::uint32_t> (data);
        else if (p->key == uris.patchValue)
        {
            // The size is tested along with the type, so a value too short for its type is passed
            // over. A Bool comes out as 0 or 1, whatever non-zero number it holds.
            if ((type == uris.intType || type == uris.boolType) && valueSize >= 4)
                value = type == uris.boolType ? (numberAt<std::int32_t> (data) != 0 ? 1.0 : 0.0)
                                              : numberAt<std::int32_t> (data);
            else if (type == uris.longType && valueSize >= 8)
                value = (double) numberAt<std::int64_t> (data);
            else if (type == uris.floatType && valueSize >= 4)
                value = numberAt<float> (data);
            else if (type == uris.doubleType && valueSize >= 8)
                value = numberAt<double> (data);
        }
        // Keys that are not known are stepped over in the same way, so extra properties do no
        // harm.
        at += padded ((std::uint32_t) sizeof (LV2_Atom_Property_Body) + valueSize);
    }

    const auto setting = property ? settingOf (*property) : std::nullopt;
    // A request that names a property other than a setting comes out as none; only one that names
    // nothing asks for all.
    if (isGet && (!property || setting))
    {
        message.kind = Message::get;
        message.setting = setting;
    }
    else if (isSet && value && setting)
    {
        message.kind = Message::set;
        message.setting = setting;
        message.value = *value;
    }
    else if (isSet && value && property && *property == uris.sampleRate)
    {
        message.kind = Message::sampleRate;
        message.value = *value;
    }
    return message;
}

// The value points to four bytes of either an Int or a Float; the type says which. The space at to
// must hold setBodySize bytes.
void Lv2Messages::writeSetBody (std::uint8_t* to, LV2_URID property, LV2_URID type, const void* value) const noexcept
{
    // Clears each property's context and the four padding bytes after each number, so that no
    // stale memory reaches the host.
    std::memset (to, 0, setBodySize);
    auto* first = reinterpret_cast<LV2_Atom_Property_Body*> (to);
    first->key = uris.patchProperty;
    first->value = {(std::uint32_t) sizeof (LV2_URID), uris.urid};
    std::memcpy (to + sizeof (LV2_Atom_Property_Body), &property, sizeof property);

    auto* second = reinterpret_cast<LV2_Atom_Property_Body*> (to + propertySize);
    second->key = uris.patchValue;
    second->value = {4, type};
    std::memcpy (to + propertySize + sizeof (LV2_Atom_Property_Body), value, 4);
}

std::uint32_t
Lv2Messages::writeSet (void* buffer, std::uint32_t capacity, Lv2Ports::Setting setting, int value) const noexcept
{
    constexpr std::uint32_t size = sizeof (LV2_Atom_Object) + setBodySize;
    if (!canType() || buffer == nullptr || capacity < size)
        return 0;
    auto* object = static_cast<LV2_Atom_Object*> (buffer);
    // An atom's size leaves out its own 8-byte header: 56 here, while the function returns 64.
    object->atom = {(std::uint32_t) sizeof (LV2_Atom_Object_Body) + setBodySize, uris.object};
    object->body = {0, uris.patchSet};
    const std::int32_t v = value;
    writeSetBody (reinterpret_cast<std::uint8_t*> (object + 1), settingUrid (setting), uris.intType, &v);
    return size;
}

std::uint32_t Lv2Messages::writeGet (void* buffer, std::uint32_t capacity) const noexcept
{
    if (!canType() || buffer == nullptr || capacity < sizeof (LV2_Atom_Object))
        return 0;
    auto* object = static_cast<LV2_Atom_Object*> (buffer);
    object->atom = {(std::uint32_t) sizeof (LV2_Atom_Object_Body), uris.object};
    // With no property behind it, the object reads back as a request for all settings.
    object->body = {0, uris.patchGet};
    return sizeof (LV2_Atom_Object);
}

// Use one writer for each filling of the buffer: a second one would take the size written by the
// first for the room. Without a map the sequence is left untouched.
Lv2Messages::SequenceWriter::SequenceWriter (const Lv2Messages& m, LV2_Atom_Sequence* s) noexcept
    : messages (m),
      sequence (m.canType() ? s : nullptr)
{
    if (sequence == nullptr)
        return;
    // The host says how much room the sequence's body has in its size; it then holds
    // what was written.
    room = sequence->atom.size;
    sequence->atom.type = messages.uris.sequence;
    if (room < sizeof (LV2_Atom_Sequence_Body))
    {
        sequence->atom.size = 0;
        // Makes every later event fail.
        sequence = nullptr;
        return;
    }
    sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
}

// The sequence grows before the properties exist, so the caller must fill all bodySize bytes at
// the returned address. With room for 100, a patch:Set takes 8 + 72 = 80, and a further event of
// 24 is refused.
std::uint8_t* Lv2Messages::SequenceWriter::event (LV2_URID otype, std::uint32_t bodySize) noexcept
{
    if (sequence == nullptr)
        return nullptr;
    const std::uint32_t used = sequence->atom.size;
    const std::uint32_t size = sizeof (LV2_Atom_Event) + sizeof (LV2_Atom_Object_Body) + bodySize;
    if (room < used || room - used < size)
        return nullptr;

    // The events lie past the sequence's header, in the host's buffer (reached through
    // its address, since the header's type says nothing of the room behind it).
    auto* at = reinterpret_cast<std::uint8_t*> (reinterpret_cast<std::uintptr_t> (sequence) + sizeof (LV2_Atom) + used);
    auto* e = reinterpret_cast<LV2_Atom_Event*> (at);
    e->time.frames = 0;
    e->body = {(std::uint32_t) sizeof (LV2_Atom_Object_Body) + bodySize, messages.uris.object};
    auto* object = reinterpret_cast<LV2_Atom_Object_Body*> (e + 1);
    object->id = 0;
    object->otype = otype;
    // The sizes written here, 72 and 24, are already multiples of 8, so padding never takes the
    // sequence past its room.
    sequence->atom.size += padded (size);
    return reinterpret_cast<std::uint8_t*> (object + 1);
}

// On false the sequence is as it was before the call.
bool Lv2Messages::SequenceWriter::set (Lv2Ports::Setting setting, int value) noexcept
{
    auto* body = event (messages.uris.patchSet, setBodySize);
    if (body == nullptr)
        return false;
    const std::int32_t v = value;
    messages.writeSetBody (body, messages.settingUrid (setting), messages.uris.intType, &v);
    return true;
}

bool Lv2Messages::SequenceWriter::sampleRate (double rate) noexcept
{
    auto* body = event (messages.uris.patchSet, setBodySize);
    if (body == nullptr)
        return false;
    // Narrowed to a float because writeSetBody copies exactly four bytes.
    const float r = (float) rate;
    messages.writeSetBody (body, messages.uris.sampleRate, messages.uris.floatType, &r);
    return true;
}

bool Lv2Messages::SequenceWriter::stateChanged() noexcept { return event (messages.uris.stateChanged, 0) != nullptr; }
