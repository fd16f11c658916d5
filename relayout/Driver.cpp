/*
 * Replaces the open score with a new layout of its chosen staves, and brings the old one back when
 * no layout succeeds. extractParts checks the rows, gathers the stave properties and has the music
 * decoded into the tracks of tonquillTracks. makeKantelo then holds the old score in memory,
 * deletes it and tries up to five layouts. An attempt calls createPage for page after page, which
 * moves the positions in LayoutVariables through the tracks. Stave and voice counts must be set
 * before findFirstValues, and its positions before setOpeningSignatures, since each step reads
 * what the one before it left.
 */
#include "relayout/Driver.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "document/ProgressDialogHooks.h"
#include "document/SameTime.h"
#include "document/ScoreCopy.h"
#include "document/ScoreEditorHooks.h"
#include "document/ScoreMemory.h"
#include "document/ScoreWindowHooks.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "document/UndoRing.h"
#include "document/ShellHooks.h"
#include "pages/ScanNames.h"
#include "pages/ScoreDeletion.h"
#include "platform/Choices.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "platform/Time.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingSession.h"
#include "records/ScoreDocument.h"
#include "relayout/LayoutSteps.h"
#include "relayout/PageOutput.h"
#include "relayout/PagePlanning.h"
#include "relayout/Transposition.h"
#include "relayout/ValueTiming.h"

namespace {

constexpr int kNoPageFolder = 0xFFFF;

// Capped at the size of the fixed per-track arrays, so that every index below it is valid in them.
uint32_t trackCount() { return std::min<uint32_t>(tonquillTracks.numTracks, kMaxNoteTracks); }
// A track left out keeps its index, so loops run over all tracks and skip it with this test.
bool inUse(uint32_t t) { return (tonquillTracks.tracks[t].trackFlags & kTrackLeftOut) == 0; }

// Whether stave channel `channel` holds notes of voice 3 or 4 (voice bits 2 or 3).
bool holdsUpperVoiceNotes(int channel) {
  if (channel < 1 || channel >= kScoreChannels || !manuscriptArea[channel]) return false;
  ChannelWalker w(manuscriptArea[channel], manuscriptPtr[channel], CurrentScoreVersion);
  while (!w.atEnd()) {
    const uint8_t* o = w.object();
    // Voices count from 0 here, so 2 and 3 are the third and fourth. The length is tested first so
    // that noteVoice is not asked about a shorter object.
    if (objectClass(o[0]) == kClassNote && w.objectLength() >= 5 && noteVoice(o) >= 2) return true;
    if (!w.next()) break;
  }
  return false;
}

// The old score, kept aside in memory from before its deletion until the new score is complete:
// its document and what deleting it resets besides.
struct HeldScore {
  ScoreDocument doc;
  int32_t scoreStaves = 0, pageWidth = 0, pageHeight = 0, pageOffsetX = 0, pageOffsetY = 0, scanEntry = -1;
  bool image = false, saved = false, locked = true;
  char16_t checked[kProgramPathBuffer] = {};
  char16_t lastScan[kLastScanNameUnits] = {};
  // The temporary data file of each page (its staves and boxes), which the deletion wipes: the
  // page folder and the file's bytes.
  std::vector<std::pair<int, std::vector<uint8_t>>> pageData;
  // Puts the bars marked with rhythm errors back.
  std::function<void()> badBars;
};

// Must run while the old score is still whole. It fails only when the document cannot be copied,
// and makeKantelo then returns before deleting anything.
bool HoldScore(HeldScore& held) {
  if (!CopyScoreDocument(g_Document, held.doc)) return false;
  held.scoreStaves = openScan.scoreStaves;
  held.pageWidth = openScan.pageWidth;
  held.pageHeight = openScan.pageHeight;
  held.pageOffsetX = openScan.pageOffsetX;
  held.pageOffsetY = openScan.pageOffsetY;
  held.scanEntry = openScan.scanEntry;
  held.image = imageexists;
  held.saved = outputSaved;
  held.locked = uneditable;
  std::copy(std::begin(ManFileChecked), std::end(ManFileChecked), held.checked);
  std::copy(std::begin(lastScName), std::end(lastScName), held.lastScan);
  // A page without a folder, or whose data cannot be read, gets no entry, and PutBackScore then
  // writes nothing for it.
  for (int p = 0; p < std::min(NumPages, kMaxPages); ++p) {
    const int folder = PageList[p].folder;
    std::vector<uint8_t> bytes;
    if (folder != kNoPageFolder && readPageData(folder, bytes))
      held.pageData.emplace_back(folder, std::move(bytes));
  }
  held.badBars = holdBadBars();
  return true;
}

// Puts the held score back in place of whatever the failed attempts left, as it was before the
// re-layout began.
void PutBackScore(HeldScore& held) {
  // After the swap held.doc contains what the last attempt left, and clear() drops it. This uses
  // up the held copy, so a HeldScore can be put back only once.
  g_Document.swap(held.doc);
  held.doc.clear();
  openScan.scoreStaves = held.scoreStaves;
  openScan.pageWidth = held.pageWidth;
  openScan.pageHeight = held.pageHeight;
  openScan.pageOffsetX = held.pageOffsetX;
  openScan.pageOffsetY = held.pageOffsetY;
  openScan.scanEntry = held.scanEntry;
  imageexists = held.image;
  uneditable = held.locked;
  std::copy(std::begin(held.checked), std::end(held.checked), ManFileChecked);
  std::copy(std::begin(held.lastScan), std::end(held.lastScan), lastScName);
  setExportDefaultNames(manscrptPath);
  outputSaved = held.saved;
  setSaved(held.saved);
  for (const auto& [folder, bytes] : held.pageData) writePageData(folder, bytes);
  held.pageData.clear();
  // Calling an empty std::function would throw, hence the test.
  if (held.badBars) held.badBars();
}

}  // namespace

