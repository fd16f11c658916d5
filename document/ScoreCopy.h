// A whole copy of a score document, with channel blocks of its own: what a long operation keeps
// aside to put the score back as it was when the operation fails.
#pragma once

#include "records/ScoreDocument.h"

// Makes `to` a copy of `from`: every channel's used bytes, the page table and every stave and file
// value. On failure (message 494) `to` is left empty and false returned.
bool CopyScoreDocument(const ScoreDocument& from, ScoreDocument& to);
