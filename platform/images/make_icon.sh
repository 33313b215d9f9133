#!/bin/sh
# Writes icon.ico beside this script from the window icon (icon.png, drawn by make_images.py):
# one image of 32 x 32 pixels in 256 colours. Needs ImageMagick.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
convert "$here/icon.png" -resize 32x32 -colors 256 -type Palette \
  "BMP3:$here/icon.ico.bmp"
convert "$here/icon.ico.bmp" "ICO:$here/icon.ico"
rm -f "$here/icon.ico.bmp"
