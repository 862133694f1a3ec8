#pragma once

namespace osvane
{
// The words the slot machine shows, both lists indexed by the same message index: a
// win word while three reels are alike, a broke word when the credits fall below 5.
inline constexpr const char* winWords[] = {"WINNER!", "DEGENERATE!", "KEEP GOING!", "SKILL!", "GANGNANT!", "JACKPOT!"};
inline constexpr const char* brokeWords[] = {
    "SELL WIFE!", "SELL KIDS!", "EAT MUD!", "SELL HOME!", "SELL CAR!", "SELL PLUGINS!"};
} // namespace osvane
