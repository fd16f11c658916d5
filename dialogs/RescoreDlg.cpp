#include "dialogs/RescoreDlg.h"

#include <algorithm>
#include <cstring>

#include "Code/FileExporting/MIDIFile.h"
#include "host/script/ScriptAnswers.h"
#include "platform/Msgs.h"
#include "relayout/Driver.h"
#include "render/RhythmChecker.h"

RescoreStaves g_RescoreStaves[kScoreChannels];
int g_RescoreRowCount = 0;
int g_curSel = -1;
int g_RescoreVoiceX = 148, g_RescoreVoiceWidth = 16;
int defaultPLSelection = 10, defaultPSSelection = 0;

namespace {

bool HasBadTiming(int channel) {
  const int listed = std::clamp(int(g_NBadBars), 0, kMaxBadBars);
  for (int i = 0; i < listed; ++i)
    if (g_BadBarList[i].channel == channel) return true;
  return false;
}

void SetLabel(RescoreStaves& row, const std::u16string& text) {
  std::fill(std::begin(row.label), std::end(row.label), u'\0');
  const size_t units = std::min(text.size(), std::size(row.label) - 1);
  std::copy_n(text.begin(), units, row.label);
}

// The stave channel count of the score shown (the titles channel included).
int ChannelCount() { return std::clamp(OpenPageChannelCount(), 1, kScoreChannels); }

}  // namespace

uint8_t RescoreVoicesAvailable(int channel) {
  const int used = voicesUsedInStave(channel);
  if (used & 0x8) return 0x0F;
  if (used & 0x4) return 0x07;
  return uint8_t(0x01 | (used & 0x02));
}

int BuildRescoreRows() {
  const int n = ChannelCount();
  g_RescoreRowCount = n - 1;
  for (int c = 1; c < n; ++c) {
    RescoreStaves& row = g_RescoreStaves[c - 1];
    row = RescoreStaves{};
    row.staveNumber = c;
    row.flag = HasBadTiming(c) ? 1 : 0;
    row.voicesPresent = row.flag ? 0 : RescoreVoicesAvailable(c);
    row.voiceMask = row.voicesPresent;
    const char16_t* name = StaveInstrument[c];
    std::u16string text(name, std::find(name, name + kStaveNameUnits, u'\0'));
    if (text.empty()) {
      const std::string number = std::to_string(c);
      text = Msgs_Format(kStrRescoreStave) + u" " + std::u16string(number.begin(), number.end());
    }
    SetLabel(row, text);
  }
  for (int r = n - 1; r < kScoreChannels; ++r) g_RescoreStaves[r] = RescoreStaves{};
  return g_RescoreRowCount;
}

bool RunRescore(int pageIndex, bool portrait) {
  const int index = std::clamp(pageIndex, 0, kPageSizeCount - 1);
  g_LastRescore = RescoreOutcome{};
  const bool ran =
      extractParts(g_RescoreStaves, uint32_t(std::max(g_RescoreRowCount, 0)), &g_PageSizes[index], portrait);
  if (g_LastRescore.written) displayResults();
  return ran;
}

bool RescoreScriptStep(const std::vector<std::string>& words, std::string* error) {
  const int rows = BuildRescoreRows();
  std::vector<RescoreStaves> chosen;
  std::vector<bool> taken(size_t(rows) + 1, false);
  int page = 0;
  bool portrait = true;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "landscape") {
      portrait = false;
      continue;
    }
    if (word == "page") {
      char* end = nullptr;
      const long p = i + 1 < words.size() ? std::strtol(words[i + 1].c_str(), &end, 10) : -1;
      if (i + 1 >= words.size() || !end || *end || p < 0 || p >= kPageSizeCount) {
        *error = "page needs a page size from 0 to " + std::to_string(kPageSizeCount - 1);
        return false;
      }
      page = int(p);
      ++i;
      continue;
    }
    const size_t colon = word.find(':');
    char* end = nullptr;
    const long stave = colon == std::string::npos ? -1 : std::strtol(word.substr(0, colon).c_str(), &end, 10);
    if (colon == 0 || stave < 0 || *end) {
      *error = "'" + word + "' is not a stave and its voices (1:12)";
      return false;
    }
    if (stave < 1 || stave > rows) {
      *error = "the score has no stave " + std::to_string(stave) + " (it has " + std::to_string(rows) + ")";
      return false;
    }
    if (taken[size_t(stave)]) {
      *error = "stave " + std::to_string(stave) + " is chosen twice";
      return false;
    }
    RescoreStaves row = g_RescoreStaves[stave - 1];
    const std::string voices = word.substr(colon + 1);
    uint8_t mask = 0;
    for (char v : voices) {
      const int bit = v - '1';
      if (bit < 0 || bit >= kRescoreVoices || (mask & (1 << bit))) {
        *error = "'" + word + "': voices are 1 to 4, each once";
        return false;
      }
      mask = uint8_t(mask | (1 << bit));
    }
    if (row.flag) {
      *error = "stave " + std::to_string(stave) + " has bars of bad timing";
      return false;
    }
    // As in the dialog, only the voices the stave offers can be chosen: a voice it does not use
    // holds nothing to keep.
    mask = uint8_t(mask & row.voicesPresent);
    if (mask == 0) {
      *error = "'" + word + "' chooses no voice stave " + std::to_string(stave) + " offers";
      return false;
    }
    row.voiceMask = mask;
    taken[size_t(stave)] = true;
    chosen.push_back(row);
  }
  if (chosen.empty()) {
    *error = "needs at least one stave and its voices (1:12)";
    return false;
  }
  // The chosen rows first in the order given, then every other stave left out.
  int at = 0;
  std::vector<RescoreStaves> rest;
  for (int r = 0; r < rows; ++r)
    if (!taken[size_t(r + 1)]) {
      rest.push_back(g_RescoreStaves[r]);
      rest.back().voiceMask = 0;
    }
  for (const RescoreStaves& row : chosen) g_RescoreStaves[at++] = row;
  for (const RescoreStaves& row : rest) g_RescoreStaves[at++] = row;
  RunRescore(page, portrait);
  return true;
}

void RegisterRescoreScripting() { host::script::RegisterStepAction("rescore", RescoreScriptStep); }
