// The scanned-page window's and the page store's calls that the window code makes, from a file of
// their own: their hook header and the window layer's header name one redraw call each.
#pragma once

void CallScaleScanned();
void CallPreviewOff(bool close);
void CallOpenImage(bool preview);
// Forgets the shown page's display height, so the next redraw measures it again.
void ForgetDisplayHeight();