// Works in two passes: calculateCoefficients plans the systems on copies of the layout state and
// the pending flag, then renderPage writes them starting from the untouched originals. Planning on
// lv itself would make the writing start where the plan ended.
bool createPage(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                signed char* transpose, uint32_t pageIndex, const AbsolutePageData* pageData, bool* failed) {
  *failed = false;
  // Page width is in 0.2 mm, margins in mm, and the result in layout units that shrink with the
  // stave. A width of 1050 is 210 mm, less 25 and 20 leaves 165 mm; at stave height 6 a unit is
  // 0.75 mm, which gives 220 units. At 4.5 the same line has about 293, so more music fits.
  const double width =
      (openScan.pageWidth / 5.0 - g_MarginLeft - g_MarginRight) / (g_staveHeight * 0.75 / 6.0);
  auto copy = std::make_unique<LayoutVariables>();
  copyLayoutVariables(copy.get(), lv);
  bool pendingCopy = *timeSigPending;
  SystemPlan systems;
  int16_t rowHeights[kPlanRows] = {}, rowTops[kPlanRows] = {};
  const auto planning = std::chrono::steady_clock::now();
  calculateCoefficients(copy.get(), startPos, &pendingCopy, transpose, width, &systems, rowHeights, rowTops,
                        pageIndex);
  g_LastRescore.planningSeconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - planning).count();
  // No system could be planned. *failed stays false, but lv has not moved, so the page loop in
  // makeKantelo sees no progress and ends the attempt.
  if (systems.empty()) return false;
  initSystemStave();
  setupTempManuscriptAreas();
  bool finished = false;
  if (renderPage(lv, startPos, timeSigPending, transpose, width, &systems, rowHeights, rowTops, pageData,
                 &finished) != PageWrite::kWritten) {
    *failed = true;
    return false;
  }
  return finished;
}

