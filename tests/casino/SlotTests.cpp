#include "helpers/MessagePump.h"
#include "helpers/Pixels.h"
#include "helpers/SlotAccess.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using osvane::SlotTestAccess;

namespace
{
const juce::Rectangle<int> wordRows {0, 322, 400, 46};    // the shaken word box, clear of "+$100"
const juce::Rectangle<int> bonusArea {100, 370, 200, 25}; // "+$100"
const juce::Point<int> tintSpot {140, 150};               // transparent in the skin, between two reels

// The picture with nothing but the tint and the skin.
juce::Image groundOf (osvane::slot& machine, juce::Colour tint)
{
    juce::Image ground (juce::Image::ARGB, 400, 400, true);
    juce::Graphics g (ground);
    g.fillAll (tint);
    g.drawImageAt (SlotTestAccess::skin (machine), 0, 0);
    return ground;
}

// Bounding box of the pixels that differ between two pictures inside an area.
juce::Rectangle<int> inkBounds (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    juce::Rectangle<int> bounds;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({x, y, 1, 1});
    return bounds;
}

// Width of a word's ink when drawn in the machine's lettering.
int inkWidthOf (const juce::String& word, osvane::slot& machine)
{
    juce::Image blank (juce::Image::ARGB, 600, 60, true), drawn (juce::Image::ARGB, 600, 60, true);
    juce::Graphics g (drawn);
    g.setFont (juce::Font (machine.ledTypeface).withHeight (35.0f));
    g.setColour (juce::Colours::black);
    g.drawText (word, 0, 0, 600, 60, juce::Justification::centred, false);
    return inkBounds (blank, drawn, blank.getBounds()).getWidth();
}

struct SlotTest : ::testing::Test
{
    osvane::slot machine;
    int& credits = SlotTestAccess::credits (machine);
    juce::TextButton& closeButton = SlotTestAccess::closeButton (machine);

    bool closeButtonShown() { return closeButton.isVisible() && closeButton.getParentComponent() == &machine; }
};
} // namespace

TEST_F (SlotTest, FreshMachine)
{
    EXPECT_EQ (machine.getBounds(), juce::Rectangle<int> (0, 0, 400, 400));
    EXPECT_FALSE (machine.closed);
    EXPECT_EQ (machine.closeCount, 0);
    EXPECT_EQ (credits, 50);
    EXPECT_EQ (SlotTestAccess::spinButton (machine).getBounds(), juce::Rectangle<int> (50, 250, 300, 70));
    EXPECT_EQ (SlotTestAccess::spinButton (machine).getButtonText(), "SPIN");
    EXPECT_EQ (closeButton.getButtonText(), "X");
    EXPECT_FALSE (closeButtonShown());

    // The two colours it leaves on the application's default look-and-feel.
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ (look.findColour (juce::Slider::trackColourId), juce::Colour (0xff000000));
    EXPECT_EQ (look.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff1f1f1f));

    const auto picture = render (machine);
    ASSERT_EQ (SlotTestAccess::skin (machine).getPixelAt (tintSpot.x, tintSpot.y).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (tintSpot.x, tintSpot.y), juce::Colour (0xff80ff99));

    // Three empty black frames: black on the frame lines, tint inside.
    for (int left : {30, 150, 270})
    {
        EXPECT_EQ (picture.getPixelAt (left + 2, 150), juce::Colours::black) << left;
        EXPECT_EQ (picture.getPixelAt (left + 50, 102), juce::Colours::black) << left;
        EXPECT_EQ (picture.getPixelAt (left + 50, 150), juce::Colour (0xff80ff99)) << left;
    }

    // No word, and the cash line with 50 on both sides.
    const auto ground = groundOf (machine, juce::Colour (0xff80ff99));
    EXPECT_EQ (differingPixels (picture, ground, wordRows), 0);
    EXPECT_EQ (differingPixels (picture, ground, bonusArea), 0);
    EXPECT_GT (differingPixels (picture, ground, {11, 215, 100, 25}), 20);
    EXPECT_GT (differingPixels (picture, ground, {329, 215, 71, 25}), 20);
    EXPECT_EQ (credits, 50);
}

