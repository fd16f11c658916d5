// Multi-node symbols (beams, tuplets, slurs, ties, hairpins) while a score reader walks a staff.
//
// The score stores such a symbol once, before the notes it covers; NIFF wants one chunk after
// each of its notes, sharing an ID, the first also carrying the number of nodes. Each reader owns
// a symbol manager: opening a symbol puts a state in the active list, every event of the reader
// is offered to every active state, and a state writes its chunk after each of its notes, counts
// its nodes and leaves the list when it is complete. With an event handler attached, the same
// states measure slurs and count tuplet notes for the look-ahead readers.
#pragma once
#include <cstdint>

#include "Code/FileExporting/BeatCounter.h"
#include "Code/FileExporting/NiffDebugger.h"
#include "Code/FileExporting/NiffDescription.h"
#include "Code/FileExporting/SimpleLinkedList.h"

class CNiffSymbolState;

// Symbol types.
constexpr int32_t kNiffSymbolBeam = 0;
constexpr int32_t kNiffSymbolTuplet = 1;
constexpr int32_t kNiffSymbolSlur = 2;
constexpr int32_t kNiffSymbolTie = 3;
constexpr int32_t kNiffSymbolHairpin = 4;
constexpr int32_t kNiffSymbolTypes = 5;

// ---- event handlers ----

// What a state reports to.
class CNiffSymbolEventHandler {
 public:
  virtual ~CNiffSymbolEventHandler() = default;
  virtual void OnExpire() { m_Finished = true; }
  // Throws CNiffWriterError (class 0, reason 0).
  virtual void OnError();
  virtual void OnOutputNode() {}
  virtual void OnReadViableEndpoint(const CBeatCounter& /*elapsed*/) {}
  bool IsFinished() const { return m_Finished; }

 protected:
  bool m_Finished = false;
};

// Measures the length of the symbol it is attached to.
class CNiffSymbolMeasure : public CNiffSymbolEventHandler {
 public:
  void OnError() override { m_Finished = true; }
  void OnReadViableEndpoint(const CBeatCounter& elapsed) override { m_Length = elapsed; }
  const CBeatCounter& GetSymbolLength() const { return m_Length; }

 private:
  CBeatCounter m_Length;
};

// Counts the nodes of the symbol it is attached to.
class CNiffNodeCounter : public CNiffSymbolEventHandler {
 public:
  void OnOutputNode() override {
    if (!m_Finished) ++m_NodeCount;
  }
  int32_t GetNodeCount() const { return m_NodeCount; }

 private:
  int32_t m_NodeCount = 0;
};

// Tells whether the symbol expired.
class CNiffSymbolTester : public CNiffSymbolEventHandler {
 public:
  void OnExpire() override {
    m_Expired = true;
    m_Finished = true;
  }
  void OnError() override { m_Finished = true; }
  bool HasExpired() const { return m_Expired; }

 private:
  bool m_Expired = false;
};

// ---- events ----

class CNiffEvent : public CNiffSymbolManagerDebugger {
 public:
  virtual ~CNiffEvent() = default;
  // Whether the state stays in the active list.
  virtual bool OnTrigger(CNiffSymbolState& state) const { return NotifySymbol(state); }
  virtual int32_t GetVoiceID() const { return -1; }
  virtual bool NotifySymbol(CNiffSymbolState& state) const = 0;
};

// An event that reaches only the states of its voice; others stay as they are.
class CNiffEventOnSpecificVoice : public CNiffEvent {
 public:
  bool OnTrigger(CNiffSymbolState& state) const override;
  int32_t GetVoiceID() const override { return m_Voice; }
  void SetVoice(int32_t voice) { m_Voice = voice; }

 protected:
  int32_t m_Voice = 0;
};

class CNiffEventPreReadNewBlock : public CNiffEvent {
 public:
  bool NotifySymbol(CNiffSymbolState& state) const override;
};

class CNiffEventOnEndOfBar : public CNiffEvent {
 public:
  bool NotifySymbol(CNiffSymbolState& state) const override;
};

class CNiffEventOnReadStem : public CNiffEventOnSpecificVoice {
 public:
  explicit CNiffEventOnReadStem(const CNiffDescriptionChord& chord);
  CNiffEventOnReadStem(int32_t voice, bool beamed, bool startOfBeam, int32_t notesInBeam,
                       const CBeatCounter& logicalDuration, bool arrhythmic);
  bool NotifySymbol(CNiffSymbolState& state) const override;
  bool IsBeamed() const { return m_Beamed; }
  bool IsStartOfBeam() const { return m_StartOfBeam; }
  int32_t GetNumNotesInBeam() const { return m_NotesInBeam; }
  const CBeatCounter& GetLogicalDuration() const { return m_Duration; }
  bool IsArrhythmic() const { return m_Arrhythmic; }

