// The stave channels made from the ground truth of every committed test piece: they walk, and
// what they hold is what the events and the printed pages hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "document/StaveChannel.h"
#include "support/GroundTruthChannels.h"

namespace {

// What a channel says, decoded here independently of the converter: the sounding pitches of
// its notes (clef, octave code, key and accidentals remembered by line to the bar line), its
// barlines, rests and texts by subtype.
struct Decoded {
  std::vector<int> pitches;     // normal staves
  std::vector<int> drumSteps;   // drum staves: staff steps
  std::vector<int> tabPitches;  // tablature: open string + fret
  int unpitched = 0;            // notes under a percussion clef on a normal staff
  int barlines = 0;
  int codaBars = 0;             // coda barlines
  int chords = 0;
  std::map<int, std::vector<std::u16string>> texts;  // subtype -> texts in order
  std::vector<int> endingBars;                      // extra bytes of the ending texts
};

Decoded Decode(const chanfix::Bytes& bytes, const gtchannels::StaveSetup& setup, int clefAbove, int clefBelow) {
  static const int kPosition0[8] = {47, 43, 40, 36, 33, 29, 26, 23};  // MIDI note of line byte 0
  static const int kWhiteSteps[7] = {2, 2, 1, 2, 2, 2, 1};
  static const int kBase[8] = {2, 0, 5, 3, 1, 6, 4, 2};  // letter offset of line byte 0 (C = 0), per clef
  Decoded d;
  int clef = 1, shift = 0, key = 0;
  std::map<int, int> table;
  auto letterOf = [&](int c, int line) { return (kBase[c] + line + 4) % 7; };
  auto whiteKey = [&](int c, int line) {
    int pitch = kPosition0[c];
    int letter = letterOf(c, 0);
    for (int i = 0; i < line; ++i) {
      pitch += kWhiteSteps[letter];
      letter = (letter + 1) % 7;
    }
    return pitch;
  };
  ChannelWalker w(bytes.data(), int32_t(bytes.size()), chanfix::kNewVersion);
  while (!w.atEnd()) {
    const uint8_t* o = w.object();
    const int cls = objectClass(o[0]);
    if (cls == kClassBarline && o[0] == (chanfix::kCodaMark << 3)) {
      ++d.codaBars;
    } else if (cls == kClassBarline && !(o[0] & 0x80)) {
      ++d.barlines;
      table.clear();
    } else if (cls == kClassClef) {
      clef = clefCode(o);
      shift = clefOctaveShift(o);
      table.clear();
    } else if (cls == kClassKeySig) {
      key = keySignatureValue(o[0]);
      table.clear();
    } else if (cls == kClassText) {
      d.texts[objectSubtype(o[0])].push_back(textOf(o, chanfix::kNewVersion));
      if (objectSubtype(o[0]) == kTextExtraByte) d.endingBars.push_back(o[5]);
    } else if (cls == kClassNote) {
      ++d.chords;
      const int cross = noteCrossStave(o);
      const int c = cross == 1 ? clefAbove : cross == 2 ? clefBelow : clef;
      for (int i = 0; i < noteCount(o); ++i) {
        const uint8_t b = o[5 + i];
        if (setup.tab) {
          d.tabPitches.push_back(gtchannels::kGuitarOpenMidi[b >> 5] + (b & 0x1F));
          continue;
        }
        if (setup.drum) {
          d.drumSteps.push_back(noteLine(b) - 12);
          continue;
        }
        if (c > 7) {
          ++d.unpitched;
          continue;
        }
        const int line = noteLine(b);
        int alter = 0;
        switch (noteAccidental(b)) {
          case 1: alter = 0; table[line] = 0; break;
          case 2: case 6: table[line] = 1; break;
          case 3: case 7: table[line] = -1; break;
          case 4: table[line] = 2; break;
          case 5: table[line] = -2; break;
          default: break;
        }
        if (table.count(line)) {
          alter = table[line];
        } else {
          static const int kSharps[7] = {3, 0, 4, 1, 5, 2, 6}, kFlats[7] = {6, 2, 5, 1, 4, 0, 3};
          const int letter = letterOf(c, line);
          for (int k = 0; k < std::abs(key); ++k)
            if ((key > 0 ? kSharps[k] : kFlats[k]) == letter) alter = key > 0 ? 1 : -1;
        }
        int octave = 0;
        if (cross == 0) octave = shift == 2 ? 12 : shift == 1 ? -12 : shift == 3 ? -24 : shift == 4 ? 24 : 0;
        d.pitches.push_back(whiteKey(c, line) + alter + octave);
      }
    }
    if (!w.next()) break;
  }
  return d;
}

class GroundTruthChannelsTest : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(GroundTruthChannelsTest, ConvertsWalksAndHoldsTheEvents) {
  gtchannels::Piece piece;
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(GetParam(), piece, error)) << error;
  const chanfix::Score& score = *piece.score;
  const int staves = int(piece.music.staves.size());
  ASSERT_EQ(score.channelCount(), staves + 1);
  EXPECT_EQ(score.pages(), piece.pages);

