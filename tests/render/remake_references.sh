#!/usr/bin/env bash
# Remakes the reference pictures of the renderer's test scores (tests/render/reference/*.png)
# from the current build, after a deliberate change to how pages are drawn.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$here/build"
QT_QPA_PLATFORM=offscreen KANTELO_REMAKE_REFERENCES=1 ./bin/render_tests --gtest_filter='ScorePages*:Pieces/GroundTruthPages*'
