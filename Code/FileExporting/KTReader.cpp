/*
 * Walks the blocks of one stave channel from first to last and turns them into descriptions that
 * go to the OnRead handlers, which exporters and look-ahead readers build on. SetFirstBlock gives
 * the starting place and ReadScore runs the loop until a handler sets m_Finished. Chords and rests
 * pass through m_Timing, which holds the position of the voices in the bar, and through
 * m_SymbolManager, whose active tuplets scale their durations. At the end of a bar the padder
 * feeds rests back through the same handlers, so that padding and score music are timed alike.
 */
#include "Code/FileExporting/KTReader.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "records/ScoreDocument.h"
#include "document/StaveChannel.h"
#include "records/PageRecord.h"

namespace {

void Check(bool condition) { NIFF_ASSERT(condition, NiffDataError(), "score reader"); }

// Maps "all voices" (-1) to voice 0, so that the result can be used as the number of a single
// voice.
int32_t VoiceOf(int32_t voice) { return voice == -1 ? 0 : voice; }

// The barline subtype of a coda mark.
constexpr int kCodaMarkBarline = 9;

}  // namespace

// The clamp keeps a stave count from the score within the channel arrays, whatever value it holds.
int32_t KTStaveChannelsInUse() {
  return std::clamp(openScan.scoreStaves, 0, int32_t(kScoreChannels));
}

CKTReader::CKTReader() { m_Timing.Reset(); }

// ---- events ----

void CKTReader::PreOutputNewStaff(const CBarList& bars) {
  // The timing is reset before it receives the new bars. Clearing m_Finished matters as well:
  // while it is set, ReadScore does not enter its loop and NotifySymbolManager drops events.
  m_SymbolManager.PreOutputNewStaff();
  m_Timing.Reset();
  m_Timing.StartNewStaff(bars);
  m_Finished = false;
  m_SystemStarted = false;
  m_MusicRead = false;
}

void CKTReader::PreReadNewBlock() { NotifySymbolManager(CNiffEventPreReadNewBlock()); }

// The order matters here. The skip set by an overfull bar is lifted first, then the voices are
// brought to a common position and missing time is filled with rests. Those rests move the
// position again, so a second chunk is needed before m_Timing closes the bar.
void CKTReader::OnEndOfBar(KTBarlineType /*type*/) {
  m_SkipToEndOfBar = false;
  NotifySymbolManager(CNiffEventOnEndOfBar());
  PreOutputNewChunk(KTVoiceIDAll, false);
  CBarPadderNiff padder(*this);
  padder.PadOutBar(m_Timing, CBeatCounter(1, 128));
  PreOutputNewChunk(KTVoiceIDAll, false);
  m_Timing.OnEndOfBar();
}

void CKTReader::OnReadNotehead(const CNiffDescriptionChord& chord, int32_t note) {
  NotifySymbolManager(CNiffEventOnReadNotehead(VoiceOf(chord.GetVoiceID()), chord.GetNotePitch(note),
                                               chord.GetNoteLineForTies(note), chord.IsSmallNote(),
                                               chord.IsArrhythmicNote()));
  OutputNotehead(chord, note);
}

// Clefs, key signatures and time signatures apply to the whole staff, so the voices must stand at
// one position before one is placed.
void CKTReader::OnReadClef(uint8_t /*shape*/, int8_t /*staffStep*/, uint8_t /*octave*/) {
  PreOutputNewChunk(KTVoiceIDAll, false);
}

void CKTReader::OnReadKeySig(int8_t /*code*/) { PreOutputNewChunk(KTVoiceIDAll, false); }

void CKTReader::OnReadTimeSig(const FileExporting::CTimeSig& /*timeSig*/, bool /*invisible*/) {
  PreOutputNewChunk(KTVoiceIDAll, false);
}

// The stem goes first because it sets the chord's position and duration; the noteheads then belong
// to that place in time.
void CKTReader::OnReadChord(const CNiffDescriptionChord& chord) {
  OnReadNoteStem(chord);
  for (int32_t i = 0; i < chord.GetNoteCount(); ++i) OnReadNotehead(chord, i);
}

void CKTReader::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  NotifySymbolManager(CNiffEventOnReadStem(chord));
  PreOutputStemOrRest(chord.GetVoiceID(), chord.IsSameTime());
  OutputNoteStem(chord);
}

