#!/usr/bin/env bash
# Renders the artwork sources in svg/ to the PNG files the plug-in embeds.
#
#   resources/render.sh            render everything next to this script
#
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert (imagemagick).
# Text in the SVGs names the font families "Roboto Condensed" and
# "LED Calculator"; fontconfig is pointed at this folder only, so the text is
# set with the very font files the plug-in ships (BAHNSCHRIFT.TTF and
# LEDCALCULATOR.TTF) and the result does not depend on the fonts installed on
# the machine.
#
# Output formats are forced with ImageMagick:
#   PNG24:  8-bit RGB, no alpha channel (the editor background)
#   PNG32:  8-bit RGBA
# -strip drops time stamps and other metadata so a re-render of unchanged
# sources gives identical files.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"

for tool in rsvg-convert convert identify fc-list; do
    command -v "$tool" >/dev/null || { echo "render.sh: $tool not found" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$here</dir>
  <cachedir>$work/fc-cache</cachedir>
</fontconfig>
EOF
export FONTCONFIG_FILE="$work/fonts.conf"

for family in "Roboto Condensed" "LED Calculator"; do
    if ! fc-list : family | grep -qx "$family"; then
        echo "render.sh: font family '$family' not found in $here" >&2
        exit 1
    fi
done

# render SVG OUT FORMAT WIDTH HEIGHT
render() {
    local svg="$1" out="$2" format="$3" w="$4" h="$5"
    rsvg-convert --width "$w" --height "$h" --keep-aspect-ratio \
        --output "$work/raw.png" "svg/$svg"
    case "$format" in
        PNG24)
            # Opaque: flatten onto the editor's fill colour and drop alpha.
            convert "$work/raw.png" -background '#1f1f1f' -alpha remove -alpha off \
                -strip "PNG24:$out"
            ;;
        PNG32)
            convert "$work/raw.png" -strip "PNG32:$out"
            ;;
        *)
            echo "render.sh: unknown format $format" >&2
            exit 1
            ;;
    esac
    echo "  $out"
}

echo "Rendering into $here:"
render pivor-skin.svg       "Pivor Skin.png"       PNG24 400 400
render casino-mode-skin.svg "casinomodeskin.png"   PNG32 400 400
render fish-slot.svg        "fishslot.png"         PNG32 75 75
render horse-slot.svg       "horseslot.png"        PNG32 75 75
render rooster-slot.svg     "roosterslot.png"      PNG32 75 75
render icon.svg             "icon.png"             PNG32 512 512
# Twice the size, drawn in the same places when the editor shows at a scale above 1,
# so that the pictures are as sharp as the text on a HiDPI screen.
render pivor-skin.svg       "Pivor Skin@2x.png"     PNG24 800 800
render casino-mode-skin.svg "casinomodeskin@2x.png" PNG32 800 800
render fish-slot.svg        "fishslot@2x.png"       PNG32 150 150
render horse-slot.svg       "horseslot@2x.png"      PNG32 150 150
render rooster-slot.svg     "roosterslot@2x.png"    PNG32 150 150

identify "Pivor Skin.png" casinomodeskin.png fishslot.png horseslot.png roosterslot.png icon.png \
    "Pivor Skin@2x.png" casinomodeskin@2x.png fishslot@2x.png horseslot@2x.png roosterslot@2x.png