namespace
{
// The ink of a text drawn alone in the machine's lettering, black on nothing.
juce::Image lettering (const juce::String& text, osvane::slot& machine, float height, int width)
{
    juce::Image drawn (juce::Image::ARGB, width, 60, true);
    juce::Graphics g (drawn);
    g.setFont (juce::Font (machine.ledTypeface).withHeight (height));
    g.setColour (juce::Colours::black);
    g.drawText (text, 0, 0, width, 60, juce::Justification::centredLeft, false);
    return drawn;
}

int inkWidth (const juce::Image& drawn)
{
    const juce::Image blank (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), true);
    return inkBounds (drawn, blank, drawn.getBounds()).getWidth();
}
} // namespace

TEST_F (SlotTest, BothCashLinesShowTheWholeValue)
{
    // The right-hand line starts at x 329 in the 400-pixel machine: the face is narrow
    // enough for every character of "Cash $" and a three-character value to end
    // inside it, so both lines show the same ink as the text drawn on its own.
    const juce::Rectangle<int> leftLine {0, 202, 200, 50}, rightLine {300, 202, 100, 50};
    const auto ground = groundOf (machine, juce::Colour (0xff80ff99));
    for (int value : {50, 114, -5, 999})
    {
        credits = value;
        const auto picture = render (machine, false);
        const auto left = inkBounds (picture, ground, leftLine), right = inkBounds (picture, ground, rightLine);
        const int whole = inkWidth (lettering ("Cash $" + juce::String (value), machine, 14.0f, 300));

        EXPECT_EQ (left.getWidth(), whole) << value;
        EXPECT_EQ (right.getWidth(), whole) << value;
        EXPECT_LT (right.getRight(), 400) << value << ": the line runs into the edge";
        EXPECT_EQ (right.getX() - left.getX(), 329 - 11) << value;
    }
}

TEST_F (SlotTest, EveryExclamationMarkHasInk)
{
    // A segment face may draw a character as a blank; the words' "!" must show.
    EXPECT_GT (inkWidth (lettering ("!", machine, 35.0f, 600)), 0);
    for (const char* word : {"WINNER", "SELL PLUGINS", "SKILL"})
        EXPECT_GT (inkWidth (lettering (juce::String (word) + "!", machine, 35.0f, 600)),
                   inkWidth (lettering (word, machine, 35.0f, 600)))
            << word;
}

TEST_F (SlotTest, SpinsCostFiveThreeAlikePaySixtyNineAndBelowFiveTheBonusComes)
{
    struct Case
    {
        int creditsBefore;
        bool triple;
        int afterSpin;
        bool broke;
        int afterPaint;
    };
    const Case cases[] = {
        {50, false, 45, false, 45},
        {50, true, 114, false, 114},
        {10, false, 5, false, 5},
        {5, false, 0, true, 100},
        {5, true, 69, false, 69},
    };

    for (const auto& c : cases)
    {
        osvane::slot m;
        auto& money = SlotTestAccess::credits (m);
        money = c.creditsBefore;
        spinAs (m, {c.triple});
        EXPECT_EQ (money, c.afterSpin) << c.creditsBefore << (c.triple ? " triple" : "");

        // Three symbols on the reels.
        const auto picture = render (m);
        const juce::Colour tint = picture.getPixelAt (tintSpot.x, tintSpot.y);
        for (int left : {42, 164, 282})
            EXPECT_GT (differingPixels (picture, groundOf (m, tint), {left, 108, 75, 75}), 500) << left;

        EXPECT_EQ (money, c.afterPaint) << c.creditsBefore << (c.triple ? " triple" : "");

        // The broke display shows "+$100" in the paint that pays it, and only there.
        EXPECT_EQ (differingPixels (picture, groundOf (m, tint), bonusArea) > 0, c.broke) << c.creditsBefore;
        EXPECT_EQ (differingPixels (render (m), groundOf (m, tint), bonusArea), 0);
        EXPECT_EQ (money, c.afterPaint);
    }
}

TEST_F (SlotTest, SpinsWithoutPaintsGoBelowZeroAndTheBonusStillComes)
{
    credits = 5;
    spinAs (machine, {false, false});
    EXPECT_EQ (credits, -5);
    render (machine);
    EXPECT_EQ (credits, 95);
}

