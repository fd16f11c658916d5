/*
 * Searches the texts of the drawn rows, one shown page at a time, and edits the match that was
 * found. The state is a row, where -1 means no search is under way, and the start and end of the
 * match in its text. FindAndReplace_FindNext sets these and goes on from the match's end;
 * FindAndReplace_Replace reads the text again, changes it through the edit block and moves that
 * end past the new text. The dialog's buttons combine the two, and Replace All repeats them
 * without a dialog until nothing is found or Escape is pressed.
 */
#include "render/FindAndReplace.h"

#include <algorithm>

#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/ScoreWindowHooks.h"
#include "document/StaveChannel.h"
#include "document/TextEditing.h"
#include "document/UndoRing.h"
#include "host/alerts/HostAlerts.h"
#include "host/dialogs/Dialogs.h"
#include "platform/Alerts.h"
#include "platform/DialogHelpers.h"
#include "platform/Gfx.h"
#include "platform/Keyboard.h"
#include "platform/Msgs.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/ScoreDocument.h"
#include "render/ScoreText.h"

namespace {

constexpr int kPageKinds[6] = {5, 25, 6, 7, 8, 17};
constexpr int kNoteKinds[9] = {21, 22, 23, 1, 4, 0, 9, 10, 12};
constexpr int kFindFromStartAlert = 128;

// True once the search covers the score from page 1, row 0, either because it began there or
// because the user agreed to start over. It limits a search to one such restart.
bool g_FindAndReplace_SearchedFromBeginning = false;

// The text of a drawn row's object when the search kind looks at it.
bool searchableText(int row, int kind, std::u16string& text) {
  const uint8_t* o = rowObject(row);
  if (!o || objectClass(o[0]) != kClassText || !findKindLooksAt(kind, objectSubtype(o[0]))) return false;
  return getTextEditBlockText(o, text);
}

void enableReplace(DialogRef dialog, bool on) {
  if (dialog) EnableControlYesNo(GetDlgItem(dialog, kReplaceButton), on);
}

// Moves the dialog, without resizing it, off the match's rectangle (screen coordinates).
void moveDialogOff(DialogRef dialog, const Rect& object) {
  WindowRef window = GetDialogWindow(dialog);
  if (!window) return;
  Rect box{}, screen{};
  GetWindowRect(window, &box);
  GetClientRect(nullptr, &screen);
  if (!(box.left < object.right && box.right >= object.left && box.top < object.bottom && box.bottom >= object.top))
    return;
  const int width = box.right - box.left, height = box.bottom - box.top;
  int left = std::max<int>(object.left, screen.left);
  if (left + width > screen.right) left = std::max<int>(screen.right - width, screen.left);
  // The dialog goes above the match, or below it when there is no room: a match at 100 and a
  // dialog 150 high give -50, so on a screen starting at 0 the match's bottom is taken.
  int top = object.top - height;
  if (top < screen.top) top = object.bottom;
  SetWindowPos(window, 0, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void endSearch() {
  g_FindAndReplace_EditRectN = -1;
  g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd = 0;
}

}  // namespace

bool findKindLooksAt(int kind, int subtype) {
  if (kind == 0 || kind == 1) return RelativeText(subtype) || AbsoluteText(subtype);
  if (kind >= 2 && kind <= 10) return subtype == kNoteKinds[kind - 2];
  if (kind >= 12 && kind <= 17) return subtype == kPageKinds[kind - 12];
  return false;
}

int replaceKindSubtype(int kind, int current) {
  if (kind >= 2 && kind <= 10) return kNoteKinds[kind - 2];
  if (kind >= 12 && kind <= 17) return kPageKinds[kind - 12];
  return current;
}

bool FindAndReplace_FindNext(DialogRef dialog, int kind, const std::u16string& pattern, bool matchCase,
                             bool wholeWord) {
  if (g_FindAndReplace_EditRectN == -1) {
    g_FindAndReplace_EditRectN = std::max(firstSelectedObject(), 0);
    g_FindAndReplace_SearchedFromBeginning = CurrentPage == 1 && g_FindAndReplace_EditRectN == 0;
    g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd = 0;
  } else {
    // Going on from the end of the last match keeps new text out of the search: replacing `a` with
    // `aa` at 0 leaves the end at 2, so the inserted letters are not matched again.
    g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd;
  }
  const int startPage = CurrentPage;
  bool askedToStop = false;
  for (int page = CurrentPage; page <= NumPages && !askedToStop;) {
    for (int row = g_FindAndReplace_EditRectN; row < drawndata.count; ++row) {
      std::u16string text;
      int position = g_FindAndReplace_SelStart;
      // The strict comparison passes over empty texts and texts already searched to their end. It
      // also gives a match an end above 0, which FindAndReplace_Replace relies on when it takes 0
      // for no match.
      if (searchableText(row, kind, text) && int(text.size()) > g_FindAndReplace_SelStart &&
          (pattern.empty() || stringContains(text.c_str(), pattern.c_str(), matchCase, wholeWord, &position))) {
        g_FindAndReplace_EditRectN = row;
        if (pattern.empty()) {
          g_FindAndReplace_SelStart = 0;
          g_FindAndReplace_SelEnd = int32_t(text.size());
        } else {
          g_FindAndReplace_SelStart = position;
          g_FindAndReplace_SelEnd = position + int32_t(pattern.size());
        }
        if (dialog) {
          enableReplace(dialog, true);
          Rect object{};
          ensureObjectVisible(row, false, &object);
          editorView().redrawWhole();
          moveDialogOff(dialog, object);
        }
        return true;
      }
      g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd = 0;
    }
    if (page >= NumPages) {
      // Without a dialog nobody is asked, and a search that already covers the score from its
      // start ends here, so the loop cannot go round twice.
      if (!dialog || g_FindAndReplace_SearchedFromBeginning) break;
      GFX_SetDefaultPtr();
      const std::u16string ask = Msgs_Format(kMsgFindFromStart);
      if (RunProgramAlert(host::AlertKind::Caution, kFindFromStartAlert, ask.c_str(), 2) == 2) {
        askedToStop = true;
        break;
      }
      g_FindAndReplace_SearchedFromBeginning = true;
      page = 1;
    } else {
      ++page;
    }
    // The rows searched are those of the shown page, so the page has to be displayed before the
    // row loop reads their count.
    DisplayPageInScore(page, false, true);
    g_FindAndReplace_EditRectN = 0;
    g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd = 0;
  }
  if (dialog) {
    // A failed search returns to the page the user was on. A caller without a dialog has to
    // restore the page itself, as Replace All does.
    if (CurrentPage != startPage) DisplayPageInScore(startPage, false, true);
    enableReplace(dialog, false);
    if (!askedToStop) Msgs_Report(0, kMsgFindNothingFound);
  }
  endSearch();
  return false;
}

bool FindAndReplace_Replace(int kind, const std::u16string& replacement, bool storeUndo) {
  if (int(replacement.size()) > kMaxReplacementCharacters || g_FindAndReplace_EditRectN == -1 ||
      g_FindAndReplace_SelEnd == 0)
    return false;
  const int row = g_FindAndReplace_EditRectN;
  std::u16string text;
  const uint8_t* o = rowObject(row);
  if (!o || !getTextEditBlockText(o, text)) return false;
  const int current = objectSubtype(o[0]);
  // The text is read afresh and may differ from the one searched, so both ends are held inside it.
  const int start = std::clamp<int32_t>(g_FindAndReplace_SelStart, 0, int32_t(text.size()));
  const int end = std::clamp<int32_t>(g_FindAndReplace_SelEnd, start, int32_t(text.size()));
  const bool keepsKind = kind == 0 || kind == 1;
  int32_t newEnd = g_FindAndReplace_SelEnd;
  // An empty replacement deletes the match when the kind is kept; with a kind given it leaves the
  // text alone and changes only the subtype. Putting `mf` over `p` at 4 to 5 gives a new end of 6.
  if (!replacement.empty() || keepsKind) {
    text.replace(size_t(start), size_t(end - start), replacement);
    newEnd = start + int32_t(replacement.size());
  }
  const int32_t kept = selrectn;
  // The match's row is lent to selrectn while the edit block is loaded, and the user's selection
  // is put back even when loading fails.
  selrectn = row;
  const bool loaded = seteditBlock(false);
  selrectn = kept;
  if (!loaded) return false;
  editstave = getdstave(row);
  // A text left with no characters deletes its object. The offsets return to 0, so the next find
  // reads this row from its first character.
  if (text.empty()) {
    updateEditorDel(storeUndo, true, true);
    OrigBytes = editBlockObjectLength();
    g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd = 0;
  } else {
    const bool wasRelative = RelativeText(current);
    const int subtype = keepsKind ? current : replaceKindSubtype(kind, current);
    // A text too long for its length field is refused by the commit, which changes nothing.
    if (!updateTextEditBlock(text, subtype, storeUndo)) return false;
    // Reached only after a successful commit. On a refusal the old end stays, so the next find
    // goes past the match instead of meeting it again, which lets Replace All finish.
    g_FindAndReplace_SelEnd = newEnd;
    if (wasRelative && !RelativeText(subtype)) g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd = 0;
  }
  FirstRedraw = true;
  if (outputWin) Window_ForceWholeImmediateRedraw(outputWin);
  return true;
}

bool FindAndReplace(DialogRef dialog, int button, int findKind, const std::u16string& pattern, int replaceKind,
                    const std::u16string& replacement, bool matchCase, bool wholeWord) {
  switch (button) {
    case kFindNextButton: return FindAndReplace_FindNext(dialog, findKind, pattern, matchCase, wholeWord);
    case kReplaceButton:
      // The undo buffer is updated once here, and the replacement is told not to store undo
      // itself.
      updateUndoBuffer();
      if (!FindAndReplace_Replace(replaceKind, replacement, false)) {
        currUndoStored = true;
        return false;
      }
      return FindAndReplace_FindNext(dialog, findKind, pattern, matchCase, wholeWord);
    case kReplaceAllButton: {
      updateUndoBuffer();
      const int shown = CurrentPage;
      DisplayPageInScore(1, false, true);
      g_FindAndReplace_EditRectN = 0;
      g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd = 0;
      g_FindAndReplace_SearchedFromBeginning = true;
      int count = 0, refused = 0;
      while (!Kbd_EscapePressed()) {
        if (!FindAndReplace_FindNext(nullptr, findKind, pattern, matchCase, wholeWord)) break;
        // Escape is looked at again because the find may have walked many pages; a match found by
        // then is left unreplaced.
        if (Kbd_EscapePressed()) break;
        if (FindAndReplace_Replace(replaceKind, replacement, false)) {
          ++count;
        } else {
          // A match whose replacement does not fit is passed over and counted apart.
          ++refused;
        }
      }
      if (count == 0) currUndoStored = true;
      if (CurrentPage != shown) DisplayPageInScore(shown, false, true);
      const std::u16string report = Msgs_Format(count == 1 ? kMsgReplacedOne : kMsgReplacedCount, count);
      if (refused > 0) Msgs_Report(0, (report + u" " + Msgs_Format(kMsgReplacedRefused, refused)).c_str());
      else Msgs_Report(0, report.c_str());
      return true;
    }
    default: return true;
  }
}
