#include "casino/slot.h"
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// One JUCE message manager for the whole run: editors, timers and components need it.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    // No test ever starts a browser.
    osvane::slot::openWebAddress = [] (const juce::String&) {};
    return RUN_ALL_TESTS();
}
