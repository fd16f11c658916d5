// What the score window shows around and behind the score on screen: the page area in the
// background colour, the white band behind the current stave row, the margins around the page and
// the frame that makes the page look like a sheet; and the hint on a page without scanned
// positions.
#pragma once

// Paints the background before the page walk of a screen pass (not in a measuring pass).
void DrawWindowBackground();

// The hint on a page without scanned positions: its objects stand where the program put them
// (the score cannot be edited / they do not stand where the page image has them).
constexpr int kMsgNoPositionsUneditable = 477, kMsgNoPositions = 478;

// Writes the hint at (originX + 16, originY - 32) (y up) in the current port's own pixels, at its
// unzoomed size, when the page shown has no scanned positions. Screen only: a printed page is the
// user's music and carries no hint; nothing in a measuring pass.
void DrawNoPositionsHint(int originX, int originY);
