#include "casino/SlotWords.h"
#include "editor/PraiseWords.h"

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

namespace
{
// Every character the program draws with each face: the editor's own texts, and
// the lettering of casino mode and of the burst of praise, from the lists the code
// draws from.
const char* const editorTexts[] = {"0123456789-%", "ALGORITHM 1", "ALGORITHM 2", "BYPASS"};

std::vector<const char*> ledTexts()
{
    std::vector<const char*> texts {"Cash $-0123456789", "+$100"};
    for (const auto* list : {&osvane::winWords, &osvane::brokeWords})
        texts.insert (texts.end(), std::begin (*list), std::end (*list));
    texts.insert (texts.end(), std::begin (praiseWords), std::end (praiseWords));
    return texts;
}

struct FontCase
{
    const char* name;
    const char* data;
    int size;
    std::vector<const char*> texts;
};

// Characters the face maps to a real glyph (not the "missing" glyph 0).
std::string missingCharacters (const FontCase& font)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return "<freetype>";
    std::string missing;
    if (FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (font.data), font.size, 0, &face) != 0)
        missing = "<face>";
    else
        for (const auto* text : font.texts)
            for (const char* c = text; *c != 0; ++c)
                if (FT_Get_Char_Index (face, (FT_ULong) (unsigned char) *c) == 0)
                    missing += *c;
    if (face != nullptr)
        FT_Done_Face (face);
    FT_Done_FreeType (library);
    return missing;
}
} // namespace

TEST (Resources, FontsDecodeAndCoverEveryCharacterDrawn)
{
    const FontCase fonts[] = {
        {"BAHNSCHRIFT_TTF",
         BinaryData::BAHNSCHRIFT_TTF,
         BinaryData::BAHNSCHRIFT_TTFSize,
         {std::begin (editorTexts), std::end (editorTexts)}},
        {"LEDCALCULATOR_TTF", BinaryData::LEDCALCULATOR_TTF, BinaryData::LEDCALCULATOR_TTFSize, ledTexts()},
    };

    for (const auto& font : fonts)
    {
        auto typeface = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
        ASSERT_NE (typeface, nullptr) << font.name;
        EXPECT_TRUE (typeface->getName().isNotEmpty()) << font.name;
        EXPECT_GT (juce::Font (typeface).withHeight (20.0f).getStringWidthFloat ("100%"), 10.0f) << font.name;
        EXPECT_EQ (missingCharacters (font), "") << font.name;
    }
}

TEST (Resources, ImagesHaveTheirSizesAndPixelFormats)
{
    struct ImageCase
    {
        const char* name;
        const char* data;
        int size;
        int width, height;
        int pngColourType; // 2 = RGB, 6 = RGBA
    };
    const ImageCase images[] = {
        {"Pivor_Skin_png", BinaryData::Pivor_Skin_png, BinaryData::Pivor_Skin_pngSize, 400, 400, 2},
        {"casinomodeskin_png", BinaryData::casinomodeskin_png, BinaryData::casinomodeskin_pngSize, 400, 400, 6},
        {"fishslot_png", BinaryData::fishslot_png, BinaryData::fishslot_pngSize, 75, 75, 6},
        {"horseslot_png", BinaryData::horseslot_png, BinaryData::horseslot_pngSize, 75, 75, 6},
        {"roosterslot_png", BinaryData::roosterslot_png, BinaryData::roosterslot_pngSize, 75, 75, 6},
    };

    for (const auto& c : images)
    {
        // IHDR: bit depth at byte 24, colour type at byte 25.
        ASSERT_GT (c.size, 26) << c.name;
        EXPECT_EQ ((int) (unsigned char) c.data[24], 8) << c.name;
        EXPECT_EQ ((int) (unsigned char) c.data[25], c.pngColourType) << c.name;

        const auto image = juce::ImageCache::getFromMemory (c.data, c.size);
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getWidth(), c.width) << c.name;
        EXPECT_EQ (image.getHeight(), c.height) << c.name;
        EXPECT_EQ (image.hasAlphaChannel(), c.pngColourType == 6) << c.name;
    }

    // The symbols are black silhouettes on a transparent ground.
    for (const auto& c : {images[2], images[3], images[4]})
    {
        const auto image = juce::ImageCache::getFromMemory (c.data, c.size);
        int opaque = 0, transparent = 0;
        for (int y = 0; y < 75; ++y)
            for (int x = 0; x < 75; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getAlpha() == 255)
                {
                    ++opaque;
                    EXPECT_LT (p.getBrightness(), 0.1f) << c.name << " at " << x << "," << y;
                }
                else if (p.getAlpha() == 0)
                    ++transparent;
            }
        EXPECT_GT (opaque, 75 * 75 / 8) << c.name;
        EXPECT_GT (transparent, 75 * 75 / 4) << c.name;
    }
}