void CKTReader::OnReadRest(const CNiffDescriptionRest& rest) {
  NotifySymbolManager(CNiffEventOnReadRest(rest));
  PreOutputStemOrRest(rest.GetVoiceID(), rest.IsSameTime());
  OutputRest(rest);
  // A rest of 4 bars is followed by a text label made from the number 4; a rest of one bar gets no
  // label.
  if (rest.GetBarCount() > 1) {
    CNiffDescriptionTextLabel label;
    label.SetText(rest.GetBarCount(), GetCurrentStringOffset());
    OnReadText(label);
  }
}

// Moves the voice to its next position and opens a time slice only if that differs from the last
// one, so that events at the same moment share a slice. For all voices, voices 0 and 1 must agree,
// or the walk stops with an error; voice 0 then speaks for both.
void CKTReader::PreOutputNewChunk(int32_t voice, bool moveOn) {
  m_Timing.AdvancePosition(voice, moveOn);
  if (voice == KTVoiceIDAll) {
    NIFF_ASSERT(m_Timing.GetPosRelative(0) == m_Timing.GetPosRelative(1), NiffDataError(), "voices out of step");
  }
  const CBeatCounter position = m_Timing.GetPosRelative(VoiceOf(voice));
  if (position != m_Timing.GetLastTimeSlice()) OutputNewTimeSlice(position);
}

void CKTReader::OutputNoteStem(const CNiffDescriptionChord& chord) {
  OnOutputNewChordOrRest(chord.GetVoiceID(), chord.GetLogicalDuration());
}

void CKTReader::OutputRest(const CNiffDescriptionRest& rest) {
  OnOutputNewChordOrRest(rest.GetVoiceID(), rest.GetDuration());
}

void CKTReader::OutputNewTimeSlice(const CBeatCounter& position) { m_Timing.OnOutputTimeSlice(position); }

void CKTReader::NotifySymbolManager(const CNiffEvent& event) {
  if (!m_Finished) m_SymbolManager.OnEvent(event);
}

void CKTReader::NotifySymbolManager(const CNiffEventOnReadStem& event) {
  // The cast selects the overload for the base event. Without it this method would call itself
  // without end.
  NotifySymbolManager(static_cast<const CNiffEvent&>(event));
}

CNiffSymbolState* CKTReader::StartTuplet(const CNiffDescriptionTuplet& tuplet) {
  return m_SymbolManager.StartTuplet(tuplet, nullptr);
}

CNiffSymbolState* CKTReader::StartSlur(const CNiffDescriptionSlur& slur) { return m_SymbolManager.StartSlur(slur); }

void CKTReader::ReadTuplet(const uint8_t* block) {
  CNiffDescriptionTuplet tuplet;
  bool valid = false;
  // Two levels handle a bad tuplet. An error with the tolerated reason ends here and the tuplet is
  // left out; others go up to ReadHorGroup, which absorbs the tuplet reason and rethrows the rest.
  try {
    tuplet.ReadFromKTDoc(block, m_Stave, *this, &valid, AllowRecursion());
    if (valid) OnReadTuplet(tuplet);
  } catch (const CNiffWriterError& e) {
    if (e.GetReason() != kNiffErrorReasonTolerated) throw;
  }
}

void CKTReader::ReadSlur(const uint8_t* block) {
  CNiffDescriptionSlur slur;
  slur.ReadFromKTDoc(block, m_Stave, *this, AllowRecursion(), AllowRecursion());
  OnReadSlur(slur);
}

void CKTReader::ReadGuitarChordSymbolInfo(const uint8_t* block) {
  ReadText(block, new CNiffDescriptionTextGuitarChord);
}

void CKTReader::ReadGuitarChordGrid(const uint8_t* block) { ReadText(block, new CNiffDescriptionTextGuitarGrid); }

// ---- the walk ----

void CKTReader::SetFirstBlock(const uint8_t* block, int32_t stave) {
  // Only the channel number is tested here. The block pointer is tested when the walk or
  // WritableBlock measures it.
  NIFF_ASSERT(stave >= 0 && stave < KTStaveChannelsInUse(), NiffDataError(), "stave channel not in use");
  m_FirstBlock = block;
  m_CurrentBlock = block;
  m_Stave = stave;
}