 private:
  bool m_Beamed;
  bool m_StartOfBeam;
  int32_t m_NotesInBeam;
  CBeatCounter m_Duration;
  bool m_Arrhythmic;
};

class CNiffEventOnOutputStem : public CNiffEventOnSpecificVoice {
 public:
  explicit CNiffEventOnOutputStem(const CNiffDescriptionChord& chord);
  bool NotifySymbol(CNiffSymbolState& state) const override;
  bool IsBeamed() const { return m_Beamed; }
  bool IsArrhythmic() const { return m_Arrhythmic; }

 private:
  bool m_Beamed;
  bool m_Arrhythmic;
};

class CNiffEventOnReadNotehead : public CNiffEventOnSpecificVoice {
 public:
  CNiffEventOnReadNotehead(int32_t voice, int32_t pitch, int32_t line, bool small, bool arrhythmic);
  bool NotifySymbol(CNiffSymbolState& state) const override;
  int32_t GetPitch() const { return m_Pitch; }
  int32_t GetLine() const { return m_Line; }
  bool IsSmall() const { return m_Small; }
  bool IsArrhythmic() const { return m_Arrhythmic; }

 private:
  int32_t m_Pitch;
  int32_t m_Line;
  bool m_Small;
  bool m_Arrhythmic;
};

class CNiffEventOnOutputNotehead : public CNiffEventOnSpecificVoice {
 public:
  CNiffEventOnOutputNotehead(int32_t voice, int32_t pitch, int32_t line, bool grace);
  bool NotifySymbol(CNiffSymbolState& state) const override;
  int32_t GetPitch() const { return m_Pitch; }
  int32_t GetLine() const { return m_Line; }
  bool IsGraceNote() const { return m_Grace; }

 private:
  int32_t m_Pitch;
  int32_t m_Line;
  bool m_Grace;
};

class CNiffEventOnReadRest : public CNiffEventOnSpecificVoice {
 public:
  explicit CNiffEventOnReadRest(const CNiffDescriptionRest& rest);
  bool NotifySymbol(CNiffSymbolState& state) const override;
  const CBeatCounter& GetDuration() const { return m_Duration; }

 private:
  CBeatCounter m_Duration;
};

class CNiffEventOnOutputRest : public CNiffEventOnSpecificVoice {
 public:
  explicit CNiffEventOnOutputRest(const CNiffDescriptionRest& rest);
  bool NotifySymbol(CNiffSymbolState& state) const override;
};

// ---- states ----

class CNiffSymbolState : public CNiffSymbolManagerDebugger {
 public:
  // Total nodes 0 throws CNiffWriterError. A null handler means the state's own default one.
  CNiffSymbolState(int32_t symbolId, uint8_t totalNodes, CNiffSymbolEventHandler* handler);
  // A clone never reports to an outside handler.
  CNiffSymbolState(const CNiffSymbolState& other);
  CNiffSymbolState& operator=(const CNiffSymbolState&) = delete;
  // Tells the handler the symbol has expired.
  virtual ~CNiffSymbolState();

  virtual CNiffSymbolState* Clone() const = 0;
  virtual int32_t GetVoiceID() const { return -1; }
  virtual bool IsOnVoice(int32_t voice) const { return voice == GetVoiceID(); }
  virtual int32_t GetType() const = 0;
  // Whether the state stays in the active list.
  virtual bool PreReadNewBlock(const CNiffEventPreReadNewBlock& /*event*/) { return true; }
  virtual bool OnEndOfBar(const CNiffEventOnEndOfBar& /*event*/) { return true; }
  virtual bool OnReadStem(const CNiffEventOnReadStem& /*event*/) { return true; }
  virtual bool OnReadNotehead(const CNiffEventOnReadNotehead& /*event*/) { return true; }
  virtual bool OnReadRest(const CNiffEventOnReadRest& /*event*/) { return true; }
  virtual void OnOutputStem(const CNiffEventOnOutputStem& /*event*/) {}
  virtual void OnOutputNotehead(const CNiffEventOnOutputNotehead& /*event*/) {}
  virtual void OnOutputRest(const CNiffEventOnOutputRest& /*event*/) {}
  // ID tag; on the first node also the number of nodes.
  virtual void OutputMultiNodeTags() const;
  // Counts a node; answers whether the symbol goes on. A node after expiry is an error.
  virtual bool OnOutputNode();
  virtual bool HasSymbolExpired() const { return m_NodeCount >= m_TotalNodes; }

