/*
 * Passes each reader event to the open symbols by double dispatch: the event calls its own method
 * on the state, and the answer decides whether the active list keeps that state. Tuplets, slurs,
 * hairpins and ties need the order block start, read event, output event: the read marks a node,
 * the output writes its chunk, and the next block start counts it. The count is therefore still 0
 * while the first node is written. Beams count on the read event itself. Removing a state destroys
 * it, which in turn informs its event handler.
 */
#include "Code/FileExporting/NiffSymbolManager.h"

#include "Code/FileExporting/NiffApi.h"
#include "document/NiffWriterError.h"

namespace {
// Maps -1 to voice 0, so events from notes without a voice still match states on voice 0, among
// them hairpins, which answer 0 as their voice.
int32_t VoiceOf(int32_t voice) { return voice == -1 ? 0 : voice; }
}  // namespace

void CNiffSymbolEventHandler::OnError() { throw NiffDataError(); }

// ---- events ----

bool CNiffEventOnSpecificVoice::OnTrigger(CNiffSymbolState& state) const {
  // A state on another voice answers true here without being asked, since false would remove it
  // from the list.
  return state.IsOnVoice(m_Voice) ? NotifySymbol(state) : true;
}

bool CNiffEventPreReadNewBlock::NotifySymbol(CNiffSymbolState& state) const { return state.PreReadNewBlock(*this); }
bool CNiffEventOnEndOfBar::NotifySymbol(CNiffSymbolState& state) const { return state.OnEndOfBar(*this); }

CNiffEventOnReadStem::CNiffEventOnReadStem(const CNiffDescriptionChord& chord)
    : CNiffEventOnReadStem(chord.GetVoiceID(), chord.IsBeamed(), chord.IsStartOfBeam(), chord.GetNumNotesInBeam(),
                           chord.GetLogicalDuration(), chord.IsArrhythmicNote()) {}

CNiffEventOnReadStem::CNiffEventOnReadStem(int32_t voice, bool beamed, bool startOfBeam, int32_t notesInBeam,
                                           const CBeatCounter& logicalDuration, bool arrhythmic)
    : m_Beamed(beamed),
      m_StartOfBeam(startOfBeam),
      m_NotesInBeam(notesInBeam),
      m_Duration(logicalDuration),
      m_Arrhythmic(arrhythmic) {
  SetVoice(VoiceOf(voice));
}

bool CNiffEventOnReadStem::NotifySymbol(CNiffSymbolState& state) const { return state.OnReadStem(*this); }

CNiffEventOnOutputStem::CNiffEventOnOutputStem(const CNiffDescriptionChord& chord)
    : m_Beamed(chord.IsBeamed()), m_Arrhythmic(chord.IsArrhythmicNote()) {
  SetVoice(VoiceOf(chord.GetVoiceID()));
}

// Output events answer true whatever the state did: writing a chunk cannot end a symbol, only a
// read event, a block start or a bar end can.
bool CNiffEventOnOutputStem::NotifySymbol(CNiffSymbolState& state) const {
  state.OnOutputStem(*this);
  return true;
}

CNiffEventOnReadNotehead::CNiffEventOnReadNotehead(int32_t voice, int32_t pitch, int32_t line, bool small,
                                                   bool arrhythmic)
    : m_Pitch(pitch), m_Line(line), m_Small(small), m_Arrhythmic(arrhythmic) {
  SetVoice(VoiceOf(voice));
}

bool CNiffEventOnReadNotehead::NotifySymbol(CNiffSymbolState& state) const { return state.OnReadNotehead(*this); }

CNiffEventOnOutputNotehead::CNiffEventOnOutputNotehead(int32_t voice, int32_t pitch, int32_t line, bool grace)
    : m_Pitch(pitch), m_Line(line), m_Grace(grace) {
  SetVoice(VoiceOf(voice));
}

bool CNiffEventOnOutputNotehead::NotifySymbol(CNiffSymbolState& state) const {
  state.OnOutputNotehead(*this);
  return true;
}

CNiffEventOnReadRest::CNiffEventOnReadRest(const CNiffDescriptionRest& rest) : m_Duration(rest.GetDuration()) {
  SetVoice(VoiceOf(rest.GetVoiceID()));
}

bool CNiffEventOnReadRest::NotifySymbol(CNiffSymbolState& state) const { return state.OnReadRest(*this); }

