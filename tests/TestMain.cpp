#include "casino/slot.h"
#include "helpers/HostWindow.h"
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// One JUCE message manager for the whole run: editors, timers and components need it.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    // Editors and menus go on the desktop in some tests.
    HostWindow::internWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;

    // The processors made here run the scalar path, whose products match the reference
    // to 1e-6; the vector paths are checked against the scalar one where they run.
    setenv ("PIVOR_PROCESSING", "scalar", 1);

    // No test ever starts a browser.
    osvane::slot::openWebAddress = [] (const juce::String&) {};
    return RUN_ALL_TESTS();
}
