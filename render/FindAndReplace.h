// Find and replace over the texts of the score, page by page: the search and replacement kind
// lists, finding the next match (held in render/ScoreText.h's search state, which the renderer
// highlights), replacing it, and the dialog's buttons.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "host/core/HostTypes.h"

// Messages: nothing (more) found; search again from the start of the score?; the number of texts
// Replace All changed (1315), or one (1316).
constexpr int kMsgFindNothingFound = 1311;
constexpr int kMsgFindFromStart = 1313;
constexpr int kMsgReplacedCount = 1315;
constexpr int kMsgReplacedOne = 1316;
// Added to the count: matches whose replaced text would not fit its object were left as they are.
constexpr int kMsgReplacedRefused = 4101;
// A replacement holds at most this many characters.
constexpr int kMaxReplacementCharacters = 512;
// The dialog's buttons.
constexpr int kFindNextButton = 1, kReplaceButton = 9, kReplaceAllButton = 10;

// The kind index the dialog passes (the text dialog's kind table offset by 2): 0 and 1 look at
// every relative or absolute text, 2-10 at the note texts 21, 22, 23, 1, 4, 0, 9, 10, 12, 12-17
// at the page texts 5, 25, 6, 7, 8, 17; 11 (a separator) at none.
bool findKindLooksAt(int kind, int subtype);
// The subtype the replacement kind index gives a text of subtype `current` (0, 1 and the
// separator keep it).
int replaceKindSubtype(int kind, int current);

// Finds the next match from the search state, showing later pages as it goes; with a dialog,
// the dialog's Replace button follows, the match is brought into view and the dialog moved off
// it, and at the end of the score the user is asked whether to go on from its start.
bool FindAndReplace_FindNext(DialogRef dialog, int kind, const std::u16string& pattern, bool matchCase,
                             bool wholeWord);
// Replaces the pending match; false when none is pending, the replacement holds more than 512
// characters, or the text would not fit its length field.
bool FindAndReplace_Replace(int kind, const std::u16string& replacement, bool storeUndo);
// One button of the dialog (Find Next, Replace, Replace All).
bool FindAndReplace(DialogRef dialog, int button, int findKind, const std::u16string& pattern, int replaceKind,
                    const std::u16string& replacement, bool matchCase, bool wholeWord);
