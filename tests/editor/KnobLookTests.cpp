#include "editor/osvaneLNF.h"
#include "helpers/Pixels.h"

#include <gtest/gtest.h>

namespace
{
struct Knob
{
    osvaneLNF look;
    juce::Slider slider;

    Knob (int width, int height)
    {
        slider.setLookAndFeel (&look);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, 1.0, 0.01);
        slider.setBounds (0, 0, width, height);
    }
    ~Knob() { slider.setLookAndFeel (nullptr); }
};
} // namespace

TEST (KnobLook, DrawsAWhiteRingAndNothingElse)
{
    struct Case
    {
        int width, height;
    };
    for (const auto& c : {Case {105, 105}, Case {200, 200}, Case {160, 80}})
    {
        Knob knob (c.width, c.height);
        const auto image = render (knob.slider);
        const float w = (float) c.width, h = (float) c.height;

        // The stroke's centre line is the ellipse inset by 5 px; it is 5 px wide.
        const float rx = w / 2.0f - 5.0f, ry = h / 2.0f - 5.0f;
        for (int degrees = 0; degrees < 360; degrees += 15)
        {
            const float a = juce::degreesToRadians ((float) degrees);
            const int x = (int) std::floor (w / 2.0f + rx * std::cos (a));
            const int y = (int) std::floor (h / 2.0f + ry * std::sin (a));
            EXPECT_TRUE (isWhite (image.getPixelAt (x, y), 40))
                << c.width << "x" << c.height << " at " << degrees << " degrees";
        }

        // Well inside and well outside the ring nothing is drawn. Distances are measured
        // in units of the ellipse's half-axes, with a margin of 6 px on the shorter one.
        const float margin = 6.0f / std::min (rx, ry);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const float dx = ((float) x + 0.5f - w / 2.0f) / rx, dy = ((float) y + 0.5f - h / 2.0f) / ry;
                const float n = std::sqrt (dx * dx + dy * dy);
                if (n < 1.0f - margin || n > 1.0f + margin)
                {
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0)
                        << c.width << "x" << c.height << " at " << x << "," << y;
                }
            }
    }
}

TEST (KnobLook, PictureDoesNotDependOnValueOrAngles)
{
    Knob knob (105, 105);
    knob.slider.setValue (0.0);
    const auto atMinimum = render (knob.slider);

    knob.slider.setValue (1.0);
    EXPECT_TRUE (sameImages (render (knob.slider), atMinimum));

    knob.slider.setRotaryParameters (0.3f, 2.0f, true);
    knob.slider.setValue (0.42);
    EXPECT_TRUE (sameImages (render (knob.slider), atMinimum));
}