// Each check protects the next: the channel number before it is used as an index, the pointers
// before they are compared, the position before the bytes are read. With 100 bytes used and a
// block at 90, the length is worked out within the remaining 10. A length of 0 must fail, since
// the walk would otherwise never move on.
int32_t CKTReader::CheckedBlockLength(const uint8_t* block) const {
  Check(m_Stave >= 0 && m_Stave < kScoreChannels);
  const uint8_t* start = manuscriptArea[m_Stave];
  Check(start != nullptr && block != nullptr);
  const int32_t used = manuscriptPtr[m_Stave];
  Check(block >= start && block < start + used);
  const int32_t length = objectLengthWithin(block, int32_t(start + used - block), CurrentScoreVersion);
  Check(length > 0);
  return length;
}

// Gives write access to a block that was passed as const, by applying its offset to the channel's
// own pointer. The length check comes first because the offset means something only inside the
// channel.
uint8_t* CKTReader::WritableBlock(const uint8_t* block) const {
  CheckedBlockLength(block);
  return manuscriptArea[m_Stave] + (block - manuscriptArea[m_Stave]);
}

// Starts again at the first block on each call. The first `skip` blocks are measured and passed
// over without any event, so a skip of 1 begins with the block after the first. There is no test
// for the end of the channel other than m_Finished; running past the used bytes throws in
// CheckedBlockLength.
void CKTReader::ReadScore(int32_t skip) {
  m_CurrentBlock = m_FirstBlock;
  while (!m_Finished) {
    const int32_t length = CheckedBlockLength(m_CurrentBlock);
    const uint8_t* block = m_CurrentBlock;
    // Places in the channel, which outlive a move of its memory.
    const ptrdiff_t first = m_FirstBlock - manuscriptArea[m_Stave];
    const ptrdiff_t at = block - manuscriptArea[m_Stave];
    // Cleared for each block, so that the flag tells only of a rewrite made while handling this
    // one.
    m_BlockRewritten = false;
    if (skip > 0) {
      --skip;
    } else {
      PreReadNewBlock();
      if (m_Finished) break;
      const int32_t type = KTDocInterface::ReadBlockType(block);
      if (type != kClassBarline) OnReadAnyMusic();
      switch (type) {
        case kClassBarline: ReadBarline(block); break;
        case kClassClef: ReadClef(block); break;
        case kClassKeySig: ReadKeySig(block); break;
        case kClassTimeSig: ReadTimeSig(block); break;
        case kClassNote:
          // After a chord or rest that does not fit, further chords, rests and groups are dropped
          // until OnEndOfBar. Clefs, signatures and texts in the same bar are still read.
          if (!m_SkipToEndOfBar) ReadChord(block);
          break;
        case kClassRest:
          if (!m_SkipToEndOfBar) ReadRest(block);
          break;
        case kClassGroup:
          if (!m_SkipToEndOfBar) ReadHorGroup(block);
          break;
        default: ReadMisc(block); break;
      }
    }
    // A rewritten block may have a new length and a new address, so both pointers are rebuilt from
    // the saved offsets and the block is measured again. The length taken before the rewrite would
    // lead into the middle of some block. This relies on the blocks before it keeping their
    // places.
    if (m_BlockRewritten) {
      m_BlockRewritten = false;
      m_FirstBlock = manuscriptArea[m_Stave] + first;
      m_CurrentBlock = manuscriptArea[m_Stave] + at;
      if (!m_Finished) m_CurrentBlock += CheckedBlockLength(m_CurrentBlock);
    } else if (!m_Finished) {
      m_CurrentBlock = block + length;
    }
  }
}

// ---- state ----

void CKTReader::InheritState(const CKTReader& other) {
  // Copies what a second reader needs to carry on from the same musical moment. The block pointers
  // and m_Finished are not copied, so the second reader has to be given its own starting block.
  m_SymbolManager = other.m_SymbolManager;
  m_Timing = other.m_Timing;
  m_SkipToEndOfBar = other.m_SkipToEndOfBar;
  m_MusicRead = other.m_MusicRead;
  m_SystemStarted = other.m_SystemStarted;
  m_Stave = other.m_Stave;
}

