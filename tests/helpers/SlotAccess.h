#pragma once

#include "casino/slot.h"

#include <vector>

namespace osvane
{
// The tests' way into the machine: its random generator, to make a spin come out as
// wanted, and its state, to check what a click or a paint changed.
struct SlotTestAccess
{
    static juce::Random& rng (slot& s) { return s.rng; }
    static int& credits (slot& s) { return s.credits; }
    static int& reel (slot& s, int index) { return index == 0 ? s.reel1 : index == 1 ? s.reel2 : s.reel3; }
    static int& messageIndex (slot& s) { return s.messageIndex; }
    static juce::TextButton& spinButton (slot& s) { return s.spinButton; }
    static juce::TextButton& closeButton (slot& s) { return s.closeButton; }
    static const juce::Image& skin (slot& s) { return s.skinImage; }
};
} // namespace osvane

// A seed after which the next spins come out as asked: each entry says whether that
// spin yields three alike; wantedMessage (if not negative) fixes the last spin's word.
inline juce::int64 seedForSpins (std::vector<bool> triples, int wantedMessage = -1)
{
    for (juce::int64 seed = 1;; ++seed)
    {
        juce::Random r (seed);
        bool matches = true;
        int message = 0;
        for (bool triple : triples)
        {
            const int a = r.nextInt (3), b = r.nextInt (3), c = r.nextInt (3);
            r.nextFloat();
            r.nextFloat();
            r.nextFloat();
            message = r.nextInt (6);
            matches = matches && ((a == b && a == c) == triple);
        }
        if (matches && (wantedMessage < 0 || message == wantedMessage))
            return seed;
    }
}

inline void spinAs (osvane::slot& machine, std::vector<bool> triples, int wantedMessage = -1)
{
    osvane::SlotTestAccess::rng (machine).setSeed (seedForSpins (triples, wantedMessage));
    for (size_t i = 0; i < triples.size(); ++i)
        machine.spin();
}