void countStavesAndVoices() {
  g_numStavesPerSystem = 0;
  g_numTotalVoices = 0;
  for (uint32_t t = 0; t < trackCount(); ++t) {
    NoteTrack& track = tonquillTracks.tracks[t];
    if (track.numStaves == 0) track.numStaves = 1;
    // Set before the test below, so a track left out also gets a number: that of the next stave to
    // be counted.
    g_staveNumForTrack[t] = g_numStavesPerSystem;
    if (!inUse(t)) continue;
    for (uint32_t s = 0; s < track.numStaves; ++s) g_trackForStaveNum[g_numStavesPerSystem++] = int32_t(t);
    g_numVoices[t] = 1;
    for (uint32_t i = 0; i < track.numNotes; ++i) {
      const NotesFound& e = track.notes[i];
      // Only present events of the first two voices count. One event with voice 1 is enough to
      // raise its stave to two voices; without one the stave keeps the single voice set above.
      if (!TQNotePresent(&e, int32_t(t), 0.0f) || e.voice > 1) continue;
      const uint32_t stave = t + e.staveInTrack;
      if (stave < kMaxNoteTracks) g_numVoices[stave] = uint8_t(std::max<int>(g_numVoices[stave], e.voice + 1));
    }
    g_numTotalVoices += g_numVoices[t];
  }
}

// Expects notePos and startPos to be zero on entry, as they are at the start of an attempt. With
// events of voices 0, 0, 1, voice 1 stops at index 2 and its startPos is 2 as well. A voice that
// finds nothing ends at numNotes, which later steps must test before reading an event.
void findFirstValues(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], uint32_t t) {
  const NoteTrack& track = tonquillTracks.tracks[t];
  for (int v = 0; v < g_numVoices[t] && v < 2; ++v) {
    uint32_t& pos = lv->notePos[t][0][v];
    while (pos < track.numNotes &&
           (!TQNotePresent(&track.notes[pos], int32_t(t), 0.0f) || track.notes[pos].staveInTrack != 0 ||
            track.notes[pos].voice != v || track.notes[pos].numRestDurations == -1)) {
      ++pos;
      ++startPos[t][0][v];
    }
  }
}

void setOpeningSignatures(LayoutVariables* lv, uint32_t t) {
  lv->timeSigNum = lv->timeSigDen = 4;
  // Clef numbers here are one above the code stored in a clef object, as the + 1 below shows, so
  // this default 2 matches the stored code 1.
  lv->clef[t].current = Clef{2, 0};
  const NoteTrack& track = tonquillTracks.tracks[t];
  for (int v = 0; v < g_numVoices[t] && v < 2; ++v) {
    const uint32_t pos = lv->notePos[t][0][v];
    if (pos >= track.numNotes) continue;
    const NotesFound& e = track.notes[pos];
    // The rests of an event come before its notes in time, so the first rest, if there is one,
    // carries the opening objects.
    const TQNotationNoteDuration* entry = e.numRestDurations > 0   ? &e.restDurations[0]
                                          : e.numNoteDurations > 0 ? &e.noteDurations[0]
                                                                   : nullptr;
    if (!entry || !entry->objects) continue;
    // The walk covers only the objects that stand before the value, so a clef change after it does
    // not count as the opening one. They are read in the version they were decoded in, which
    // makeKantelo puts in g_RescoreObjectsVersion beforehand.
    ChannelWalker w(entry->objects, int32_t(objectsBeforeValue(*entry)), g_RescoreObjectsVersion);
    while (!w.atEnd()) {
      const uint8_t* o = w.object();
      const int32_t len = w.objectLength();
      if (len <= 0) break;
      if (objectClass(o[0]) == kClassClef && len >= 2) lv->clef[t].current = Clef{clefCode(o) + 1, o[1] & 7};
      if (objectClass(o[0]) == kClassKeySig && !(o[0] & 0x80)) lv->keySig[t] = keySignatureValue(o[0]);
      if (objectClass(o[0]) == kClassTimeSig && len >= 2) {
        lv->timeSigNum = timeSigNumerator(o);
        // The low three bits count down from 128: code 5 gives 1 << 2 = 4, code 4 gives 1 << 3 =
        // 8. When several signatures stand here, the last one wins.
        lv->timeSigDen = 1 << (7 - (o[1] & 7));
      }
      if (!w.next()) break;
    }
  }
}

