#!/usr/bin/env bash
# Rebuilds ../LEDCALCULATOR.TTF ("LED Calculator" Regular) from DSEG14 Classic
# Regular with make-led-font.py (see there for what is changed and why).
#
#   resources/led-font/make-led-font.sh
#
# Needs Debian's fonts-dseg (0.46-1, the source font) and python3-fonttools.
# The system Python is used on purpose: it is the one python3-fonttools is
# installed for. Running the script again gives an identical file.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_font=/usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf
python=/usr/bin/python3

[ -r "$source_font" ] || { echo "make-led-font.sh: $source_font not found (apt-get install fonts-dseg)" >&2; exit 1; }
"$python" -c 'import fontTools' 2>/dev/null \
    || { echo "make-led-font.sh: fontTools not found (apt-get install python3-fonttools)" >&2; exit 1; }

"$python" "$here/make-led-font.py" "$source_font" "$here/../LEDCALCULATOR.TTF"
echo "  $(cd "$here/.." && pwd)/LEDCALCULATOR.TTF"
