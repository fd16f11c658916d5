#include "shell/Playback.h"

#include <algorithm>
#include <string>

#include "Code/FileExporting/MIDIFile.h"
#include "Code/FileExporting/MIDIPlayOrder.h"
#include "document/EditorState.h"
#include "document/PageStoreHooks.h"
#include "document/ScoreWindowHooks.h"
#include "document/StaveChannel.h"
#include "host/audio/MidiPlayback.h"
#include "host/script/ScriptAnswers.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "render/PlaybackBand.h"
#include "render/ScoreRenderer.h"
#include "shell/ButtonBar.h"
#include "shell/OwnToolbars.h"
#include "shell/Preferences.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"

namespace playback {
namespace {

audio::MidiPlayback g_player;
// The follower's own 50 ms timer: the shared event-loop timer hands null events only to the claims
// of the window under the pointer, and the bar heard must be followed (and the end of the music
// noticed) wherever the pointer is.
EventLoopTimerRef g_followTimer = nullptr;

void FollowTimer(EventLoopTimerRef, void*) { MIDIRedrawHandler(nullptr, nullptr); }

constexpr uint64_t kMicrosecondsPerCentisecond = 10000;
// Play commands closer together than this (centiseconds) act as one.
constexpr uint64_t kCommandDebounceCentiseconds = 50;
// The score window's keys that move performance mode to the next and the previous section.
constexpr int kNextSectionKey = 10414;
constexpr int kPreviousSectionKey = 10415;

uint64_t CentisecondsSince(uint64_t then) { return (MicrosecondsNow() - then) / kMicrosecondsPerCentisecond; }

void TempMidiPath(char16_t* path) { MakeDadodOdavaFileName(path, u"Temp0001"); }

void DeleteTempMidiFile() {
  char16_t path[kProgramPathBuffer];
  TempMidiPath(path);
  if (File_Exists(path)) File_Delete(path);
}

int StaveChannelCount() { return std::clamp(midiChannelCount(), 1, kScoreChannels); }

// The index of a played bar within its system (0 = the system's first bar). The writer's table
// counts the bar's closing barline in, so the first bar of a system is entered as 1.
int BarIndex(const PlayedBar& played) { return std::max(0, played.bar - 1); }

const uint8_t* ChannelData(int channel) {
  return channel >= 0 && channel < kChannelSlots ? manuscriptArea[channel] : nullptr;
}

int32_t PageStart(int page, int channel) {
  if (page < 1 || page > kMaxPages) return 0;
  return std::max(0, PagePtr[(page - 1) * kChannelSlots + channel]);
}

// Where `offset` lies on page `page` (1-based) of the channel: the system within the page and the
// bar within that system. A barline counts as a bar unless it is a leading subtype-2 barline
// before any note or rest of its system.
void SelectionPosition(int page, int channel, int32_t offset, int* system, int* bar) {
  *system = 0;
  *bar = 0;
  const uint8_t* data = ChannelData(channel);
  if (!data) return;
  bool music = false;
  const int32_t end = std::min(offset, manuscriptPtr[channel]);
  for (int32_t pos = PageStart(page, channel); pos < end;) {
    const uint8_t* object = data + pos;
    if (object[0] == kEndOfPage || object[0] == kEndOfData) break;
    const int length = getnumbytes(object, CurrentScoreVersion);
    if (length <= 0) break;
    if (object[0] == kEndOfSystem) {
      ++*system;
      *bar = 0;
      music = false;
    } else if (objectClass(object[0]) == kClassNote || objectClass(object[0]) == kClassRest) {
      music = true;
    } else if (objectClass(object[0]) == kClassBarline && !(object[0] & 0x80)) {
      if (!(objectSubtype(object[0]) == 2 && !music)) ++*bar;
    }
    pos += length;
  }
}

// The offset in the channel at which bar `bar` of system `system` of page `page` begins: after
// that system's bar-th real barline (the system's start for bar 0). The channel's end when the
// page has no such system.
int32_t BarStart(int page, int channel, int system, int bar) {
  const uint8_t* data = ChannelData(channel);
  if (!data) return 0;
  int s = 0, b = 0;
  int32_t pos = PageStart(page, channel);
  while (pos < manuscriptPtr[channel]) {
    if (s == system && b == bar) return pos;
    const uint8_t* object = data + pos;
    if (object[0] == kEndOfPage || object[0] == kEndOfData) break;
    const int length = getnumbytes(object, CurrentScoreVersion);
    if (length <= 0) break;
    if (object[0] == kEndOfSystem) {
      if (s == system) break;  // the system has fewer bars: its end
      ++s;
      b = 0;
    } else if (objectClass(object[0]) == kClassBarline && !(object[0] & 0x80)) {
      ++b;
    }
    pos += length;
  }
  return std::min(pos, manuscriptPtr[channel]);
}

// No note in system `system` of page `page` of the channel (rests alone are no music).
bool SystemEmpty(int page, int channel, int system) {
  const uint8_t* data = ChannelData(channel);
  if (!data) return true;
  int s = 0;
  for (int32_t pos = PageStart(page, channel); pos < manuscriptPtr[channel];) {
    const uint8_t* object = data + pos;
    if (object[0] == kEndOfPage || object[0] == kEndOfData) break;
    const int length = getnumbytes(object, CurrentScoreVersion);
    if (length <= 0) break;
    if (object[0] == kEndOfSystem) {
      if (s == system) break;
      ++s;
    } else if (s == system && objectClass(object[0]) == kClassNote) {
      return false;
    }
    pos += length;
  }
  return true;
}

// The drawn-object rows selected in the score window (the edit rectangle and the multiple
// selection).
int SelectedRows(int rows[kMultipleSelectionEntries + 1]) {
  int n = 0;
  if (editrectn >= 0 && editrectn < drawndata.count) rows[n++] = editrectn;
  for (int i = 0; i < std::min<int>(nedmults, kMultipleSelectionEntries); ++i)
    if (editmultn[i] >= 0 && editmultn[i] < drawndata.count) rows[n++] = editmultn[i];
  return n;
}

// The system of the page that drawn stave row `row` belongs to (0 = the page's first).
int SystemOfRow(int row) {
  if (row < 0 || row >= pagenstaves || row >= kPageMaxStaves) return 0;
  return pagestaves[row].system - pagestaves[0].system;
}

// Steps 5's choice of staves and start: fills `starts` and playStave; false when nothing plays.
void ChooseFreshStart(int32_t starts[kScoreChannels]) {
  const int n = StaveChannelCount();
  std::fill(playStave, playStave + 16, uint8_t(0));
  midiStartPage = CurrentPage;
  midiStartStave = 0;
  midiStartBar = 0;
  bool chosen[kScoreChannels] = {};
  bool any = false;
  int startSystem = 0, startBar = 0;
  if (g_PerformanceMode) {
    const int section = std::clamp(g_PerformanceCurrentSection, 0, kMaxPerformanceSections - 1);
    const int first = g_PerformanceStartStave[section], last = g_PerformanceEndStave[section];
    for (int row = first; row <= last && row < ndstaves; ++row) {
      const int channel = row >= 0 ? dstaven[row] : -1;
      if (channel >= 1 && channel < n) chosen[channel] = any = true;
    }
    startSystem = SystemOfRow(first);
  } else {
    static int rows[kMultipleSelectionEntries + 1];
    const int count = SelectedRows(rows);
    bool first = true;
    for (int i = 0; i < count; ++i) {
      const DrawnRow& row = drawndata.rows[rows[i]];
      if (row.channel < 1 || row.channel >= n) continue;
      int system = 0, bar = 0;
      SelectionPosition(CurrentPage, row.channel, row.offset, &system, &bar);
      if (first || system < startSystem || (system == startSystem && bar < startBar)) {
        startSystem = system;
        startBar = bar;
      }
      first = false;
      chosen[row.channel] = any = true;
    }
  }
  if (any) {
    bool all = g_PlaybackSystems != 0;
    if (!all) {
      all = true;
      for (int c = 1; c < n; ++c)
        if (!chosen[c] && !SystemEmpty(CurrentPage, c, startSystem)) all = false;
    }
    midiStartStave = startSystem;
    midiStartBar = startBar;
    for (int c = 1; c < n; ++c) {
      playStave[c] = uint8_t(all || chosen[c]);
      starts[c] = BarStart(CurrentPage, c, startSystem, startBar);
    }
  } else {
    for (int c = 1; c < n; ++c) {
      playStave[c] = 1;
      starts[c] = PageStart(CurrentPage, c);
    }
  }
}

// Step 3: the start of a resumed playback from the pause time; false when no played bar lies
// beyond it.
bool ChooseResumeStart(int32_t starts[kScoreChannels]) {
  const PlayedBar* heard = nullptr;
  for (int i = 0; i < nPlayedBars && i < int(playedBars.size()); ++i)
    if (playedBars[size_t(i)].endTime > g_MIDIPlaybackPauseTime) {
      heard = &playedBars[size_t(i)];
      break;
    }
  if (!heard) return false;
  if (heard->page <= 1) {
    if (heard->system == 0)
      midiStartBar += BarIndex(*heard);
    else
      midiStartBar = BarIndex(*heard);
    midiStartStave += heard->system;
  } else {
    midiStartStave = heard->system;
    midiStartBar = BarIndex(*heard);
    midiStartPage += heard->page - 1;
  }
  for (int c = 1; c < StaveChannelCount(); ++c)
    starts[c] = BarStart(midiStartPage, c, midiStartStave, midiStartBar);
  return true;
}

// Steps 6 to 8: the file, the player, the claim. Any failure leaves playback idle.
void WriteAndStart(const int32_t starts[kScoreChannels]) {
  char16_t path[kProgramPathBuffer];
  TempMidiPath(path);
  bool staveOn[kScoreChannels] = {};
  for (int c = 0; c < kScoreChannels; ++c) staveOn[c] = playStave[c] != 0;
  int32_t allStarts[kScoreChannels] = {};
  std::copy(starts, starts + kScoreChannels, allStarts);
  if (!SaveMIDIFile(path, allStarts, nullptr, staveOn, true)) {
    updatePlayButton(0);
    return;
  }
  g_MIDIPlaybackCaller = 1;
  auto fail = [&](int message) {
    if (message == 673)
      Msgs_Report(0, message, Filename_SemiPosixToPosix(path).c_str());
    else
      Msgs_Report(0, message);
    g_player.stop();
    midiDevID = nullptr;
    DeleteTempMidiFile();
    updatePlayButton(0);
  };
  char location[kPosixPathBytes] = {};
  if (GetSemiPosixLocation(location, path) != noErr) return fail(673);
  switch (g_player.open(location)) {
    case audio::PlaybackError::None:
      break;
    case audio::PlaybackError::NoSynthesizer:
      return fail(676);
    case audio::PlaybackError::NoOutput:
      return fail(675);
    case audio::PlaybackError::BadFile:
      return fail(674);
  }
  switch (g_player.start()) {
    case audio::PlaybackError::None:
      break;
    case audio::PlaybackError::NoSynthesizer:
      return fail(676);
    case audio::PlaybackError::NoOutput:
      return fail(675);
    case audio::PlaybackError::BadFile:
      return fail(674);
  }
  midiDevID = &g_player;
  midiStartTime = MicrosecondsNow();
  playbackStave = -1;
  playbackBar = -1;
  KeepPlaybackBandRows();
  Event_Claim(0, event_ANY, event_ANYI, MIDIRedrawHandler);
  if (!g_followTimer)
    InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05, NewEventLoopTimerUPP(FollowTimer), nullptr, &g_followTimer);
  updatePlayButton(2);
}

// The window shows page `page`: the page number display, the barline alignment and the page's
// time signature are redone, the view goes back to the page's top-left corner.
void TurnScoreWindowTo(int page) {
  CurrentPage = page;
  fillPageNum();
  redobarlinex = true;
  FirstRedraw = true;
  pagestore::setPTimeSig();
  outputHScroll = 0;
  outputVScroll = 0;
  setOutputSize(false);
  ReCalculateOutimageHeight(false);
  ScoreWindowRedraw();
}

}  // namespace