  void RegisterEventHandler(CNiffSymbolEventHandler* handler);
  void OnError() { m_Handler->OnError(); }
  int32_t GetNodeCount() const { return m_NodeCount; }
  int32_t GetSymbolID() const { return m_SymbolId; }
  uint8_t GetTotalNodes() const { return m_TotalNodes; }

 protected:
  // A node noted while its note was read is counted when the next block begins; answers
  // whether the symbol goes on.
  bool CountPendingNode(bool& pending);

  int32_t m_NodeCount = 0;
  int32_t m_SymbolId;
  uint8_t m_TotalNodes;
  CNiffSymbolEventHandler* m_Handler = nullptr;
  CNiffSymbolEventHandler m_DefaultHandler;
};

class CNiffSymbolStateBeam : public CNiffSymbolState {
 public:
  CNiffSymbolStateBeam(int32_t symbolId, uint8_t notes, int32_t voice)
      : CNiffSymbolState(symbolId, notes, nullptr), m_Voice(voice) {}
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateBeam(*this); }
  int32_t GetVoiceID() const override { return m_Voice; }
  int32_t GetType() const override { return kNiffSymbolBeam; }
  bool OnReadStem(const CNiffEventOnReadStem& event) override;
  void OnOutputStem(const CNiffEventOnOutputStem& event) override;

 private:
  int32_t m_Voice;
};

class CNiffSymbolStateTuplet : public CNiffSymbolState {
 public:
  CNiffSymbolStateTuplet(int32_t symbolId, const CNiffDescriptionTuplet& tuplet, CNiffSymbolEventHandler* handler);
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateTuplet(*this); }
  int32_t GetVoiceID() const override { return m_Tuplet.GetVoiceID(); }
  int32_t GetType() const override { return kNiffSymbolTuplet; }
  bool PreReadNewBlock(const CNiffEventPreReadNewBlock& event) override;
  bool OnEndOfBar(const CNiffEventOnEndOfBar& /*event*/) override { return false; }
  bool OnReadStem(const CNiffEventOnReadStem& event) override;
  bool OnReadRest(const CNiffEventOnReadRest& event) override;
  void OnOutputStem(const CNiffEventOnOutputStem& event) override;
  void OnOutputRest(const CNiffEventOnOutputRest& event) override;
  // Ratio CD / ratio AB: what the tuplet's notes are scaled by.
  CBeatCounter GetTransformationRatio() const;
  const CBeatCounter& GetRemainingDuration() const { return m_Remaining; }

 private:
  void OnRead(const CBeatCounter& duration);
  void OnOutput();

  CNiffDescriptionTuplet m_Tuplet;
  CBeatCounter m_Remaining;
  CBeatCounter m_Pending;
};

// Slurs and hairpins: two nodes, the first and the last note within their duration.
class CNiffSymbolStateSpan : public CNiffSymbolState {
 public:
  CNiffSymbolStateSpan(int32_t symbolId, const CBeatCounter& duration)
      : CNiffSymbolState(symbolId, 2, nullptr), m_Full(duration), m_Remaining(duration) {}
  bool PreReadNewBlock(const CNiffEventPreReadNewBlock& event) override;
  bool OnReadStem(const CNiffEventOnReadStem& event) override { return OnRead(event.GetLogicalDuration()); }
  bool OnReadRest(const CNiffEventOnReadRest& event) override { return OnRead(event.GetDuration()); }
  void OnOutputStem(const CNiffEventOnOutputStem& /*event*/) override { OnOutput(); }
  void OnOutputRest(const CNiffEventOnOutputRest& /*event*/) override { OnOutput(); }

 protected:
  // The symbol's own chunk.
  virtual void WriteChunk() const = 0;

 private:
  bool OnRead(const CBeatCounter& duration);
  void OnOutput();

  CBeatCounter m_Full;
  CBeatCounter m_Remaining;
  bool m_NodePending = false;
};

class CNiffSymbolStateSlur : public CNiffSymbolStateSpan {
 public:
  CNiffSymbolStateSlur(int32_t symbolId, const CNiffDescriptionSlur& slur)
      : CNiffSymbolStateSpan(symbolId, slur.GetDuration()), m_Slur(slur) {}
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateSlur(*this); }
  int32_t GetVoiceID() const override { return m_Slur.GetVoiceID(); }
  int32_t GetType() const override { return kNiffSymbolSlur; }

 protected:
  void WriteChunk() const override;

 private:
  CNiffDescriptionSlur m_Slur;
};