TEST_F (SlotTest, OneMessageIndexPicksTheWordInBothLists)
{
    // Index 4: "GANGNANT!" in the win display, "SELL CAR!" in the broke display. Each
    // word is found as the difference between a paint with it and one without.
    spinAs (machine, {true}, 4);
    ASSERT_EQ (SlotTestAccess::messageIndex (machine), 4);
    auto& reel = SlotTestAccess::reel (machine, 2);
    const int matching = reel;

    credits = 10;
    const auto winOnly = render (machine);
    reel = (matching + 1) % 3; // break the triple
    const auto neither = render (machine);
    credits = 0;
    const auto brokeOnly = render (machine);
    ASSERT_EQ (credits, 100);

    EXPECT_NEAR (inkBounds (winOnly, neither, wordRows).getWidth(), inkWidthOf ("GANGNANT!", machine), 6);
    EXPECT_NEAR (inkBounds (brokeOnly, neither, wordRows).getWidth(), inkWidthOf ("SELL CAR!", machine), 6);

    // The neighbouring words differ by a character, more than twice the tolerance, so
    // the check tells them apart.
    EXPECT_GT (std::abs (inkWidthOf ("JACKPOT!", machine) - inkWidthOf ("GANGNANT!", machine)), 15);
    EXPECT_GT (std::abs (inkWidthOf ("SELL HOME!", machine) - inkWidthOf ("SELL CAR!", machine)), 15);
}

TEST_F (SlotTest, WinDisplayRevealsTheCloseButtonForGoodAndFlickers)
{
    spinAs (machine, {false});
    render (machine);
    EXPECT_FALSE (closeButtonShown()); // no way out before the first win

    spinAs (machine, {true});
    const auto first = render (machine);
    EXPECT_TRUE (closeButtonShown());
    EXPECT_EQ (closeButton.getBounds(), juce::Rectangle<int> (365, 10, 25, 25));

    // The frames are redrawn in a light random colour on every paint.
    const auto second = render (machine);
    const auto frame1 = first.getPixelAt (32, 150), frame2 = second.getPixelAt (32, 150);
    EXPECT_NE (frame1, juce::Colours::black);
    EXPECT_NE (frame1, frame2);
    EXPECT_GE (frame1.getFloatGreen(), 0.39f);

    spinAs (machine, {false});
    const auto after = render (machine);
    EXPECT_EQ (after.getPixelAt (32, 150), juce::Colours::black);
    EXPECT_TRUE (closeButtonShown());

    // Hidden and shown again, the machine is as it was.
    machine.setVisible (false);
    machine.setVisible (true);
    EXPECT_TRUE (closeButtonShown());
    EXPECT_TRUE (sameImages (render (machine), after));
}

TEST_F (SlotTest, CloseOpensTheWebAddressOnlyTheFirstTime)
{
    // The hook is put back however the test ends, so no later test calls into this
    // test's dead locals.
    juce::StringArray opened;
    const juce::ScopedValueSetter<decltype (osvane::slot::openWebAddress)> hook (
        osvane::slot::openWebAddress, [&opened] (const juce::String& address) { opened.add (address); });

    spinAs (machine, {true});
    render (machine);
    ASSERT_TRUE (closeButtonShown());

    for (int press = 1; press <= 3; ++press)
    {
        machine.closed = false; // as the editor does when it shows the machine again
        closeButton.triggerClick();
        pumpMessages();
        EXPECT_TRUE (machine.closed) << press;
        EXPECT_EQ (machine.closeCount, press);
    }
    EXPECT_EQ (opened, juce::StringArray (osvane::makerWebAddress));
}

TEST_F (SlotTest, AnySequenceOfClicksPaintsAndHidingKeepsTheBooks)
{
    juce::Random script (42);
    int expectedCredits = credits, expectedCloses = 0;

    for (int step = 0; step < 2000; ++step)
    {
        switch (script.nextInt (5))
        {
            case 0:
            {
                machine.spin();
                const int a = SlotTestAccess::reel (machine, 0);
                expectedCredits +=
                    -5 + (a == SlotTestAccess::reel (machine, 1) && a == SlotTestAccess::reel (machine, 2) ? 69 : 0);
                break;
            }
            case 1:
                render (machine);
                if (expectedCredits < 5)
                    expectedCredits += 100;
                break;
            case 2:
                machine.close();
                ++expectedCloses;
                break;
            default: machine.setVisible (!machine.isVisible()); break;
        }
        ASSERT_EQ (credits, expectedCredits) << "step " << step;
        ASSERT_EQ (machine.closeCount, expectedCloses);
        for (int r = 0; r < 3; ++r)
            ASSERT_TRUE (SlotTestAccess::reel (machine, r) >= 0 && SlotTestAccess::reel (machine, r) <= 3);
    }
}