// Runs the layout attempts between holding the old score and either keeping the new one or putting
// the old one back. The result is not returned but left in g_LastRescore, which is blanked at the
// start, so that an early return reads as not written.
void makeKantelo(bool keepScoreState, const ReScorePageSize* size, bool portrait, RSStaveTypes* types,
                 int32_t* barTypes, AbsolutePageData* pageData, const uint32_t* barLengths) {
  g_Rescoring = true;
  g_FromTonquillFormat = true;
  const auto started = std::chrono::steady_clock::now();
  g_LastRescore = RescoreOutcome{};
  g_RescoreTrialLayouts = 0;

  // Nothing to lay out: the old score stays.
  bool anyEvent = false;
  for (uint32_t t = 0; t < trackCount(); ++t)
    if (inUse(t) && tonquillTracks.tracks[t].numNotes > 0) anyEvent = true;
  if (!anyEvent) return;

  // The values' objects were decoded in the old score's version.
  const uint8_t decodedVersion = CurrentScoreVersion;
  // The old score is kept aside until the new one is complete (a score that cannot be kept is
  // not deleted); a failure puts it back whole.
  auto held = std::make_unique<HeldScore>();
  if (!HoldScore(*held)) return;
  // The tracks must be decoded by now, since this removes the score they came from. When the
  // deletion is refused, nothing has been changed that would need putting back.
  if (!scoredeletion::DeleteScore(kMsgRescoreSaveFirst, size == nullptr)) return;
  openScan.scanEntry = -1;
  imageexists = false;

  // The counts depend only on the tracks, not on stave size or page, so one call serves all
  // attempts.
  countStavesAndVoices();

  CurrentScoreVersion = OutputScoreVersion;
  g_RescoreObjectsVersion = decodedVersion;
  char16_t progressText[256] = {};
  Msgs_Lookup(kMsgRescoreProgress, progressText, 256);
  const uint32_t startTime = Time_Monotonic();
  g_staveHeight = 6.0;
  // The conversion into stave channels and the page finishing read the preference from the
  // reading session's copy: both are cleared, so that the pages are written as laid out, with no
  // rhythm correction (whose voice search would give notes voices by their stems) and no
  // time-signature placeholders.
  const uint8_t savedCorrection = AdvancedCorrection;
  const uint8_t savedSessionCorrection = readSession.AdvancedCorrection;
  AdvancedCorrection = 0;
  readSession.AdvancedCorrection = 0;
  bool progressOpen = false;
  bool done = false;
  int attempt = 0;
  auto lv = std::make_unique<LayoutVariables>();
  for (; attempt < 5 && !done; ++attempt) {
    // Stave heights run 6, 4.5, 3.375 and about 2.53. The fifth attempt keeps the last height but
    // turns measured row heights off.
    if (attempt >= 1 && attempt <= 3) g_staveHeight *= 0.75;
    const bool measured = attempt < 4;
    // Every attempt starts from the standard margins; the first page sets its own.
    g_MarginLeft = 25;
    g_MarginRight = 20;
    g_MarginTop = g_MarginBottom = 20;
    SetPageData(size, portrait);
    // Not even one system fits between the margins. Nothing has been written yet, so the attempt
    // is skipped without a deletion and the next, smaller height is tried.
    if (calcMinSystemHeight(g_staveHeight) > openScan.pageHeight / 5.0 - g_MarginTop - g_MarginBottom) continue;
    *lv = LayoutVariables{};
    lv->measuredHeights = measured;
    uint32_t startPos[kMaxNoteTracks][1][2] = {};
    for (uint32_t t = 0; t < trackCount(); ++t) {
      if (!inUse(t)) continue;
      const NoteTrack& track = tonquillTracks.tracks[t];
      findFirstValues(lv.get(), startPos, t);
      if (types) {
        lv->numLines[t] = types->numLines[t];
        lv->tabStave[t] = types->tab[t];
        lv->smallStave[t] = types->small[t];
        std::memcpy(lv->staveName[t], types->name[t], sizeof lv->staveName[t]);
      } else {
        lv->numLines[t] = 5;
        std::memcpy(lv->staveName[t], track.instrumentName, sizeof lv->staveName[t]);
      }
    }
    for (int b = 0; b < kMaxBarTypes; ++b) lv->barTypes[b] = barTypes ? barTypes[b] : '0';
    for (int b = 0; b < kMaxBarTypes; ++b) lv->barLengths[b] = barLengths ? barLengths[b] : 0;
    signed char transpose[kMaxNoteTracks] = {};
    for (uint32_t t = 0; t < trackCount(); ++t) {
      if (!inUse(t)) continue;
      transpose[t] = static_cast<signed char>(-instrumentTransposition(tonquillTracks.tracks[t].instrumentName));
    }
    // The opening signatures from each voice's first entry.
    for (uint32_t t = 0; t < trackCount(); ++t)
      if (inUse(t)) setOpeningSignatures(lv.get(), t);
    uint32_t total = 0;
    for (uint32_t t = 0; t < trackCount(); ++t) total += tonquillTracks.tracks[t].numNotes;
    const uint32_t half = total / 2;
    bool timeSigPending = false;
    bool failed = false;
    for (uint32_t pageIndex = 0;; ++pageIndex) {
      auto before = std::make_unique<LayoutVariables>();
      copyLayoutVariables(before.get(), lv.get());
      done = createPage(lv.get(), startPos, &timeSigPending, transpose, pageIndex, pageData, &failed);
      if (failed) {
        done = false;
        break;
      }
      uint32_t progress = 0;
      // notePos is an index into all events of the track, whichever voice they belong to, so the
      // first voice's index alone can be set against the total of numNotes.
      for (uint32_t t = 0; t < trackCount(); ++t) progress += lv->notePos[t][0][0];
      // The dialog opens only if the work has already taken a while and at most half the events
      // are done, so a short job shows none.
      if (!progressOpen && Time_Monotonic() - startTime > 49 && progress <= half) {
        OpenProgressDialog(progressText, false, false, true);
        progressOpen = true;
      }
      if (progressOpen && total > 0) UpdateProgressDialog(int(progress * 100 / total));
      // A page that moved no voice would be repeated for ever; leaving here with done still false
      // makes the attempt count as failed.
      if (compareNotes(lv.get(), before.get()) == 0 || done) break;
    }
    // Clears the pages this attempt wrote, so that the next one does not add to them.
    if (!done) scoredeletion::DeleteScore(-1, size == nullptr);
    else g_LastRescore.staveHeight = g_staveHeight;
    // The progress dialog is closed before the message is reported.
    if (done && !measured && progressOpen) {
      CloseProgressDialog();
      progressOpen = false;
    }
    if (done && !measured) Msgs_Report(0, kMsgRescoreFixedHeights);
  }
  // The loop has already stepped attempt on, so this is a count: 1 after success at the first
  // height, 5 when all failed.
  g_LastRescore.attempts = attempt;
  g_LastRescore.written = done;
  if (!done) {
    if (progressOpen) CloseProgressDialog();
    progressOpen = false;
    Msgs_Report(0, kMsgRescoreFailed);
    // The backup written at the start may be stale or missing when its write failed: the old
    // score comes back from memory.
    PutBackScore(*held);
    g_LastRescore.restored = true;
  }
  g_RescoreObjectsVersion = CurrentScoreVersion;
  // Reached after success and failure alike. The early returns above come before the preferences
  // are cleared, so a new return in between would have to restore them.
  AdvancedCorrection = savedCorrection;
  readSession.AdvancedCorrection = savedSessionCorrection;
  setupPageBorders();
  // After a failure this is skipped, because the restored score has its own saved state back and
  // must not be marked as changed.
  if (!keepScoreState && done) {
    currStave = -1;
    setSaved(false);
    if (!size) resetUndoBuffer();
    scoredeletion::makeBackup(true, false);
    CurrentPage = 1;
  }
  if (progressOpen) CloseProgressDialog();
  g_LastRescore.trialLayouts = g_RescoreTrialLayouts;
  g_LastRescore.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

bool extractParts(RescoreStaves* rows, uint32_t count, const ReScorePageSize* size, bool portrait) {
  g_AutoPageMarginsCurrentScore = false;
  auto types = std::make_unique<RSStaveTypes>();
  std::vector<int> chosen;  // the stave channel of each new stave, in row order
  std::vector<uint32_t> chosenRows;
  // chosen and chosenRows grow together, so entry k of both describes new stave k + 1. Choosing
  // rows 0 and 2 makes them staves 1 and 2.
  for (uint32_t j = 0; j < count; ++j) {
    if (rows[j].voiceMask == 0) continue;
    const int channel = rows[j].staveNumber;
    if ((rows[j].voiceMask & 0x0C) && holdsUpperVoiceNotes(channel)) {
      Msgs_Report(0, kMsgRescoreUpperVoices, channel);
      return false;
    }
    chosen.push_back(channel);
    chosenRows.push_back(j);
  }
  if (chosen.empty()) return false;
  if (chosen.size() > size_t(kMaxRescoreRows)) {
    Msgs_Report(0, kMsgRescoreTooManyRows);
    return false;
  }
  // Gathered now because makeKantelo deletes the old score before it needs them. They are stored
  // by new stave index, not by old channel.
  for (size_t k = 0; k < chosen.size(); ++k) {
    const int c = std::clamp(chosen[k], 0, kChannelSlots - 1);
    types->numLines[k] = StaveNumLines[c];
    types->tab[k] = TabStave[c];
    types->small[k] = SmallStave[c];
    std::memcpy(types->name[k], StaveInstrument[c], sizeof types->name[k]);
  }
  g_Rescoring = true;
  Hourglass_On();
  // The undo entry and the backup are taken while the old score is still in place.
  updateUndoBuffer();
  scoredeletion::makeBackup(true, false);
  std::vector<int32_t> barTypes(kMaxBarTypes, 0);
  // KTFormatDecode writes only the shortened bars, so the zeros set here are what marks all the
  // others.
  std::vector<uint32_t> barLengths(kMaxBarTypes, 0);
  AbsolutePageData pageData;
  const bool decoded = KTFormatDecode(rows, int(count), barTypes.data(), &pageData, barLengths.data());
  Hourglass_Off();
  if (decoded) makeKantelo(false, size, portrait, types.get(), barTypes.data(), &pageData, barLengths.data());
  // New stave k comes from chosen row k: its tails are recomputed when voices were left out.
  if (g_LastRescore.written) {
    for (size_t k = 0; k < chosenRows.size(); ++k) {
      const RescoreStaves& row = rows[chosenRows[k]];
      if (types->tab[k]) continue;
      // With voices 1 and 2 present (3) and only the first chosen (1), the masks differ and the
      // tails are recomputed. When both were taken, they stay as they are.
      if ((row.voiceMask & 0x03) != (row.voicesPresent & 0x03)) updateNoteTailDirectionsInStave(int(k) + 1, 0);
    }
  }
  std::free(pageData.textBytes);
  // The tracks are needed until makeKantelo has finished with its last attempt, so they go only
  // here.
  TQRemoveAllTracks(false, false);
  g_Rescoring = false;
  // True means the choice was accepted, not that a new score was written.
  return true;
}