void CKTReader::InheritTimingInfo(const CKTTimingInfo& timing, bool skip, bool musicRead, bool systemStarted,
                                  int32_t stave) {
  // Like InheritState, but m_SymbolManager is left as it is, so tuplets active in the other reader
  // are not taken over.
  m_Timing = timing;
  m_SkipToEndOfBar = skip;
  m_MusicRead = musicRead;
  m_SystemStarted = systemStarted;
  m_Stave = stave;
}

void CKTReader::OnOutputNewChordOrRest(int32_t voice, const CBeatCounter& duration) {
  // The written duration is scaled by the active tuplet: with a ratio of 2/3, an eighth note takes
  // 1/12. From here on the system counts as started, so a start repeat no longer opens it but ends
  // a bar.
  m_Timing.OnOutputNewChordOrRest(voice, duration * m_SymbolManager.GetActiveTupletTransformationRatio(voice));
  m_SystemStarted = true;
}

void CKTReader::PreOutputStemOrRest(int32_t voice, bool sameTime) {
  // A chord or rest marked as sounding at the same time joins the last time slice instead of
  // moving its voice forward.
  if (sameTime) {
    m_Timing.AlignVoiceWithLastTimeSlice(voice);
  } else {
    PreOutputNewChunk(voice, true);
  }
}

// The call to PreReadNewBlock makes the padding rest look like a block of its own to the symbol
// manager, as if the walk had moved on after it.
void CKTReader::WritePaddingRest(const CNiffDescriptionRest& rest) {
  OnReadRest(rest);
  PreReadNewBlock();
}

// ---- block readers ----

void CKTReader::ReadBarline(const uint8_t* block) {
  // A coda mark is kept as a barline object beside the barline of its bar: it is a mark, not a
  // further end of bar (the MIDI export passes over it the same way).
  if (objectSubtype(block[0]) == kCodaMarkBarline) return;
  const KTBarlineType type = KTDocInterface::ReadBarlineType(block);
  // Before the first chord or rest of a system, a start repeat has no bar to close, so it is
  // written without padding or timing changes. Setting the flag makes a second one count as an end
  // of bar.
  if (type == KTBarlineStartRepeat && !m_SystemStarted) {
    WriteBarline(type);
    m_SystemStarted = true;
  } else if (KTDocInterface::SignifiesEndOfBar(type)) {
    OnEndOfBar(type);
  } else if (type == KTBarlineEndOfStaff) {
    // A system that stops in the middle of a bar gets a barline before the staff is closed, unless
    // bad timing is to be ignored. The two flags are cleared afterwards, because the next system
    // starts afresh.
    if (m_Timing.IsMidBar(m_MusicRead) && !IgnoreBadTiming()) AppendBarlineToStaff();
    OnEndOfStaff();
    m_MusicRead = false;
    m_SystemStarted = false;
  } else if (type == KTBarlineEndOfPage) {
    OnEndOfPage();
  } else {
    OnEndOfManuscript();
  }
}

void CKTReader::ReadClef(const uint8_t* block) {
  // The stave number indexes StaveNumLines and TabStave below, so it must be tested before either
  // is read.
  Check(m_Stave >= 0 && m_Stave < kChannelSlots);
  int32_t shape = 0, staffStep = 0, octave = 0;
  KTDocInterface::ReadClef(block, shape, staffStep, octave, StaveNumLines[m_Stave]);
  m_Transposable = KTDocInterface::IsClefTransposable(shape) && (TabStave[m_Stave] || StaveNumLines[m_Stave] == 5);
  OnReadClef(uint8_t(shape), int8_t(staffStep), uint8_t(octave));
}

void CKTReader::ReadKeySig(const uint8_t* block) {
  int32_t code = 0;
  KTDocInterface::ReadKeySig(block, code);
  // Bit 64 marks a hidden signature, which raises no event: code 67, three sharps plus 64, is
  // dropped.
  if (code & 0x40) return;
  OnReadKeySig(int8_t(code));
}

void CKTReader::ReadTimeSig(const uint8_t* block) {
  bool deleted = false, invisible = false;
  FileExporting::CTimeSig timeSig;
  KTDocInterface::ReadTimeSig(block, deleted, timeSig, invisible);
  if (deleted) return;
  OnReadTimeSig(timeSig, invisible);
}

