#pragma once

#include "Lv2Ports.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <optional>

// The atom messages around the LV2 plug-in's settings, shared by its sound and its UI:
// patch:Set (a setting's new value, from a host or the UI, and the plug-in's report of
// it), patch:Get (a host or the UI asks for the values) and state:StateChanged (the
// host's session changed). Free of JUCE, and of any allocation: the sound reads and
// writes them on the audio thread.
class Lv2Messages
{
public:
    // Without a map (a host that offers none) every URID is 0 and nothing is read or
    // written.
    explicit Lv2Messages (const LV2_URID_Map* map);
    bool canType() const noexcept { return uris.sequence != 0; }

    // An atom's or an event's size, padded to 8 bytes as they lie one after another.
    static constexpr std::uint32_t padded (std::uint32_t size) noexcept { return (size + 7u) & ~7u; }

    // The URIs of the settings, as the plug-in's own: its URI and the suffix.
    LV2_URID settingUrid (Lv2Ports::Setting setting) const noexcept { return uris.settings[(std::size_t) setting]; }
    LV2_URID sequenceType() const noexcept { return uris.sequence; }
    LV2_URID eventTransfer() const noexcept { return uris.eventTransfer; }
    LV2_URID intType() const noexcept { return uris.intType; }
    LV2_URID longType() const noexcept { return uris.longType; }

    // One message, as read from an atom of `size` bytes (header and body) that a host
    // or a plug-in wrote: every size in it is checked against the bytes there are, so
    // any bytes come out as some message or none.
    struct Message
    {
        enum Kind
        {
            none,      // not a message of ours, or damaged
            set,       // patch:Set of `setting` to `value`
            get,       // patch:Get of `setting`, or (no setting) of all of them
            sampleRate // the plug-in's report of its sample rate, `value`
        } kind = none;
        std::optional<Lv2Ports::Setting> setting;
        // A number of any atom type (Int, Long, Float, Double or Bool), as a double.
        double value = 0.0;
    };
    Message read (const LV2_Atom* atom, std::uint32_t size) const noexcept;

    // Calls `onMessage` with each event of a sequence of `size` bytes (the port's
    // buffer as connected: its atom's header and body).
    template <typename OnMessage>
    void forEachIn (const LV2_Atom_Sequence* sequence, OnMessage&& onMessage) const noexcept
    {
        if (sequence == nullptr || sequence->atom.type != uris.sequence || uris.sequence == 0)
            return;
        const auto* body = reinterpret_cast<const std::uint8_t*> (&sequence->body);
        const std::uint32_t size = sequence->atom.size;
        std::uint32_t at = sizeof (LV2_Atom_Sequence_Body);
        while (size >= at && size - at >= sizeof (LV2_Atom_Event))
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (body + at);
            const std::uint32_t bodySize = event->body.size;
            if (bodySize > size - at - sizeof (LV2_Atom_Event))
                return; // an event that runs past the sequence: the rest is damaged
            onMessage (read (&event->body, (std::uint32_t) sizeof (LV2_Atom) + bodySize));
            at += padded ((std::uint32_t) sizeof (LV2_Atom_Event) + bodySize);
        }
    }

    // A message written as one atom into `buffer` (`capacity` bytes, aligned to 8), as
    // the UI hands it to the host; the atom's whole size, or 0 where it does not fit.
    std::uint32_t writeSet (void* buffer, std::uint32_t capacity, Lv2Ports::Setting setting, int value) const noexcept;
    std::uint32_t writeGet (void* buffer, std::uint32_t capacity) const noexcept;

    // Writes events at frame 0 into a sequence, as the plug-in fills its notification
    // port: the host says in the atom's size how much room there is; the events that fit
    // are written, in order.
    class SequenceWriter
    {
    public:
        SequenceWriter (const Lv2Messages& messages, LV2_Atom_Sequence* sequence) noexcept;
        bool set (Lv2Ports::Setting setting, int value) noexcept;
        bool sampleRate (double rate) noexcept;
        bool stateChanged() noexcept;

    private:
        // Room for an event of an object with `bodySize` bytes of properties, or null.
        std::uint8_t* event (LV2_URID otype, std::uint32_t bodySize) noexcept;

        const Lv2Messages& messages;
        LV2_Atom_Sequence* sequence;
        std::uint32_t room = 0;
    };

private:
    struct Uris
    {
        LV2_URID sequence = 0, object = 0, blank = 0, urid = 0, intType = 0, longType = 0, floatType = 0,
                 doubleType = 0, boolType = 0, eventTransfer = 0, patchSet = 0, patchGet = 0, patchProperty = 0,
                 patchValue = 0, stateChanged = 0, sampleRate = 0;
        std::array<LV2_URID, Lv2Ports::numSettings> settings {};
    } uris;

    std::optional<Lv2Ports::Setting> settingOf (LV2_URID urid) const noexcept;
    // Writes the body of a patch:Set object (its two properties) at `to`.
    void writeSetBody (std::uint8_t* to, LV2_URID property, LV2_URID type, const void* value) const noexcept;
};
