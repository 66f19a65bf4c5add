#!/usr/bin/env bash
# Renders the program's picture into the PNG sizes that are checked in beside it
# (src/resources/icons/orvalen-<size>.png): the tray icon takes them from the resources, and
# `cmake --install` puts them into the icon theme. Run it after changing a drawing.
#
# 16 px has a drawing of its own. The 22-unit drawing leaves one clear pixel around its tile, so
# 20 px (the icon's room in a 22 px panel) is the 22 px picture without that margin and 24 px the
# same with one more: every edge stays on a whole pixel. The larger sizes scale the drawing.
set -euo pipefail
dir=$(cd "$(dirname "$0")/../src/resources/icons" && pwd)
render() { rsvg-convert --width "$2" --height "$2" "$dir/$1" --output "$3"; }

render orvalen-16.svg 16 "$dir/orvalen-16.png"
render orvalen.svg 22 "$dir/orvalen-22.png"
convert "$dir/orvalen-22.png" -crop 20x20+1+1 +repage "$dir/orvalen-20.png"
convert "$dir/orvalen-22.png" -background none -gravity center -extent 24x24 "$dir/orvalen-24.png"
for size in 32 48 64 128 256; do
    render orvalen.svg "$size" "$dir/orvalen-$size.png"
done
