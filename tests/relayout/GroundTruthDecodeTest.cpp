// Decoding the committed test pieces, written as a perfectly read score would leave its channels:
// every stave in groups of at most five, with the first voice alone and with the first two. Each
// chosen voice's values must give the events file's notes and rests at their onsets with their
// lengths, fill every bar exactly, keep chords together, carry every clef, key, time signature,
// group and note-attached text exactly once, and the bar-type array must follow the bar lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/StaveChannel.h"
#include "export/pieces/PieceScore.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "relayout/Decode.h"
#include "relayout/KnownDifferences.h"
#include "relayout/RelayoutState.h"
#include "support/AlertRecorder.h"
#include "support/GroundTruth.h"
#include "support/GroundTruthChannels.h"
#include "support/TestEnv.h"

namespace {

using groundtruth::MakeRational;
using groundtruth::Rational;

Rational Add(const Rational& a, const Rational& b) { return MakeRational(a.num * b.den + b.num * a.den, a.den * b.den); }
Rational Scale(const Rational& a, int64_t num, int64_t den) { return MakeRational(a.num * num, a.den * den); }

std::string Text(const Rational& r) {
  return r.den == 1 ? std::to_string(r.num) : std::to_string(r.num) + "/" + std::to_string(r.den);
}

// One timed item of a voice: "N 3/4+1/4" a note at 3/4 lasting a quarter, "R" a rest, "G" a grace
// note, "M" a rest of whole bars; times in whole notes.
struct Timed {
  char kind;
  Rational onset, length;
  bool operator<(const Timed& o) const {
    if (!(onset == o.onset)) return onset < o.onset;
    return kind < o.kind;
  }
  std::string str() const { return std::string(1, kind) + " " + Text(onset) + "+" + Text(length); }
};

std::vector<std::string> Strings(std::vector<Timed> items) {
  std::sort(items.begin(), items.end());
  std::vector<std::string> out;
  for (const Timed& t : items) out.push_back(t.str());
  return out;
}

// The page and line objects a value never carries: titles, page texts and numbers.
bool PageLevelText(int subtype) {
  return subtype == 5 || subtype == 6 || subtype == 7 || subtype == 8 || subtype == 16 || subtype == 17 ||
         subtype == 20 || subtype == 25;
}

// The objects of a stave channel that its values must carry: every clef, key and time signature
// where it changes (the first of each included), every group but tuplets (their ratio goes into
// the values), every text that is not a page text; of what goes with the next value, nothing after
// the channel's last note or rest but a clef change (it stays with the stave's last value). As
// "class:bytes" strings, sorted.
std::vector<std::string> ObjectsToCarry(int channel) {
  std::vector<std::string> out;
  const uint8_t* d = manuscriptArea[channel];
  const int32_t end = manuscriptPtr[channel];
  int32_t last = 0;  // the end of the last note or rest
  for (int32_t at = 0; at < end;) {
    const int32_t n = objectLengthWithin(d + at, end - at, CurrentScoreVersion);
    if (n <= 0 || d[at] == kEndOfData) break;
    at += n;
    if (objectClass(d[at - n]) == kClassNote || objectClass(d[at - n]) == kClassRest) last = at;
  }
  int clef = -1, octave = 0, keyByte = -1, num = -1, code = -1;
  for (int32_t at = 0; at < end;) {
    const uint8_t* o = d + at;
    const int32_t n = objectLengthWithin(o, end - at, CurrentScoreVersion);
    if (n <= 0 || o[0] == kEndOfData) break;
    at += n;
    if (isStructureMark(o[0])) continue;
    bool carry = false;
    switch (objectClass(o[0])) {
      case kClassClef:
        carry = clefCode(o) != clef || clefOctaveShift(o) != octave;
        clef = clefCode(o);
        octave = clefOctaveShift(o);
        break;
      case kClassKeySig:
        if (o[0] & 0x80) break;
        carry = (o[0] & 0x78) != keyByte;
        keyByte = o[0] & 0x78;
        break;
      case kClassTimeSig:
        if (timeSigDeleted(o)) break;
        carry = timeSigNumerator(o) != num || timeSigBeatCode(o) != code;
        num = timeSigNumerator(o);
        code = timeSigBeatCode(o);
        break;
      case kClassGroup:
        carry = groupKind(o) != kGroupTuplet && groupKind(o) != kGroupDeleted;
        break;
      case 7:
        carry = !PageLevelText(objectSubtype(o[0]));
        break;
      default:
        break;
    }
    // A text is attached to the value before it; anything else waits for a value after it.
    const int sub = objectSubtype(o[0]);
    const bool waits = objectClass(o[0]) != 7 || sub == 15 || sub == 18 || sub == 19;
    if (waits && at > last && objectClass(o[0]) != kClassClef) carry = false;
    if (carry) out.push_back(std::to_string(objectClass(o[0])) + ":" + std::string(o, o + n));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The checks each piece is known to differ in. 15-song-intro leaves the voice out of its first
// system (the piano plays alone): the channel decodes the voice there as a rest over that
// system's bars with their plain barlines, which neither the events (nothing for the voice
// there) nor the bar ends of the voice's own systems hold.
const std::map<std::string, std::set<std::string>> kKnown = {
    {"15-song-intro", {"bar types", "values"}},
};

class GroundTruthDecodeTest : public ::testing::TestWithParam<std::filesystem::path> {
 protected:
  void TearDown() override {
    TQRemoveAllTracks(true, true);
    std::free(pageData_.textBytes);
    pageData_.textBytes = nullptr;
    g_Document.clear();
  }

  // The events file's notes (one per chord) and rests of a staff channel's voice slot.
  std::vector<Timed> Expected(int staff, int slot) const {
    std::vector<Timed> out;
    std::set<std::pair<int, int64_t>> chords;  // (chord number, onset key) already counted
    auto mine = [&](int voice) {
      auto it = piece_.voicePlaces.find(voice);
      return it != piece_.voicePlaces.end() && it->second == std::make_pair(staff, slot);
    };
    for (const auto& n : piece_.music.notes) {
      if (!mine(n.voice)) continue;
      if (n.chord != 0 && !chords.insert({n.chord, 0}).second) continue;
      if (n.grace == Rational{}) out.push_back({'N', n.onset, n.duration.length});
      else out.push_back({'G', n.onset, Rational{}});
    }
    for (const auto& r : piece_.music.rests) {
      if (!mine(r.voice)) continue;
      if (!r.multiBar && r.duration.log == -1) {
        // A channel holds no breve rest: the piece writes it as two whole rests.
        out.push_back({'R', r.onset, MakeRational(1, 1)});
        out.push_back({'R', Add(r.onset, MakeRational(1, 1)), MakeRational(1, 1)});
        continue;
      }
      out.push_back({r.multiBar ? 'M' : 'R', r.onset, r.duration.length});
    }
    return out;
  }

  // The bar lengths of a staff from its bar ends, in whole notes, and the bar-type entries they
  // give: the kind of bar line closing each bar ('0' + kind; a repeat opening a line closes the
  // bar before it, joining an end repeat there into an end-and-start repeat).
  void Bars(int staff, std::vector<Rational>& starts, std::vector<bool>& printed, std::string& types) const {
    std::vector<std::pair<Rational, int>> ends = piece_.barEnds[size_t(staff)];
    std::stable_sort(ends.begin(), ends.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    starts.assign(1, Rational{});
    printed.assign(1, true);
    types.clear();
    for (size_t i = 0; i < ends.size(); ++i) {
      int kind = ends[i].second < 0 ? 0 : ends[i].second;
      if (ends[i].first == Rational{}) continue;
      if (i + 1 < ends.size() && ends[i + 1].first == ends[i].first) {
        const int next = ends[i + 1].second;
        if (next == chanfix::kStartRepeat) kind = kind == chanfix::kEndRepeat ? chanfix::kEndStartRepeat : next;
        ++i;
      }
      starts.push_back(ends[i].first);
      printed.push_back(ends[i].second >= 0);
      types += char('0' + kind);
    }
  }

  gtchannels::Piece piece_;
  AbsolutePageData pageData_;
};

// The timed values of one voice slot of a track, in whole notes, with bar lengths taken from the
// time signatures the values carry; and the lengths of the values filling each bar.
struct DecodedVoice {
  std::vector<Timed> visible;  // notes, grace notes, rests that are drawn
  std::vector<Rational> onsets;  // every value's onset, hidden rests included
  std::vector<std::string> chordFaults;
  std::vector<std::string> carried;  // class:bytes of the carried clefs, keys, times, groups, texts
};

TEST_P(GroundTruthDecodeTest, EveryStaveDecodesToItsEvents) {
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(GetParam(), piece_, error)) << error;
  ASSERT_TRUE(InstallPieceAsOpenScore(piece_));
  const int staves = openScan.scoreStaves - 1;
  ASSERT_GE(staves, 1);
  testenv::AlertRecorder alerts;
  const auto known = kKnown.find(GetParam().filename().string());
  relayoutcheck::DifferenceLog log(known == kKnown.end() ? std::set<std::string>{} : known->second);
  for (const uint8_t mask : {uint8_t(1), uint8_t(3)}) {
    for (int first = 1; first <= staves; first += kMaxDecodedRows) {
      std::vector<RescoreStaves> rows;
      for (int s = first; s <= staves && s < first + kMaxDecodedRows; ++s) {
        RescoreStaves row;
        row.staveNumber = s;
        row.voiceMask = mask;
        rows.push_back(row);
      }
      std::vector<int32_t> barTypes(kMaxBarTypes, 0);
      ASSERT_TRUE(KTFormatDecode(rows.data(), int(rows.size()), barTypes.data(), &pageData_));
      ASSERT_EQ(tonquillTracks.numTracks, rows.size());
      for (size_t r = 0; r < rows.size(); ++r) {
        const int staff = rows[r].staveNumber;
        const std::string where = "staff " + std::to_string(staff) + " mask " + std::to_string(mask);
        std::vector<Rational> barStarts;
        std::vector<bool> printed;
        std::string types;
        Bars(staff, barStarts, printed, types);
        if (r == 0) {
          std::string decoded;
          for (size_t i = 0; i < types.size(); ++i) decoded += barTypes[i] ? char(barTypes[i]) : '.';
          log.Check("bar types", decoded == types && barTypes[types.size()] == 0,
                    decoded + " | " + types + " then " + std::to_string(barTypes[types.size()]));
        }
        // Each voice slot's values in its own order (a slot's rests gather in its latest event
        // while the other slot's notes come after it, so the track's event order is not time
        // order across slots). The slots are then walked together by time, so that a time
        // signature, carried by whichever value comes first in the channel, sets the bar length
        // for both slots from its time on.
        const NoteTrack& t = tonquillTracks.tracks[r];
        struct Step {
          const TQNotationNoteDuration* v;
          char kind;  // 'N' note, 'G' grace note, 'R' rest, 'M' whole-bar rest, 'C' chord member
        };
        std::vector<Step> steps[2];
        DecodedVoice voice[2];
        for (uint32_t i = 0; i < t.numNotes; ++i) {
          const NotesFound& e = t.notes[i];
          ASSERT_LT(e.voice, 2);
          const int slot = e.voice;
          if (e.numRestDurations == -1) {
            // A chord member follows its chord's first event, shares its link and takes no time.
            const bool linked = e.chordLink >= 0 && uint32_t(e.chordLink) < i &&
                                t.notes[uint32_t(e.chordLink)].chordLink == e.chordLink &&
                                t.notes[uint32_t(e.chordLink)].voice == e.voice;
            if (!linked) voice[slot].chordFaults.push_back("event " + std::to_string(i));
            for (int32_t k = 0; k < e.numNoteDurations; ++k) steps[slot].push_back({&e.noteDurations[k], 'C'});
            continue;
          }
          for (int32_t k = 0; k < e.numRestDurations; ++k)
            steps[slot].push_back({&e.restDurations[k], e.restDurations[k].barCount > 0 ? 'M' : 'R'});
          for (int32_t k = 0; k < e.numNoteDurations; ++k)
            steps[slot].push_back({&e.noteDurations[k], e.arrhythmic ? 'G' : 'N'});
        }
        auto carriesTimeSig = [](const TQNotationNoteDuration& v) {
          for (uint32_t at = 0; at < v.objectsLength;) {
            const uint8_t* o = v.objects + at;
            const int32_t n = objectLengthWithin(o, int32_t(v.objectsLength - at), CurrentScoreVersion);
            if (n <= 0) return false;
            if (objectClass(o[0]) == kClassTimeSig) return true;
            at += uint32_t(n);
          }
          return false;
        };
        Rational barLength = MakeRational(1, 1);
        Rational time[2];
        std::vector<std::string> carried;
        // Collects a value's carried objects; a timed value also moves its voice's time.
        auto take = [&](int slot, const Step& step) {
          const TQNotationNoteDuration& v = *step.v;
          for (uint32_t at = 0; at < v.objectsLength;) {
            const uint8_t* o = v.objects + at;
            const int32_t n = objectLengthWithin(o, int32_t(v.objectsLength - at), CurrentScoreVersion);
            ASSERT_GT(n, 0);
            at += uint32_t(n);
            const int cls = objectClass(o[0]);
            if (cls == kClassTimeSig) barLength = MakeRational(timeSigNumerator(o), timeSigDenominator(o));
            if (cls == kClassClef || cls == kClassKeySig || cls == kClassTimeSig || cls == kClassGroup || cls == 7)
              carried.push_back(std::to_string(cls) + ":" + std::string(o, o + n));
          }
          if (step.kind == 'C') return;
          Rational length;
          if (step.kind == 'M') {
            length = Scale(barLength, v.barCount, 1);
          } else if (step.kind != 'G') {
            length = Scale(MakeRational(beatUnitsOf(v.beatCode, v.dots), 1024), v.tupletNum ? v.tupletNum : 1,
                           v.tupletDen ? v.tupletDen : 1);
          }
          voice[slot].onsets.push_back(time[slot]);
          if (!(step.kind != 'N' && step.kind != 'G' && v.hidden))
            voice[slot].visible.push_back({step.kind, time[slot], length});
          time[slot] = Add(time[slot], length);
        };
        for (size_t at[2] = {0, 0}; at[0] < steps[0].size() || at[1] < steps[1].size();) {
          int slot = at[0] < steps[0].size() ? 0 : 1;
          if (at[0] < steps[0].size() && at[1] < steps[1].size()) {
            if (time[1] < time[0]) slot = 1;
            else if (time[0] == time[1] && !carriesTimeSig(*steps[0][at[0]].v) && carriesTimeSig(*steps[1][at[1]].v))
              slot = 1;
          }
          take(slot, steps[slot][at[slot]++]);
        }
        for (int slot = 0; slot < 2; ++slot) {
          const bool chosen = (mask >> slot) & 1;
          if (!chosen) {
            EXPECT_TRUE(voice[slot].onsets.empty()) << "slot " << slot << " " << where;
            continue;
          }
          SCOPED_TRACE("voice slot " + std::to_string(slot));
          EXPECT_TRUE(voice[slot].chordFaults.empty()) << where << ::testing::PrintToString(voice[slot].chordFaults);
          // Whole-bar rests of the events are written as one rest per bar or one multi-bar rest:
          // compare both as rests of their length.
          std::vector<Timed> expected = Expected(staff, slot), decoded = voice[slot].visible;
          // Neighbouring whole-bar and multi-bar rests are compared as one rest on both sides.
          for (auto* list : {&expected, &decoded}) {
            std::sort(list->begin(), list->end());
            std::vector<Timed> merged;
            for (const Timed& x : *list) {
              if (x.kind == 'M' && !merged.empty() && merged.back().kind == 'M' &&
                  Add(merged.back().onset, merged.back().length) == x.onset)
                merged.back().length = Add(merged.back().length, x.length);
              else
                merged.push_back(x);
            }
            *list = merged;
          }
          for (auto* list : {&expected, &decoded})
            for (Timed& x : *list)
              if (x.kind == 'M') x.kind = 'R';
          const std::string values = relayoutcheck::FirstDifference(Strings(decoded), Strings(expected));
          log.Check("values", values.empty(), where + " slot " + std::to_string(slot) + " " + values);
          // The voice fills every bar: the values meet each bar start exactly and end at the
          // last bar line.
          const std::set<std::string> onsets = [&] {
            std::set<std::string> s;
            for (const Rational& o : voice[slot].onsets) s.insert(Text(o));
            return s;
          }();
          std::vector<std::string> missed;
          for (size_t b = 0; b + 1 < barStarts.size(); ++b)
            if (printed[b] && !onsets.count(Text(barStarts[b]))) missed.push_back(Text(barStarts[b]));
          log.Check("bar starts", missed.empty(),
                    where + " slot " + std::to_string(slot) + " " + ::testing::PrintToString(missed));
          if (barStarts.size() > 1) {
            log.Check("voice end", Text(time[slot]) == Text(barStarts.back()),
                      where + " slot " + std::to_string(slot) + " " + Text(time[slot]) + " | " + Text(barStarts.back()));
          }
        }
        std::sort(carried.begin(), carried.end());
        log.Check("carried", carried == ObjectsToCarry(staff),
                  where + " " + std::to_string(carried.size()) + " | " + std::to_string(ObjectsToCarry(staff).size()));
      }
      TQRemoveAllTracks(true, true);
    }
  }
  EXPECT_TRUE(alerts.Shown().empty());
  log.Finish();
}

INSTANTIATE_TEST_SUITE_P(Pieces, GroundTruthDecodeTest, ::testing::ValuesIn(groundtruth::PieceFolders()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                           return testenv::ParamName(info.param.filename().string());
                         });

}  // namespace
