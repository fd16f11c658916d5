// Connects the score editor to the score window, the keypad, the dispatcher and the renderer:
// the editor's view of the window (drawing origin, redraws, the page-image pane, the page
// list's edited mark), the hooks through which they reach the editor, the redraws of the
// selection, and the instrument transpositions and slur timings the editor asks for.
#pragma once

void InstallEditorLinks();