void CKTReader::ReadChord(const uint8_t* block) {
  CNiffDescriptionChord chord;
  chord.ReadFromKTDoc(block, *this, m_Stave, AllowRecursion());
  // When bad timing is ignored, FitsInBar is not called at all, so it cannot set the skip flag
  // either.
  if (IgnoreBadTiming() || FitsInBar(chord.GetVoiceID(), chord.IsSameTime(), chord.GetLogicalDuration())) {
    OnReadChord(chord);
  }
}

void CKTReader::ReadRest(const uint8_t* block) {
  CNiffDescriptionRest rest;
  rest.ReadFromKTDoc(block, m_Timing.GetTimeSig());
  if (IgnoreBadTiming() || FitsInBar(rest.GetVoiceID(), rest.IsSameTime(), rest.GetDuration())) OnReadRest(rest);
}

// Tells whether the duration still fits from the place where the voice would start. It is not a
// pure query: on failure it sets m_SkipToEndOfBar, which affects all voices until the next end of
// bar.
bool CKTReader::FitsInBar(int32_t voice, bool sameTime, const CBeatCounter& duration) {
  // Where the chord or rest would start, worked out on a plain copy so that no pass's own
  // events run and this reader is not changed.
  CKTReader scratch(*this);
  scratch.PreOutputStemOrRest(voice, sameTime);
  // The test must use the same scaling as the output: a quarter note under a ratio of 2/3 is
  // tested as 1/6, and might be refused if it were tested as 1/4.
  const CBeatCounter ratio = m_SymbolManager.GetActiveTupletTransformationRatio(voice);
  if (scratch.m_Timing.CanOutputNoteOrRest(duration * ratio)) return true;
  m_SkipToEndOfBar = true;
  return false;
}

void CKTReader::ReadHorGroup(const uint8_t* block) {
  try {
    switch (KTDocInterface::ReadHorizGroupType(block)) {
      case 0: ReadTuplet(block); break;
      case 1: ReadSlur(block); break;
      case 2: ReadTie(block); break;
      case 10: ReadPedal(block); break;
      case 12: ReadOrnament(block); break;
      default: break;
    }
  } catch (const CNiffWriterError& e) {
    if (e.GetReason() != kNiffErrorReasonTuplet) throw;
  }
}

void CKTReader::ReadTie(const uint8_t* block) {
  KTDocInterface::ReadTie(block);
  OnReadTie();
}

void CKTReader::ReadPedal(const uint8_t* block) { OnReadPedal(block[3]); }

void CKTReader::ReadOrnament(const uint8_t* block) { OnReadOrnament(block[3]); }

// Takes ownership of `text`, which is freed even if reading throws. The handler gets a reference
// that lasts only for the call, so whoever needs the text later has to copy it, as AddLyric does.
void CKTReader::ReadText(const uint8_t* block, CNiffDescriptionText* text) {
  std::unique_ptr<CNiffDescriptionText> owned(text);
  owned->ReadFromKTDoc(block, GetCurrentStringOffset());
  OnReadText(*owned);
}

// One block can give two texts, the symbol and then the grid, or just one, or none.
void CKTReader::ReadGuitarChord(const uint8_t* block) {
  if (KTDocInterface::IsGuitarChordSymbolInfoPresent(block)) ReadGuitarChordSymbolInfo(block);
  if (KTDocInterface::DoesGuitarChordHaveFingeringInfo(block)) ReadGuitarChordGrid(block);
}

void CKTReader::ReadStaffPosition(const uint8_t* block) {
  PageOffset offset;
  KTDocInterface::ReadStaffPosition(block, offset.h, offset.v);
  OnReadStaffPosition(&offset);
}

void CKTReader::ReadHairpin(const uint8_t* block, uint8_t direction) {
  CNiffDescriptionHairpin hairpin;
  hairpin.SetDirection(direction);
  hairpin.ReadFromKTDoc(block);
  OnReadHairpin(hairpin);
}