void PlayMIDI() {
  if (CurrentPage < 1 || NumPages < 1) return;
  if (!CanPlaybackMIDI) {
    // Without a soundfont nothing can play; say so rather than ignore the command.
    Msgs_Report(0, 676);
    return;
  }
  if (g_LastPlayStartStopTime != 0 && CentisecondsSince(g_LastPlayStartStopTime) < kCommandDebounceCentiseconds)
    return;
  g_LastPlayStartStopTime = MicrosecondsNow();

  if (g_MIDIPlaybackPauseTime < 0 && midiDevID) {
    const float pause = float(CentisecondsSince(midiStartTime) + 1) / 100.0f;
    StopMIDI();
    g_MIDIPlaybackPauseTime = pause;
    g_LastPlayStartStopTime = MicrosecondsNow();
    updatePlayButton(1);
    return;
  }

  int32_t starts[kScoreChannels] = {};
  bool resumed = false;
  if (g_MIDIPlaybackPauseTime >= 0) resumed = ChooseResumeStart(starts);

  g_MIDIPlaybackPauseTime = -1;
  updatePlayButton(2);
  if (midiDevID) {
    StopMIDI();
    return;
  }
  if (!resumed) ChooseFreshStart(starts);
  WriteAndStart(starts);
}

void StopMIDI() {
  const bool paused = g_MIDIPlaybackPauseTime >= 0;
  g_MIDIPlaybackPauseTime = -1;
  updatePlayButton(0);
  if (!midiDevID && !paused) return;
  g_player.stop();
  midiDevID = nullptr;
  g_LastPlayStartStopTime = 0;
  DeleteTempMidiFile();
  updatePlayButton(0);
  Event_Release(0, event_ANY, event_ANYI, MIDIRedrawHandler);
  if (g_followTimer) RemoveEventLoopTimer(g_followTimer);
  g_followTimer = nullptr;
  ScoreWindowRedraw();
}