CNiffEventOnOutputRest::CNiffEventOnOutputRest(const CNiffDescriptionRest& rest) {
  SetVoice(VoiceOf(rest.GetVoiceID()));
}

bool CNiffEventOnOutputRest::NotifySymbol(CNiffSymbolState& state) const {
  state.OnOutputRest(*this);
  return true;
}

// ---- states ----

CNiffSymbolState::CNiffSymbolState(int32_t symbolId, uint8_t totalNodes, CNiffSymbolEventHandler* handler)
    : m_SymbolId(symbolId), m_TotalNodes(totalNodes) {
  NIFF_ASSERT(totalNodes != 0, NiffDataError(), "symbol without nodes");
  RegisterEventHandler(handler);
}

// The copy points at its own default handler. Copying the other state's pointer would leave it
// reporting to a handler inside an object that may be destroyed first.
CNiffSymbolState::CNiffSymbolState(const CNiffSymbolState& other)
    : CNiffSymbolManagerDebugger(other),
      m_NodeCount(other.m_NodeCount),
      m_SymbolId(other.m_SymbolId),
      m_TotalNodes(other.m_TotalNodes),
      m_DefaultHandler(other.m_DefaultHandler) {
  RegisterEventHandler(nullptr);
}

// Runs for every removal, including a reset of the list, so expiry does not prove that all nodes
// were written. A handler passed in from outside must outlive the state.
CNiffSymbolState::~CNiffSymbolState() { m_Handler->OnExpire(); }

void CNiffSymbolState::RegisterEventHandler(CNiffSymbolEventHandler* handler) {
  m_Handler = handler ? handler : &m_DefaultHandler;
}

// Call it straight after writing the symbol's chunk, because tags go into the chunk that is still
// open. The node total is passed for node 0 only; later nodes pass 0.
void CNiffSymbolState::OutputMultiNodeTags() const {
  NiffApi_WriteTagMultiNodeSymbolTags(m_SymbolId, m_NodeCount == 0 ? m_TotalNodes : 0);
}

bool CNiffSymbolState::OnOutputNode() {
  NIFF_ASSERT(!HasSymbolExpired(), NiffDataError(), "node after the symbol expired");
  m_Handler->OnOutputNode();
  ++m_NodeCount;
  return !HasSymbolExpired();
}

// The flag is cleared first, so one marked note counts once. With nothing pending the symbol
// simply goes on.
bool CNiffSymbolState::CountPendingNode(bool& pending) {
  if (!pending) return true;
  pending = false;
  return OnOutputNode();
}

// The count must equal the number of stems before the current one when the output event comes, so
// the state has to be added after the read event of its first stem. Three notes then write 0/2,
// 1/1 and 2/0 (parts to left/right), and the next rhythmic stem in the voice brings the count to 3
// and removes the beam.
bool CNiffSymbolStateBeam::OnReadStem(const CNiffEventOnReadStem& event) {
  if (event.IsArrhythmic()) return true;
  NIFF_ASSERT(m_TotalNodes - m_NodeCount - 1 >= 0, NiffDataError(), "beam node beyond its end");
  const bool continues = OnOutputNode();
  // An unbeamed stem is an error only while the beam still has notes to come. The return is
  // reached when the handler records the error instead of throwing.
  if (continues && !event.IsBeamed()) {
    OnError();
    return false;
  }
  return continues;
}

void CNiffSymbolStateBeam::OnOutputStem(const CNiffEventOnOutputStem& event) {
  if (event.IsArrhythmic()) return;
  if (!event.IsBeamed()) {
    OnError();
    return;
  }
  NiffApi_WriteBeam(m_NodeCount, m_TotalNodes - m_NodeCount - 1);
  OutputMultiNodeTags();
}

CNiffSymbolStateTuplet::CNiffSymbolStateTuplet(int32_t symbolId, const CNiffDescriptionTuplet& tuplet,
                                               CNiffSymbolEventHandler* handler)
    : CNiffSymbolState(symbolId, tuplet.GetTotalParts(), handler),
      m_Tuplet(tuplet),
      m_Remaining(tuplet.GetRatioCD()) {}

// With AB 3/8 and CD 2/8 the ratio is 2/3, so a written 1/8 counts as 1/12 and three of them fill
// the 2/8.
CBeatCounter CNiffSymbolStateTuplet::GetTransformationRatio() const {
  const FileExporting::CTimeSig& ab = m_Tuplet.GetRatioAB();
  return m_Tuplet.GetRatioCD() / CBeatCounter(ab.GetNumerator(), ab.GetDenominator());
}

