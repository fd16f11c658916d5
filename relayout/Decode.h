// Taking the score apart for the re-layout: each chosen stave's channel becomes one note track of
// timed events (notes of chords, and the rests of its voices before them) with exact timing in
// beat units (1/1024 of a whole note), tuplet ratios, and every other object of the channel
// (clefs, keys, time signatures, groups, texts) carried by the value it belongs to. The voices
// are kept in step with implicit rests; a system in which a stave is empty becomes one rest over
// the bars of that system. The barline ending each bar and the page texts and geometry are
// recorded for the new pages.
#pragma once
#include <cstdint>
#include <vector>

#include "Code/FileExporting/BeatCounter.h"
#include "relayout/NoteTracks.h"

// One row of the Rescore dialog.
struct RescoreStaves {
  int32_t staveNumber = 0;    // stave channel 1..12
  uint8_t voiceMask = 0;      // bit 0 first voice, bit 1 second voice; 0 = not chosen
  uint8_t voicesPresent = 0;  // voices the stave has
  uint8_t flag = 0;
  char16_t label[128] = {};  // the name the dialog shows
};

// Page texts and geometry of the score, for the new pages (units of 0.2 mm).
struct AbsolutePageData {
  uint8_t* textBytes = nullptr;  // a copy of channel 0 (malloc)
  uint32_t textLength = 0;
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  int16_t margins[4] = {};       // top, left, bottom, right
};

// Tuplet state of one voice: its base is the ratio of real to written time (1/1 outside tuplets).
struct KTTupletInfo : public CBeatCounter {
  uint8_t unitCode;
  uint32_t remaining;
  uint32_t endTime;  // voice time at which the tuplet ends; 0 = no tuplet
  bool starting;     // the next value is the tuplet's first
  KTTupletInfo() : CBeatCounter() {}
  CBeatCounter& ratio() { return *this; }
  const CBeatCounter& ratio() const { return *this; }
};

// The most rows that get a track.
constexpr int kMaxDecodedRows = kMaxNoteTracks;

// A link to one value's objects: (track, event, list, entry), never an address, since the event
// block of a track moves when it grows.
struct ValueLink {
  bool set = false;
  uint32_t track = 0;
  uint32_t event = 0;
  bool rest = false;
  int32_t entry = 0;
};

// Decodes the chosen rows (voiceMask not 0; at most five) into new note tracks in row order and
// fills barTypes (kMaxBarTypes entries) and pageData. barLengths, when given (kMaxBarTypes
// entries, zeroed by the caller), receives the length in beat units of each bar kept shorter than
// its time signature (a pick-up and the bar completing it), the longest over the staves; other
// bars keep 0. False, with message 494 shown and the tracks it added removed, when a track cannot
// grow.
bool KTFormatDecode(const RescoreStaves* rows, int rowCount, int32_t* barTypes, AbsolutePageData* pageData,
                    uint32_t* barLengths = nullptr);

// The first rest of a run of rests filling `length` units from `position` in a bar of the
// metre numerator / beat code; fills value's beat code and dots, returns the rest's units.
uint32_t calcRestDurationFromBeatUnits(TQNotationNoteDuration& value, uint32_t position, uint32_t length,
                                       int32_t numerator, int32_t code);

// Beat units of a beat code with dots.
uint32_t beatUnitsOf(int beatCode, int dots);

// The event of a voice slot that the next value goes into; -1 when the track cannot grow.
int32_t addTonquillNoteIfNecessary(uint32_t track, int slot, bool forRest);
// Appends a rest value to the voice slot's current event; false when the track cannot grow.
bool addTonquillRest(uint32_t track, int slot, int beatCode, int dots, int32_t barCount, KTTupletInfo& tuplet,
                     std::vector<uint8_t>* pending, ValueLink* lastLink, const uint8_t* restObject,
                     bool hidden);