bool PlayingMIDI(bool includePaused) { return midiDevID != nullptr || (includePaused && g_MIDIPlaybackPauseTime >= 0); }

bool playingMIDIPaused() { return g_MIDIPlaybackPauseTime >= 0; }

int processMIDIMessage(void*) { return 1; }

bool MIDIRedrawHandler(int32_t*, void*) {
  if (!midiDevID || !RealWindowRef(outputWin)) return false;
  const double elapsed = double(CentisecondsSince(midiStartTime)) / 100.0;
  const PlayedBar* heard = nullptr;
  for (int i = 0; i < nPlayedBars && i < int(playedBars.size()); ++i)
    if (playedBars[size_t(i)].endTime > elapsed) {
      heard = &playedBars[size_t(i)];
      break;
    }
  if (!heard) {
    StopMIDI();
    return false;
  }
  const int page = midiStartPage + heard->page - 1;
  int system = heard->system, bar = BarIndex(*heard);
  if (page == midiStartPage) {
    if (system == 0) bar += midiStartBar;
    system += midiStartStave;
  }
  if (system == playbackStave && bar == playbackBar && page == CurrentPage) return false;

  if (page == CurrentPage) {
    if (g_PerformanceMode) {
      const int section = std::clamp(g_PerformanceCurrentSection, 0, kMaxPerformanceSections - 1);
      if (system > SystemOfRow(g_PerformanceEndStave[section]))
        outputKey(kNextSectionKey);
      else if (system < SystemOfRow(g_PerformanceStartStave[section]))
        outputKey(kPreviousSectionKey);
    }
    const int previous = playbackStave;
    KeepPlaybackBandRows();
    playbackBar = bar;
    playbackStave = system;
    if (g_PerformanceMode) {
      ScoreWindowRedraw();
    } else {
      if (previous != system && previous >= 0) redrawStaveInOutput(previous);
      redrawStaveInOutput(system);
    }
    return true;
  }
  if (g_PerformanceMode) {
    outputKey(page > CurrentPage ? kNextSectionKey : kPreviousSectionKey);
    return true;
  }
  TurnScoreWindowTo(page);
  return true;
}

