#!/usr/bin/env bash
# Renders the PNG icons from qel8manager.svg. The PNGs are kept in the repository so that building the package
# needs no SVG renderer; run this (needs rsvg-convert, Debian package librsvg2-bin) after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  mkdir -p "icons/${size}x${size}"
  rsvg-convert --width "$size" --height "$size" qel8manager.svg --output "icons/${size}x${size}/qel8manager.png"
done
