// Start-up and shut-down of the renderer: the music-font table, and the score window's hooks
// and window links that the renderer provides.
#pragma once

// Builds the music-font table and connects the renderer's hooks (the drawn-object look-ups,
// emptying the table, the zoom) and the strip height the window layout asks for.
void StartRenderer();
// Frees the music-font table.
void StopRenderer();