// Subtypes without a case are passed over silently. Subtypes 18 and 19 differ only in the
// direction handed to the hairpin.
void CKTReader::ReadMisc(const uint8_t* block) {
  switch (KTDocInterface::ReadMiscBlockType(block)) {
    case 0: ReadText(block, new CNiffDescriptionTextMisc); break;
    case 1: ReadText(block, new CNiffDescriptionTextLyric(0)); break;
    case 4: ReadText(block, new CNiffDescriptionTextRehearsal); break;
    case 5: ReadText(block, new CNiffDescriptionTextTitle); break;
    case 6: ReadText(block, new CNiffDescriptionTextComposer); break;
    case 7: ReadText(block, new CNiffDescriptionTextLyricist); break;
    case 8: ReadText(block, new CNiffDescriptionTextCopyright); break;
    case 14: ReadGuitarChord(block); break;
    case 16: ReadStaffPosition(block); break;
    case 17: ReadText(block, new CNiffDescriptionTextGeneral); break;
    case 18: ReadHairpin(block, 2); break;
    case 19: ReadHairpin(block, 1); break;
    case 20: ReadText(block, new CNiffDescriptionTextPageNumber); break;
    case 21: ReadText(block, new CNiffDescriptionTextDynamic); break;
    case 22: ReadText(block, new CNiffDescriptionTextTechnique); break;
    case 23: ReadText(block, new CNiffDescriptionTextTempo); break;
    case 25: ReadText(block, new CNiffDescriptionTextSubtitle); break;
    default: break;
  }
}

// ---- padding ----

void CBarPadderNiff::WritePaddingRest(CKTTimingInfo& /*timing*/, const CBeatCounter& duration, int32_t voice) {
  // Once the reader has finished, no rests may be added behind the end of the output.
  if (m_Reader.IsFinished()) return;
  m_Reader.WritePaddingRest(CNiffDescriptionRest::Create(duration, voice));
}

// The rest lasts one whole bar of the current time signature, not the duration passed in: in 3/4
// it is a whole rest of length 3/4.
void CBarPadderNiff::PadFullBar(CKTTimingInfo& timing, const CBeatCounter& /*duration*/, int32_t voice) {
  if (m_Reader.IsFinished()) return;
  const FileExporting::CTimeSig& timeSig = timing.GetTimeSig();
  m_Reader.WritePaddingRest(
      CNiffDescriptionRest::CreateWhole(CBeatCounter(timeSig.GetNumerator(), timeSig.GetDenominator()), voice));
}

// ---- lyric verses ----

void CKTLyricList::AddLyric(const CNiffDescriptionTextLyric& lyric) {
  // The new lyric joins the list only after its verse is found and the others have been
  // renumbered; added earlier, it would be shifted along with them.
  auto* copy = new CNiffDescriptionTextLyric(lyric);
  const int32_t verse = DetermineVerseID(lyric);
  copy->SetVerseID(uint8_t(verse));
  PrepareToInsertNewVerse(verse);
  m_List.Add(copy);
}

// The verse is the number of lyrics with a greater vertical displacement. With 30 (verse 0) and 10
// (verse 1) in the list, a lyric at 20 gets verse 1, and PrepareToInsertNewVerse then moves the
// one at 10 to verse 2. A lyric level with an existing one goes before it.
int32_t CKTLyricList::DetermineVerseID(const CNiffDescriptionTextLyric& lyric) const {
  int32_t above = 0;
  for (CKTLyricListEntry* e = m_List.GetFirst(); e; e = e->GetNext()) {
    if (e->GetPrivateData()->GetVerticalDisplacement() > lyric.GetVerticalDisplacement()) ++above;
  }
  return above;
}

void CKTLyricList::PrepareToInsertNewVerse(int32_t verse) {
  for (CKTLyricListEntry* e = m_List.GetFirst(); e; e = e->GetNext()) {
    CNiffDescriptionTextLyric* lyric = e->GetPrivateData();
    if (lyric->GetVerseID() >= verse) lyric->SetVerseID(uint8_t(lyric->GetVerseID() + 1));
  }
}

// The list is in order of arrival, so it is searched once per verse number. This works because
// AddLyric shifts numbers to make room, which leaves each number from 0 to count - 1 used once.
void CKTLyricList::OutputToFile() {
  const int32_t count = m_List.GetCount();
  for (int32_t v = 0; v < count; ++v) {
    for (CKTLyricListEntry* e = m_List.GetFirst(); e; e = e->GetNext()) {
      if (e->GetPrivateData()->GetVerseID() == v) OutputLyricToFile(*e->GetPrivateData());
    }
  }
}
