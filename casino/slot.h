#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace osvane
{
// The maker's web address, opened on the first press of the slot machine's X button.
inline constexpr const char* makerWebAddress = PIVOR_MAKER_URL;

// Casino mode: a three-reel slot machine. SPIN costs 5 credits, three alike pay 69,
// and whenever the credits are below 5 the next paint taunts the player and adds 100.
// The X button only appears after the first win, so casino mode cannot be left before.
class slot : public juce::Component
{
public:
    slot();
    ~slot() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void spin();
    void close();

    // Opens a web address in the default browser. Replaceable so that tests and
    // headless runs never start a browser.
    static std::function<void (const juce::String&)> openWebAddress;

    bool closed = false; // set by the X button; the editor clears it when it shows the machine again
    int closeCount = 0;  // departures so far; the web address opens only while it is 0

private:
    friend struct SlotTestAccess;

    const juce::Image& imageForSymbol (int symbol) const;
    // A picture's double-size variant, for drawing at a scale above 1.
    const juce::Image& twiceTheSize (const juce::Image& picture) const;
    void drawReelFrames (juce::Graphics& g) const;
    void drawShakenWord (juce::Graphics& g, const juce::String& word);
    bool reelsMatch() const { return reel1 == reel2 && reel1 == reel3; }

    int credits = 50;
    int reel1 = 1, reel2 = 2, reel3 = 3; // all different, so no win shows before the first spin
    int messageIndex = 0;
    float backgroundRed = 0.2f, backgroundGreen = 0.7f, backgroundBlue = 0.3f;

public:
    juce::Typeface::Ptr ledTypeface;

private:
    juce::Image reelImage1, reelImage2, reelImage3;
    juce::TextButton spinButton, closeButton;
    juce::Random rng;
    juce::Image skinImage, fishImage, horseImage, roosterImage;
    juce::Image skinImage2x, fishImage2x, horseImage2x, roosterImage2x;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (slot)
};
} // namespace osvane