void CNiffSymbolStateTuplet::OnRead(const CBeatCounter& duration) {
  // Notes without a duration take no share of the tuplet and get no node.
  if (!duration) return;
  m_Pending = duration * GetTransformationRatio();
}

bool CNiffSymbolStateTuplet::OnReadStem(const CNiffEventOnReadStem& event) {
  OnRead(event.GetLogicalDuration());
  return true;
}

bool CNiffSymbolStateTuplet::OnReadRest(const CNiffEventOnReadRest& event) {
  OnRead(event.GetDuration());
  return true;
}

void CNiffSymbolStateTuplet::OnOutput() {
  if (!m_Pending) return;
  NiffApi_WriteTuplet();
  if (m_NodeCount == 0) {
    const FileExporting::CTimeSig& ab = m_Tuplet.GetRatioAB();
    RATIONAL ratioAB;
    ratioAB.numerator = int16_t(ab.GetNumerator());
    ratioAB.denominator = int16_t(ab.GetDenominator());
    NiffApi_WriteTagTupletDescription(ratioAB, RATIONAL(m_Tuplet.GetRatioCD()), m_Tuplet.GetGroupingSymbol());
  }
  OutputMultiNodeTags();
}

void CNiffSymbolStateTuplet::OnOutputStem(const CNiffEventOnOutputStem& /*event*/) { OnOutput(); }
void CNiffSymbolStateTuplet::OnOutputRest(const CNiffEventOnOutputRest& /*event*/) { OnOutput(); }

// The tuplet ends by duration, so the answer of OnOutputNode is ignored. In a 3/8 to 2/8 tuplet, a
// 1/4 and a 1/8 take 1/6 and 1/12, leaving nothing after two nodes. A node beyond the total parts
// is still an error.
bool CNiffSymbolStateTuplet::PreReadNewBlock(const CNiffEventPreReadNewBlock& /*event*/) {
  if (!m_Pending) return true;
  m_Remaining = m_Remaining - m_Pending;
  OnOutputNode();
  m_Pending = CBeatCounter();
  return m_Remaining > CBeatCounter();
}

// For a 3/4 slur over three quarters, the first note marks a node because nothing is used yet, the
// second only reports 2/4 as an endpoint, and the third reaches 0 and marks the last node. A note
// that overshoots marks a node but reports no endpoint. The answer stays true so that the chunk
// can still be written.
bool CNiffSymbolStateSpan::OnRead(const CBeatCounter& duration) {
  if (!duration) return true;
  if (m_Remaining == m_Full) m_NodePending = true;
  m_Remaining = m_Remaining - duration;
  if (m_Remaining >= CBeatCounter()) m_Handler->OnReadViableEndpoint(m_Full - m_Remaining);
  if (m_Remaining <= CBeatCounter()) m_NodePending = true;
  return true;
}

void CNiffSymbolStateSpan::OnOutput() {
  if (!m_NodePending) return;
  WriteChunk();
  if (m_NodeCount == 0) NiffApi_WriteTagTieDirection(1);
  OutputMultiNodeTags();
}

bool CNiffSymbolStateSpan::PreReadNewBlock(const CNiffEventPreReadNewBlock& /*event*/) {
  return CountPendingNode(m_NodePending);
}

void CNiffSymbolStateSlur::WriteChunk() const { NiffApi_WriteSlur(); }
void CNiffSymbolStateHairpin::WriteChunk() const { NiffApi_WriteHairpin(m_Hairpin.GetDirection()); }

bool CNiffSymbolStateTie::OnReadNotehead(const CNiffEventOnReadNotehead& event) {
  if (event.GetLine() == m_Line && !event.IsArrhythmic()) m_NodePending = true;
  return true;
}

// A notehead on the tie's line must have been marked by its read event; grace notes on that line
// are passed over.
void CNiffSymbolStateTie::OnOutputNotehead(const CNiffEventOnOutputNotehead& event) {
  if (event.GetLine() != m_Line || event.IsGraceNote()) return;
  if (!m_NodePending) {
    OnError();
    return;
  }
  NiffApi_WriteTie();
  if (m_NodeCount == 0) NiffApi_WriteTagTieDirection(2);
  OutputMultiNodeTags();
}

