// The scale factors of the page shown: document units per page-size unit (`mm0_1topix`: stave
// and page-text positions, page margins, the page's size) and per unit of the offsets stored in
// note-attached objects (`mm0_5topix`, five times the first). Both follow the page's stave
// size; the score frame, the editor and the renderer all read them here.
#pragma once

// 24 x the vertical screen step / `StaveSize`; a score without a stave size keeps the factor
// worked out last (it cannot be worked out from 0), 1 before any.
double mm0_1topix();
double mm0_5topix();