class CNiffSymbolStateHairpin : public CNiffSymbolStateSpan {
 public:
  CNiffSymbolStateHairpin(int32_t symbolId, const CNiffDescriptionHairpin& hairpin)
      : CNiffSymbolStateSpan(symbolId, hairpin.GetDuration()), m_Hairpin(hairpin) {}
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateHairpin(*this); }
  int32_t GetVoiceID() const override { return 0; }
  int32_t GetType() const override { return kNiffSymbolHairpin; }

 protected:
  void WriteChunk() const override;

 private:
  CNiffDescriptionHairpin m_Hairpin;
};

class CNiffSymbolStateTie : public CNiffSymbolState {
 public:
  CNiffSymbolStateTie(int32_t symbolId, int32_t voice, int32_t line)
      : CNiffSymbolState(symbolId, 2, nullptr), m_Voice(voice), m_Line(int8_t(line)) {}
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateTie(*this); }
  int32_t GetVoiceID() const override { return m_Voice; }
  bool IsOnVoice(int32_t voice) const override { return m_Voice == -1 || voice == -1 || voice == m_Voice; }
  int32_t GetType() const override { return kNiffSymbolTie; }
  bool PreReadNewBlock(const CNiffEventPreReadNewBlock& event) override;
  bool OnReadStem(const CNiffEventOnReadStem& event) override;
  bool OnReadNotehead(const CNiffEventOnReadNotehead& event) override;
  bool OnReadRest(const CNiffEventOnReadRest& /*event*/) override { return false; }
  void OnOutputNotehead(const CNiffEventOnOutputNotehead& event) override;
  virtual int32_t GetLine() const { return m_Line; }

 private:
  int32_t m_Voice;
  int8_t m_Line;
  int32_t m_StemsSeen = 0;
  bool m_NodePending = false;
};

// A clone of each state keeps its dynamic type.
inline CNiffSymbolState* CloneListData(const CNiffSymbolState& state) { return state.Clone(); }

using CNiffActiveSymbolListEntry = CSimpleLinkedListEntry<CNiffSymbolState, CNiffSymbolManagerDebugger>;

class CNiffActiveSymbolList
    : public CSimpleLinkedList<CNiffActiveSymbolListEntry, CNiffSymbolState, CNiffSymbolManagerDebugger> {
 public:
  // The first state of that type on `voice`, or null.
  CNiffSymbolState* Find(int32_t type, int32_t voice) const;
  CNiffSymbolState* FindBeam(int32_t voice) const { return Find(kNiffSymbolBeam, voice); }
  CNiffSymbolState* FindTuplet(int32_t voice) const { return Find(kNiffSymbolTuplet, voice); }
  // Offers the event to every state; a state that answers false is removed and destroyed.
  void OnEvent(const CNiffEvent& event);
};

class CNiffSymbolManager : public CNiffSymbolManagerDebugger {
 public:
  CNiffSymbolManager() { Reset(); }
  CNiffSymbolManager(const CNiffSymbolManager& other) = default;
  CNiffSymbolManager& operator=(const CNiffSymbolManager& other) = default;

  // Every ID counter to 0 and the active list emptied.
  void Reset();
  void InitialiseNextSymbolIDs();
  // Empty the active list; the ID counters run on.
  void PreOutputNewStaff() { ResetSymbolList(); }
  void ResetSymbolList() { m_Active.Delete(); }
  int32_t AllocateNewSymbolID(int32_t type);

  CNiffSymbolState* StartBeam(int32_t voice, int32_t notes);
  CNiffSymbolState* StartTuplet(const CNiffDescriptionTuplet& tuplet, CNiffSymbolEventHandler* handler);
  CNiffSymbolState* StartSlur(const CNiffDescriptionSlur& slur);
  CNiffSymbolState* StartTie(int32_t voice, int32_t line);
  CNiffSymbolState* StartHairpin(const CNiffDescriptionHairpin& hairpin);

  void OnEvent(const CNiffEvent& event) { m_Active.OnEvent(event); }
  bool IsBeamActive(int32_t voice) const { return m_Active.FindBeam(voice) != nullptr; }
  // The ratio of the tuplet open in `voice` (-1 counted as 0), else 1/1.
  CBeatCounter GetActiveTupletTransformationRatio(int32_t voice) const;
  const CNiffActiveSymbolList& GetActiveList() const { return m_Active; }

 private:
  CNiffSymbolState* Add(CNiffSymbolState* state);

  CNiffActiveSymbolList m_Active;
  int32_t m_NextSymbolId[kNiffSymbolTypes] = {0, 0, 0, 0, 0};
};