  // every channel walks to its end with its marks in place, one end of page per page
  for (int c = 0; c <= staves; ++c) {
    const chanfix::Bytes& bytes = score[c].bytes();
    const ChannelCheck check = checkChannel(bytes.data(), int32_t(bytes.size()), chanfix::kNewVersion);
    EXPECT_TRUE(check.ok()) << piece.name << " channel " << c << " fails at " << check.badOffset;
    EXPECT_EQ(check.pageMarks, piece.pages) << piece.name << " channel " << c;
    EXPECT_EQ(check.dataMarks, 1);
  }

  // The first clef of each channel, for the notes drawn on a neighbouring staff.
  std::vector<int> firstClef(size_t(staves) + 2, 1);
  firstClef[size_t(staves) + 1] = 7;
  for (int c = 1; c <= staves; ++c) {
    const chanfix::Bytes& b = score[c].bytes();
    for (int32_t off : score[c].objectOffsets())
      if (objectClass(b[size_t(off)]) == kClassClef) {
        firstClef[size_t(c)] = clefCode(&b[size_t(off)]);
        break;
      }
  }

  for (int c = 1; c <= staves; ++c) {
    const gtchannels::StaveSetup& setup = piece.staves[size_t(c)];
    const Decoded d = Decode(score[c].bytes(), setup, firstClef[size_t(c - 1)], firstClef[size_t(c + 1)]);
    // the notes of the voices that started on this staff, as sounding pitches
    std::vector<int> expected;
    std::map<int, int> home;
    for (const auto& v : piece.music.voices) home[v.number] = v.staff;
    for (const auto& n : piece.music.notes)
      if (home[n.voice] == c) expected.push_back(n.midi);
    std::sort(expected.begin(), expected.end());
    std::vector<int> got = setup.tab ? d.tabPitches : setup.drum ? d.drumSteps : d.pitches;
    std::sort(got.begin(), got.end());
    if (setup.drum) {
      EXPECT_EQ(got.size(), expected.size()) << piece.name << " staff " << c;
    } else if (d.unpitched > 0) {
      // notes under a percussion clef sound as the playback's clef makes them: only counted
      EXPECT_EQ(got.size() + size_t(d.unpitched), expected.size()) << piece.name << " staff " << c;
      EXPECT_TRUE(std::includes(expected.begin(), expected.end(), got.begin(), got.end())) << piece.name;
    } else {
      EXPECT_EQ(got, expected) << piece.name << " staff " << c;
    }
    // one barline per printed barline of the staff
    int printedBars = 0;
    for (int p = 1; p <= piece.pages; ++p) {
      groundtruth::PageTruth page;
      ASSERT_TRUE(groundtruth::ReadPageTruth(
          GetParam() / (piece.name + "-p" + std::to_string(p) + "-300-clean.txt"), page, error));
      for (const auto& bar : page.bars) printedBars += bar.kind == "BarLine" && bar.staff == c;
    }
    EXPECT_EQ(d.barlines, printedBars) << piece.name << " staff " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, GroundTruthChannelsTest, ::testing::ValuesIn(groundtruth::PieceFolders()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                           std::string name = info.param.filename().string();
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The minuet's repeats and endings, and the jumps of the figures piece, come out as the program
// reads them.
TEST(GroundTruthChannelsMarks, EndingsAndJumps) {
  std::string error;
  gtchannels::Piece minuet;
  ASSERT_TRUE(gtchannels::ConvertPiece(groundtruth::PagesFolder() / "05-piano-minuet", minuet, error)) << error;
  const Decoded upper = Decode((*minuet.score)[1].bytes(), minuet.staves[1], 1, 7);
  ASSERT_EQ(upper.texts.count(kTextExtraByte), 1u);
  EXPECT_EQ(upper.texts.at(kTextExtraByte), (std::vector<std::u16string>{u"1.", u"2."}));
  EXPECT_EQ(upper.endingBars, (std::vector<int>{2, 2}));
  EXPECT_EQ(minuet.staves[1].instrument, u"Piano");
  EXPECT_EQ(minuet.staves[2].instrument, u"Piano");

  gtchannels::Piece figures;
  ASSERT_TRUE(gtchannels::ConvertPiece(groundtruth::PagesFolder() / "11-figures", figures, error)) << error;
  const Decoded d = Decode((*figures.score)[1].bytes(), figures.staves[1], 1, 7);
  EXPECT_EQ(d.texts.at(kTextSegno), (std::vector<std::u16string>{u"", u"D.S. al Coda"}));
  EXPECT_EQ(d.texts.at(kTextCoda), (std::vector<std::u16string>{u"To Coda"}));
  EXPECT_EQ(d.codaBars, 1);
}

TEST(GroundTruthChannelsMarks, DrumAndTablatureStaves) {
  std::string error;
  gtchannels::Piece guitar, drums;
  ASSERT_TRUE(gtchannels::ConvertPiece(groundtruth::PagesFolder() / "07-guitar", guitar, error)) << error;
  EXPECT_TRUE(guitar.staves[2].tab);
  EXPECT_EQ(guitar.staves[2].lines, 6);
  ASSERT_TRUE(gtchannels::ConvertPiece(groundtruth::PagesFolder() / "08-percussion", drums, error)) << error;
  EXPECT_TRUE(drums.staves[1].drum);
  EXPECT_EQ(drums.staves[1].instrument, u"Drums");
}

}  // namespace
