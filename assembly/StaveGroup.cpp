#include "assembly/StaveGroup.h"

#include <algorithm>

#include "assembly/ChannelWriter.h"
#include "assembly/SymbolWriter.h"
#include "assembly/GuitarChords.h"
#include "assembly/NoteValues.h"
#include "assembly/PendingSteps.h"
#include "assembly/SlurLinks.h"
#include "assembly/NoteMarks.h"
#include "assembly/SlurTracing.h"
#include "assembly/TextTypes.h"
#include "reading/NoteCleanup.h"
#include "reading/Noteheads.h"
#include "records/ReadingGlobals.h"
#include "reading/ReadingState.h"
#include "reading/Barlines.h"
#include "reading/BigSymbols.h"
#include "reading/SymbolCleanup.h"
#include "assembly/ChordWriter.h"
#include "assembly/CleanUp.h"

namespace {

void installNoteGeometryHooks() {
  SymbolCleanupHooks::noteTailX.set(NoteTailX);
  SymbolCleanupHooks::removeAppend.set(removeAppend);
  SymbolCleanupHooks::removeNoteheadAppendOverlaps.set(removeNoteheadAppendOverlaps);
  SymbolCleanupHooks::objectCoords.set(getObjectCoords);
  SymbolCleanupHooks::overlappingNoteBeam.set(overlappingNoteBeam);
}

}  // namespace

void installBigSymbolSlurTieQuery() { g_BigSymbolSlurTie = EngineRectWithinSlurTie; }

void installSymbolCleanupHooks() {
  installNoteGeometryHooks();
  installBigSymbolSlurTieQuery();
}

bool FinishStaveGroup(char* image, char* workCopy, int widthWordsMinus1, int heightMinus1,
                      stave* staves, int* nStaves, note* notes, int* nNotes, symbol* symbols,
                      int* nSymbols, slurtie* slurs, int* nSlurs, hairpin* hairpins,
                      int* nHairpins, text16* texts16, int* nTexts16, text256* texts256,
                      int* nTexts256, guitarframe* frames, int* nFrames, int first) {
  StaveGroup g{image,    workCopy, widthWordsMinus1, heightMinus1, staves,   nStaves,   notes,
               nNotes,   symbols,  nSymbols,         slurs,        nSlurs,   hairpins,  nHairpins,
               texts16,  nTexts16, texts256,         nTexts256,    frames,   nFrames,   first};

  // The reading passes below reach this part's note geometry through hooks; a read started
  // without the application (tools, tests) connects them here. The big-symbol search has run
  // before this point, so its slur test is left to whoever started the read.
  if (SymbolCleanupHooks::noteTailX.atDefault()) installNoteGeometryHooks();

  // Objects read from a page are never systems the re-layout built.
  g_FromTonquillFormat = false;

  activateCrossStaffInvisibleRests(staves, *nStaves, first, notes, *nNotes, symbols, *nSymbols);
  if (!FindNoteValues(g)) return false;
  removeNotesOverlappingMultirests(notes, *nNotes, symbols, *nSymbols);
  removeDoubleNotes(g, true);
  removeBarlineNoteOverlaps(g);
  removeBadCrotchets(g);
  removeSmallNotesOverlappingSymbols(g);
  removeObjectOverlaps(g);
  sortoutBarlines(reinterpret_cast<uint8_t*>(workCopy), widthWordsMinus1, symbols, *nSymbols, staves,
                  first, *nStaves, notes, *nNotes);
  removeNoteSymbolOverlaps(notes, *nNotes, symbols, *nSymbols, staves, *nStaves, first);
  setLowHighNotes(notes, *nNotes, 0);
  if (!FindNoteArticulation(reinterpret_cast<const uint8_t*>(workCopy), (widthWordsMinus1 + 1) * 4,
                            staves, *nStaves, notes, *nNotes, symbols, *nSymbols, first, texts16,
                            *nTexts16, texts256, *nTexts256))
    return false;
  if (!FindNoteAppenditures(g)) return false;
  if (!FindSlursTies(g)) return false;
  SetMultirestValues(g);
  APequalisechords(g, true);
  findTextTypes(g);
  if (!FindGuitarFrames(g)) return false;
  calcGuitarNoteDurations(g);
  insertGuitarRests(g);
  {
    // A long rest's bars depend on the time in force at it: a time signature before it on its
    // stave, else the one the systems converted before this one left.
    // The channels are walked for the earlier systems' time only when a long rest needs it.
    int inForce = -1;
    auto barTicksAt = [&](int slot, int x) {
      int n, d;
      if (timeSignatureBefore(symbols, *nSymbols, slot, x, n, d)) return n * 1024 / d;
      if (inForce < 0) {
        int numerator = -1, beatCode = -1;
        timeSignatureInForce(std::clamp(pageChannelCount(), 0, kLastStaveChannel + 1), numerator,
                             beatCode);
        inForce = numerator > 0 && beatCode >= 0 ? numerator * (8 << beatCode) : 0;
      }
      return inForce;
    };
    convertLongRests(staves, first, *nStaves, symbols, *nSymbols, notes, *nNotes, barTicksAt);
  }
  deleteStrangeSlurs(g);
  setSymbolSameTimeFlags(g);
  addDefaultMetronomeMark(g);
  if (!MakeInternalFormat(symbols, *nSymbols, notes, *nNotes, slurs, hairpins, texts16, nTexts16,
                          texts256, nTexts256, frames, nFrames, staves, first, *nStaves))
    return false;

  if (!g_ReadingUsingHNP.load(std::memory_order_relaxed)) updateGreyBlocks(-1);

  // The next group starts with empty arrays; texts and guitar frames stay for the whole page.
  *nNotes = 0;
  *nSymbols = 0;
  *nSlurs = 0;
  *nHairpins = 0;
  return true;
}