bool CNiffSymbolStateTie::PreReadNewBlock(const CNiffEventPreReadNewBlock& /*event*/) {
  return CountPendingNode(m_NodePending);
}

// The first stem seen is let through and the second removes the tie, so one whose end note never
// came on its line cannot catch a later chord.
bool CNiffSymbolStateTie::OnReadStem(const CNiffEventOnReadStem& /*event*/) {
  if (m_StemsSeen == 0) {
    m_StemsSeen = 1;
    return true;
  }
  return false;
}

// ---- list and manager ----

CNiffSymbolState* CNiffActiveSymbolList::Find(int32_t type, int32_t voice) const {
  for (CNiffActiveSymbolListEntry* e = GetFirst(); e; e = e->GetNext()) {
    CNiffSymbolState* state = e->GetPrivateData();
    if (state->GetType() == type && state->GetVoiceID() == voice) return state;
  }
  return nullptr;
}

void CNiffActiveSymbolList::OnEvent(const CNiffEvent& event) {
  CNiffActiveSymbolListEntry* e = GetFirst();
  while (e) {
    // The next entry is fetched first because Delete destroys the current one.
    CNiffActiveSymbolListEntry* next = e->GetNext();
    if (!event.OnTrigger(*e->GetPrivateData())) Delete(e);
    e = next;
  }
}

void CNiffSymbolManager::Reset() {
  InitialiseNextSymbolIDs();
  ResetSymbolList();
}

void CNiffSymbolManager::InitialiseNextSymbolIDs() {
  for (int32_t& id : m_NextSymbolId) id = 0;
}

// Each type numbers its symbols separately from 0, so a beam and a slur may share an ID. The range
// check guards the array index.
int32_t CNiffSymbolManager::AllocateNewSymbolID(int32_t type) {
  NIFF_ASSERT(type >= 0 && type < kNiffSymbolTypes, NiffDataError(), "symbol type");
  return m_NextSymbolId[type]++;
}

// The list owns the state from here; the returned pointer is valid only until the state is
// removed.
CNiffSymbolState* CNiffSymbolManager::Add(CNiffSymbolState* state) {
  m_Active.Add(state);
  return state;
}

// Both checks come before the ID is taken, so a refused beam uses up no number. Two beams in a
// voice would each write a chunk at every stem.
CNiffSymbolState* CNiffSymbolManager::StartBeam(int32_t voice, int32_t notes) {
  NIFF_ASSERT(notes > 1, CNiffWriterError(kNiffErrorClassSymbol, kNiffErrorReasonBeam), "beam of fewer than 2 notes");
  NIFF_ASSERT(!IsBeamActive(voice), NiffDataError(), "second beam in a voice");
  return Add(new CNiffSymbolStateBeam(AllocateNewSymbolID(kNiffSymbolBeam), uint8_t(notes), voice));
}

CNiffSymbolState* CNiffSymbolManager::StartTuplet(const CNiffDescriptionTuplet& tuplet,
                                                 CNiffSymbolEventHandler* handler) {
  return Add(new CNiffSymbolStateTuplet(AllocateNewSymbolID(kNiffSymbolTuplet), tuplet, handler));
}

CNiffSymbolState* CNiffSymbolManager::StartSlur(const CNiffDescriptionSlur& slur) {
  return Add(new CNiffSymbolStateSlur(AllocateNewSymbolID(kNiffSymbolSlur), slur));
}

CNiffSymbolState* CNiffSymbolManager::StartTie(int32_t voice, int32_t line) {
  return Add(new CNiffSymbolStateTie(AllocateNewSymbolID(kNiffSymbolTie), voice, line));
}

CNiffSymbolState* CNiffSymbolManager::StartHairpin(const CNiffDescriptionHairpin& hairpin) {
  return Add(new CNiffSymbolStateHairpin(AllocateNewSymbolID(kNiffSymbolHairpin), hairpin));
}

// The cast is sound because FindTuplet matches on the type. Without an open tuplet, 1/1 leaves
// durations unchanged.
CBeatCounter CNiffSymbolManager::GetActiveTupletTransformationRatio(int32_t voice) const {
  const CNiffSymbolState* state = m_Active.FindTuplet(VoiceOf(voice));
  if (!state) return CBeatCounter(1, 1);
  return static_cast<const CNiffSymbolStateTuplet*>(state)->GetTransformationRatio();
}