int playbackRowsOfSystem(int system, int rows[13]) {
  int n = 0;
  const int page = CurrentPage - 1;
  for (int c = 1; c < kScoreChannels; ++c) {
    if (!playStave[c]) continue;
    int found = -1;
    bool takeNext = false;
    for (int i = 0; i < drawndata.count && i < kDrawnRows; ++i) {
      const DrawnRow& row = drawndata.rows[i];
      if (row.channel != c) continue;
      const uint8_t* data = ChannelData(c);
      if (!data || row.offset < 0 || row.offset >= manuscriptPtr[c]) continue;
      if (objectClass(data[row.offset]) != kClassBarline) continue;
      int bar = 0, rowSystem = 0;
      // Counted through the barline itself: the barline that closes bar k is number k + 1.
      getStaveAndBar(page, c, row.offset + 1, &bar, &rowSystem);
      if (rowSystem != system) continue;
      if (bar == playbackBar) {
        found = row.stave;
        takeNext = true;
      } else if (bar == playbackBar + 1 && (takeNext || found < 0)) {
        if (row.stave >= 0) found = row.stave;
        break;
      }
    }
    if (found >= 0 && found <= 12 && found < ndstaves && n < 13 && std::find(rows, rows + n, found) == rows + n)
      rows[n++] = found;
  }
  return n;
}

