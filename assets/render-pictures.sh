#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Regenerates the PNG pictures in this folder from their SVG sources with ImageMagick 6 (`convert`).
# The PNGs are committed, so building does not need ImageMagick; run this after editing an SVG.
#
# Each SVG is drawn at the size of its largest PNG, in plain user units, and the smaller PNG is
# that drawing averaged down by half: ImageMagick 6 does not scale gradients along with a drawing.
# Its built-in SVG reader is used through its MVG (drawing command) form, mended on the way:
# it fills with black where a gradient's name is double-quoted, and its "stroke-opacity 0"
# preamble edges every shape in black.
set -euo pipefail
cd "$(dirname "$0")"

draw() {  # draw <svg> <png>: the SVG at its own size
    convert "msvg:$1" mvg:- |
        sed -e '/^stroke-opacity 0$/d' \
            -e "s/\"url(#\([^)]*\))\"/'url(#\1)'/" \
            -e "s/^push gradient \"\([^\"]*\)\"/push gradient '\1'/" |
        convert -background none mvg:- -strip -depth 8 "PNG32:$2"
}

half() {  # half <png> <smaller png>
    convert "$1" -scale 50% -strip -depth 8 "PNG32:$2"
}

for picture in knob_background knob_handle; do
    draw "$picture.svg" "$picture@2x.png"
    half "$picture@2x.png" "$picture.png"
done

draw icon/rgb-led-control.svg icon/rgb-led-control-64.png
half icon/rgb-led-control-64.png icon/rgb-led-control-32.png

identify -format '%f %wx%h\n' ./*.png icon/*.png
