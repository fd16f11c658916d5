#!/usr/bin/env bash
# Remakes the reference pictures of the renderer's test scores (tests/render/reference/*.png)
# from the current build, after a deliberate change to how pages are drawn or read: the test
# scores, the test pieces' first pages and the pages read through the whole program
# (tests/e2e/ReadScoresTest.cpp).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$here/build"
QT_QPA_PLATFORM=offscreen KANTELO_REMAKE_REFERENCES=1 ./bin/render_tests --gtest_filter='ScorePages*:Pieces/GroundTruthPages*'
QT_QPA_PLATFORM=offscreen KANTELO_REMAKE_REFERENCES=1 ./bin/e2e_tests --gtest_filter='ReadScores.*'