void redrawStaveInOutput(int system) {
  int rows[13];
  const int n = playbackRowsOfSystem(system, rows);
  for (int i = 0; i < n; ++i) CScoreRenderer::RedrawStaffWindowWidth(rows[i]);
}

void updatePlayButton(int state) {
  CIconHandle images[3] = {tb_play, tb_playpause, tb_pause};
  const CIconHandle wanted = images[std::clamp(state, 0, 2)];
  if (!wanted) return;
  bool changed = false;
  for (int i = 0; i < outputSubTBn && i < kMaxStripButtons; ++i) {
    TQWVTB& button = outputSubTB[i];
    if (!button.icon || std::find(images, images + 3, button.icon) == images + 3) continue;
    if (button.icon != wanted) {
      button.icon = wanted;
      changed = true;
    }
  }
  if (changed) ScoreWindowRedraw();
}

bool IsQuickTimeInstalled() { return audio::ProbeSynthesizer(); }

void InstallPlayback() {
  ::PlayingMIDI.set(playback::PlayingMIDI);
  ::StopMIDI.set(playback::StopMIDI);
  PlaybackCommand.set([](int command) {
    if (command == 0)
      PlayMIDI();
    else
      StopMIDI();
  });
  // What a scripted run can wait for.
  host::script::RegisterCondition("playing", [] { return PlayingMIDI(false); });
  host::script::RegisterCondition("playback-paused", [] { return playingMIDIPaused(); });
  host::script::RegisterCondition("playback-idle", [] { return !PlayingMIDI(true); });
  host::script::RegisterCondition("showing-last-page", [] { return NumPages > 0 && CurrentPage == NumPages; });
}

void ShutDownPlayback() {
  StopMIDI();
  g_player.dispose();
}

}  // namespace playback
