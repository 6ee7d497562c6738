#!/usr/bin/env bash
# Draws the setup program's pictures with ImageMagick, at 200 % of the sizes
# the pages show at 100 % (welcome and finish 164 x 314, header 150 x 57):
# the pages scale them down at 100 % and show them pixel for pixel at 200 %.
# Usage: make-bitmaps.sh OUTDIR  ->  OUTDIR/wizard.bmp, OUTDIR/header.bmp
set -euo pipefail
out=$1
mkdir -p "$out"
font=$(fc-match -f '%{file}' 'WenQuanYi Micro Hei')

# A quill over an open scroll, in the window's own colours.
quill='path "M 250,70 C 190,110 140,200 118,330 L 132,334 C 160,220 205,140 262,84 Z"'
vane='path "M 262,84 C 300,150 250,250 150,318 C 180,240 215,170 262,84 Z"'
convert -size 328x628 gradient:'#FFA840-#FFE7B9' \
  -fill '#FFF3D6' -stroke '#1A1A1A' -strokewidth 4 \
  -draw 'roundrectangle 44,300 284,420 18,18' \
  -fill none -strokewidth 3 -draw 'line 72,336 256,336' -draw 'line 72,364 256,364' -draw 'line 72,392 200,392' \
  -fill '#161411' -stroke none -draw "$quill" \
  -fill '#FFF3D6' -stroke '#1A1A1A' -strokewidth 3 -draw "$vane" \
  -font "$font" -fill '#161411' -stroke none -pointsize 64 -gravity north -annotate +0+460 '翎卷阁' \
  -pointsize 30 -fill '#7A5726' -annotate +0+548 'Quillfolio' \
  -type TrueColor -alpha off "BMP3:$out/wizard.bmp"

convert -size 300x114 xc:'#FFF3D6' \
  -fill '#FFA840' -draw 'rectangle 190,0 300,114' \
  -fill '#161411' -draw 'path "M 282,10 C 254,28 232,60 222,104 L 230,106 C 242,66 260,38 288,16 Z"' \
  -fill '#FFF3D6' -stroke '#1A1A1A' -strokewidth 2 \
  -draw 'path "M 288,16 C 300,44 282,78 240,100 C 252,70 266,44 288,16 Z"' \
  -font "$font" -fill '#161411' -stroke none -pointsize 34 -gravity west -annotate +18-12 '翎卷阁' \
  -pointsize 18 -fill '#7A5726' -annotate +20+26 'Quillfolio' \
  -type TrueColor -alpha off "BMP3:$out/header.bmp"
