// The Standard MIDI file writer on hand-made stave channels: header, conductor track, channels
// and programs, pitches, articulations, ties, repeats and jumps, empty systems, write failures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Code/FileExporting/MIDIFile.h"
#include "Code/FileExporting/MIDIPlayOrder.h"
#include "document/Neighbours.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "host/resources/HostResources.h"
#include "records/PageRecord.h"
#include "platform/Choices.h"
#include "platform/Paths.h"
#include "support/AlertRecorder.h"
#include "support/ChannelFixture.h"
#include "support/MidiReader.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using chanfix::Head;
using chanfix::Note;
using midiread::MidiFile;

namespace {

// Built from the source directory, so the tests find the resources from whatever folder they are
// run in.
const fs::path kResources = fs::path(KANTELO_SOURCE_DIR) / "Resources";

// The writer takes its score and its settings from globals. SetUp gives each test the same
// starting values, so a test may change a setting without putting it back.
class MIDIFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(kResources);
    g_Document.clear();
    // With this on, notes are cut for playback and repeats and jumps are performed. Tests that
    // need the lengths as written turn it off.
    OptimiseMIDIForPlayback = true;
    OneVoicePerMIDITrack = false;
    g_PlaybackIgnoreRepeats = false;
    // 100 crotchets a minute is 60,000,000 / 100 = 600000 microseconds each, the tempo that the
    // fermata test expects to return to.
    MIDITempo = 100;
    folder_ = testenv::MakeTempFolder("midi");
  }
  void TearDown() override {
    g_Document.clear();
    openScan.scoreStaves = 0;
    host::SetResourcesFolder({});
  }

  // Puts the channels into the open score: every stave 5 lines unless `lines` says otherwise,
  // named `name`.
  void Install(const chanfix::Score& score, std::vector<int> lines = {}, const std::u16string& name = u"Piano") {
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      // The channel memory has to be large enough before the bytes are copied in. The length then
      // goes into manuscriptPtr, which marks how much of the channel is in use.
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    openScan.scoreStaves = score.channelCount();
    for (int c = 1; c < score.channelCount(); ++c) {
      // Staves are numbered from 1 but the list from 0, so its first entry belongs to stave 1. A
      // list shorter than the score leaves the remaining staves at 5 lines.
      StaveNumLines[c] = size_t(c - 1) < lines.size() ? lines[size_t(c - 1)] : 5;
      std::copy(name.begin(), name.end(), StaveInstrument[c]);
      // The name is stored with a closing zero, so it has to be at least one unit shorter than the
      // StaveInstrument entry.
      StaveInstrument[c][name.size()] = 0;
    }
  }

  std::u16string ProgramPath(const fs::path& p) {
    char16_t out[1024];
    Filename_PosixToSemiPosix(p.string().c_str(), out, 1024);
    return out;
  }

  // Writes the open score and reads the file back.
  MidiFile Write(bool forPlayback = false, const std::string& leaf = "out.mid") {
    // Failures here are reported without ending the test, and the result may then hold no tracks.
    // A caller that indexes into the tracks should first assert how many there are.
    const fs::path file = folder_ / leaf;
    EXPECT_TRUE(SaveMIDIFile(ProgramPath(file).c_str(), nullptr, nullptr, nullptr, forPlayback));
    MidiFile m;
    std::string error;
    EXPECT_TRUE(midiread::Read(file, m, error)) << error;
    return m;
  }

  fs::path folder_;
  testenv::AlertRecorder alerts_;
};

// A bar of 4/4 with one crotchet at each of the positions given.
chanfix::Channel& Bar(chanfix::Channel& ch, std::initializer_list<int> steps) {
  for (int s : steps) ch.note(Note(chanfix::kQuarter, {Head{s}}));
  // Returns the channel, so that calls can be nested or followed by endSystem.
  return ch.bar();
}

uint32_t m_firstOn(const MidiFile& m) {
  // Track 0 is the conductor track, so the first stave is track 1. With no notes the result is a
  // tick that no expected value equals.
  const auto notes = m.tracks.size() > 1 ? m.tracks[1].Notes() : std::vector<midiread::NoteSpan>{};
  return notes.empty() ? 0xFFFFFFFFu : notes.front().on;
}

std::vector<int> Pitches(const midiread::Track& t) {
  std::vector<int> out;
  for (const auto& n : t.Notes()) out.push_back(n.key);
  return out;
}

// ---- variable-length quantities and clicks ----

TEST(MIDIVarLen, Encodings) {
  // Each byte carries seven bits, highest first, and all but the last have the top bit set. So 127
  // fits in one byte, 128 becomes 0x81 0x00 (1 * 128 + 0), and 0x0FFFFFFF fills four bytes.
  struct Case {
    uint32_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {{0, {0x00}}, {127, {0x7F}}, {128, {0x81, 0x00}}, {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
  for (const Case& c : cases) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(writeVarLen(f, c.value), int(c.bytes.size()));
    std::rewind(f);
    // One byte more than expected is asked for, so that a surplus byte in the file changes the
    // count that fread returns.
    std::vector<uint8_t> got(c.bytes.size() + 1);
    EXPECT_EQ(std::fread(got.data(), 1, got.size(), f), c.bytes.size());
    got.resize(c.bytes.size());
    EXPECT_EQ(got, c.bytes) << c.value;
    std::fclose(f);
  }
}

// ---- header, conductor track, time signatures ----

TEST_F(MIDIFileTest, ScoreWithoutNotesHasTheConductorTrackAlone) {
  chanfix::Score score(3);
  // Both staves hold nothing but rests, and a stave that never sounds gets no track of its own.
  score[1].clef(chanfix::kTreble).time(3, 4).rest(chanfix::kHalf).bar().endSystem().finish();
  score[2].clef(chanfix::kBass).multiRest(2).bar().endSystem().finish();
  score[0].finish();
  Install(score);
  const MidiFile m = Write();
  EXPECT_EQ(m.format, 1);
  // 256 ticks to the crotchet, which makes a 4/4 bar 1024 ticks and a 3/4 bar 768. The expected
  // ticks in the other tests are built on this.
  EXPECT_EQ(m.division, 256);
  ASSERT_EQ(m.tracks.size(), 1u);
  // General MIDI on, master volume and balance, then the notice of message 703
  const auto& ev = m.tracks[0].events;
  ASSERT_GE(ev.size(), 4u);
  EXPECT_EQ(ev[0].status, 0xF0);
  EXPECT_EQ(ev[0].data, (std::vector<uint8_t>{0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(ev[3].status, 0xFF);
  EXPECT_EQ(ev[3].data[0], 0x02);
  EXPECT_EQ(std::string(ev[3].data.begin() + 1, ev[3].data.end()), "Kantelo");
}

TEST_F(MIDIFileTest, TimeSignatureEventsOfTheStart) {
  struct Case {
    int numerator, denominator;
    // After the type 0x58 come the numerator, the denominator as a power of two, the MIDI clocks
    // per metronome click and the 32nds per crotchet. For 6/8 that is 6, 3 (2^3 = 8), 0x24 = 36
    // clocks or a dotted crotchet, and 8. A file without the event is read as 4/4, so that case
    // needs none.
    std::vector<uint8_t> event;  // empty: none
  } cases[] = {{4, 4, {}},
               {6, 8, {0x58, 0x06, 0x03, 0x24, 0x08}},
               {3, 8, {0x58, 0x03, 0x03, 0x24, 0x08}},
               {2, 2, {0x58, 0x02, 0x01, 0x30, 0x08}}};
  for (const Case& c : cases) {
    g_Document.clear();
    chanfix::Score score(2);
    score[1].clef(chanfix::kTreble).time(c.numerator, c.denominator);
    score[1].note(Note(chanfix::kEighth, {Head{4}})).bar().endSystem().finish();
    score[0].finish();
    Install(score);
    const MidiFile m = Write();
    ASSERT_EQ(m.tracks.size(), 2u);
    std::vector<std::vector<uint8_t>> signatures;
    for (const auto& e : m.tracks[0].events)
      if (e.status == 0xFF && e.data[0] == 0x58) signatures.push_back(e.data);
    if (c.event.empty()) {
      EXPECT_TRUE(signatures.empty()) << c.numerator << "/" << c.denominator;
    } else {
      ASSERT_EQ(signatures.size(), 1u) << c.numerator << "/" << c.denominator;
      EXPECT_EQ(signatures[0], c.event);
    }
  }
}

// ---- tracks, channels and programs ----

TEST_F(MIDIFileTest, MelodicChannelsSkipTenAndStopAtSixteen) {
  chanfix::Score score(13);
  score[0].finish();
  for (int c = 1; c < 13; ++c) Bar(score[c].clef(chanfix::kTreble), {4}).endSystem().finish();
  // The twelfth stave has one line and goes to channel 10, the General MIDI percussion channel.
  // The eleven others take 1 to 9, then 11 and 12.
  Install(score, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1});
  const MidiFile m = Write();
  ASSERT_EQ(m.tracks.size(), 13u);
  std::vector<int> channels;
  for (size_t t = 1; t < m.tracks.size(); ++t) channels.push_back(m.tracks[t].Channel());
  EXPECT_EQ(channels, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 10}));

  // one track per voice: sixteen melodic tracks, the fifteenth and sixteenth both on 16
  g_Document.clear();
  // Two voices on each of eight staves make sixteen melodic tracks, one more than the fifteen
  // channels left when 10 is set aside.
  OneVoicePerMIDITrack = true;
  chanfix::Score voices(9);
  voices[0].finish();
  for (int c = 1; c < 9; ++c) {
    voices[c].clef(chanfix::kTreble).note(Note(chanfix::kQuarter, {Head{4}}));
    voices[c].note(Note(chanfix::kQuarter, {Head{2}}).inVoice(1).together()).bar().endSystem().finish();
  }
  Install(voices);
  const MidiFile v = Write();
  ASSERT_EQ(v.tracks.size(), 17u);
  // From the tenth melodic track on, the channel is one above the track number, so track 12 is on
  // 13 and track 15 on 16. Track 16 has no higher channel to go to and stays on 16.
  EXPECT_EQ(v.tracks[12].Channel(), 13);
  EXPECT_EQ(v.tracks[15].Channel(), 16);
  EXPECT_EQ(v.tracks[16].Channel(), 16);
  // each voice track holds its own voice's note
  EXPECT_EQ(Pitches(v.tracks[1]), (std::vector<int>{71}));
  EXPECT_EQ(Pitches(v.tracks[2]), (std::vector<int>{67}));
}

TEST_F(MIDIFileTest, TrackStartsWithNameControllersProgramAndKey) {
  chanfix::Score score(2);
  score[0].finish();
  Bar(score[1].clef(chanfix::kTreble).key(-2), {4}).endSystem().finish();
  Install(score, {}, u"Flute");
  const MidiFile m = Write();
  ASSERT_EQ(m.tracks.size(), 2u);
  const auto& ev = m.tracks[1].events;
  ASSERT_GE(ev.size(), 6u);
  EXPECT_EQ(ev[0].data, (std::vector<uint8_t>{0x03, 'F', 'l', 'u', 't', 'e'}));
  EXPECT_EQ(ev[1].status, 0xB0);
  // Controller 10 is the pan position. The two controllers after it, 0 and 32, select the bank,
  // and they must come before the program change because a bank takes effect only with the next
  // program.
  EXPECT_EQ(ev[1].data, (std::vector<uint8_t>{0x0A, 0x3D}));
  EXPECT_EQ(ev[2].data, (std::vector<uint8_t>{0x00, 0x00}));
  EXPECT_EQ(ev[3].data, (std::vector<uint8_t>{0x20, 0x00}));
  EXPECT_EQ(ev[4].status, 0xC0);
  EXPECT_EQ(ev[4].data, (std::vector<uint8_t>{73}));  // flute, program 74
  // The key is a signed byte: two flats are -2, stored as 0xFE. The second byte, 0, stands for
  // major.
  EXPECT_EQ(ev[5].data, (std::vector<uint8_t>{0x59, 0xFE, 0x00}));
}

// ---- pitches ----

TEST_F(MIDIFileTest, PitchesFollowClefKeyAndAccidentalsToTheBarLine) {
  chanfix::Score score(2);
  score[0].finish();
  // Head positions are steps of the staff and carry no pitch of their own. The key below puts a
  // sharp on F, so position 1 is 66 rather than 65 until the natural changes it.
  chanfix::Channel& ch = score[1].clef(chanfix::kTreble).key(1);
  ch.note(Note(chanfix::kQuarter, {Head{4}}));                    // position 16: B4
  ch.note(Note(chanfix::kQuarter, {Head{1}}));                    // F4 under one sharp
  ch.note(Note(chanfix::kQuarter, {Head{1, chanfix::kNatural}}));  // F natural
  ch.note(Note(chanfix::kQuarter, {Head{1}}));                    // still natural in the bar
  ch.bar();
  ch.note(Note(chanfix::kQuarter, {Head{1}}));  // the sharp again after the bar line
  // The same head position as the first note, now under a clef an octave down: 71 - 12 = 59.
  ch.clef(chanfix::kTreble, chanfix::kOctaveDown).note(Note(chanfix::kQuarter, {Head{4}}));
  ch.bar().endSystem().finish();
  Install(score);
  const MidiFile m = Write();
  ASSERT_EQ(m.tracks.size(), 2u);
  EXPECT_EQ(Pitches(m.tracks[1]), (std::vector<int>{71, 66, 65, 65, 66, 59}));
}

// ---- lengths, articulations, ties ----

TEST_F(MIDIFileTest, StaccatoCutAndFermataTempo) {
  chanfix::Score score(2);
  score[0].finish();
  chanfix::Channel& ch = score[1].clef(chanfix::kTreble);
  ch.note(Note(chanfix::kQuarter, {Head{4}}).withMark(chanfix::kStaccato));
  ch.note(Note(chanfix::kQuarter, {Head{4}}).withMark(chanfix::kFermata));
  ch.rest(chanfix::kHalf).bar().endSystem().finish();
  Install(score);
  const MidiFile m = Write();
  const auto notes = m.tracks[1].Notes();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].on, 0u);
  // A staccato crotchet keeps 128 of its 256 ticks, while the start of the next note stays at 256.
  EXPECT_EQ(notes[0].off, 128u);  // half the crotchet cut
  EXPECT_EQ(notes[1].on, 256u);
  // A tenth of 256 is 25 in whole ticks, so the note sounds for 231 and ends at 487.
  EXPECT_EQ(notes[1].off, 256u + 256 - 25);  // the playback cut: a tenth
  std::vector<std::pair<uint32_t, uint32_t>> tempos;
  // The fermata's tempo changes are looked for in the stave's own track, not the conductor's. The
  // three bytes after the type are the microseconds per crotchet, highest byte first.
  for (const auto& e : m.tracks[1].events)
    if (e.status == 0xFF && e.data[0] == 0x51)
      tempos.emplace_back(e.tick, uint32_t(e.data[1] << 16 | e.data[2] << 8 | e.data[3]));
  ASSERT_EQ(tempos.size(), 2u);
  // The slow tempo covers just the last 32 ticks of the note, from 455 to 487. At 3750000 against
  // 600000 they last 6.25 times as long, and the old tempo is back at the tick where the note
  // ends.
  EXPECT_EQ(tempos[0], std::make_pair(uint32_t(256 + 231 - 32), uint32_t(3750000)));
  EXPECT_EQ(tempos[1], std::make_pair(uint32_t(256 + 231), uint32_t(600000)));
}

TEST_F(MIDIFileTest, TiedChords) {
  OptimiseMIDIForPlayback = false;  // no cuts: the lengths as written
  chanfix::Score score(2);
  score[0].finish();
  chanfix::Channel& ch = score[1].clef(chanfix::kTreble);
  // The tie is written ahead of the chord it starts from, and it covers both heads of that chord.
  ch.tie(1).note(Note(chanfix::kQuarter, {Head{2}, Head{4}}));
  ch.note(Note(chanfix::kQuarter, {Head{2}, Head{4}}));  // same pitches: sounds on
  ch.tie(1).note(Note(chanfix::kQuarter, {Head{0}}));
  ch.note(Note(chanfix::kQuarter, {Head{3}}));  // another pitch
  ch.bar().endSystem().finish();
  Install(score);
  const MidiFile m = Write();
  const auto notes = m.tracks[1].Notes();
  // Six heads give four sounding notes, because the repeated G and B are held on and not struck
  // again.
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0].key, 67);
  EXPECT_EQ(notes[0].on, 0u);
  EXPECT_EQ(notes[0].off, 512u);
  EXPECT_EQ(notes[1].key, 71);
  EXPECT_EQ(notes[1].off, 512u);
  EXPECT_EQ(notes[2].key, 64);  // the tied E sounds to one tick before the end of the A
  EXPECT_EQ(notes[2].on, 512u);
  // The E is held under the A, which starts at 768, and is let go at 1023, one tick short of the
  // A's end at 1024.
  EXPECT_EQ(notes[2].off, 1023u);
  EXPECT_EQ(notes[3].key, 69);
  EXPECT_EQ(notes[3].on, 768u);
}

// ---- play order ----

TEST_F(MIDIFileTest, RepeatsEndingsAndJumps) {
  struct Case {
    const char* name;
    std::function<void(chanfix::Channel&)> build;
    // The keys in the order they should be heard, one for each bar played. The five steps sound as
    // 64, 65, 67, 69 and 71.
    std::vector<int> performed;
  };
  const int A = 0, B = 1, C = 2, D = 3, E = 4;  // steps: E4 F4 G4 A4 B4
  // The note comes first and the barline of the given kind closes the bar, so anything written to
  // the channel before the call stands ahead of that note.
  auto bar = [](chanfix::Channel& ch, int step, int kind = chanfix::kPlainBar) {
    ch.note(Note(chanfix::kWhole, {Head{step}}));
    ch.bar(kind);
  };
  std::vector<Case> cases = {
      {"first and second endings",
       [&](chanfix::Channel& ch) {
         ch.bar(chanfix::kStartRepeat);
         bar(ch, A);
         // The number stands ahead of the bar it covers. On the second pass the bar marked 1. is
         // left out, so after the repeated 64 comes 67.
         ch.noteText(chanfix::kEndingNumber, 0, 10, u"1.", 1);
         bar(ch, B, chanfix::kEndRepeat);
         ch.noteText(chanfix::kEndingNumber, 0, 10, u"2.", 1);
         bar(ch, C, chanfix::kFinalBar);
       },
       {64, 65, 64, 67}},
      {"end repeat without a start repeat",
       [&](chanfix::Channel& ch) {
         // With no start repeat to return to, the end repeat goes back to the beginning of the
         // piece.
         bar(ch, A);
         bar(ch, B, chanfix::kEndRepeat);
         bar(ch, C);
       },
       {64, 65, 64, 65, 67}},
      {"a ninth start repeat is ignored",
       [&](chanfix::Channel& ch) {
         // Eight start repeats fill the levels. Had the ninth been taken, the end repeat would
         // return to just before B and give 64, 65, 65, 67; instead it returns to the eighth and A
         // is heard again.
         for (int i = 0; i < 8; ++i) ch.bar(chanfix::kStartRepeat);
         ch.note(Note(chanfix::kWhole, {Head{A}}));
         ch.bar(chanfix::kStartRepeat);  // the ninth level: ignored
         bar(ch, B, chanfix::kEndRepeat);
         bar(ch, C);
       },
       {64, 65, 64, 65, 67}},
      {"D.S. without a segno does not jump",
       [&](chanfix::Channel& ch) {
         bar(ch, A);
         ch.noteText(chanfix::kSegnoText, 0, 10, u"D.S. al Fine");
         bar(ch, B);
       },
       {64, 65}},
      {"fine before any D.C. has no effect",
       [&](chanfix::Channel& ch) {
         ch.noteText(chanfix::kSegnoText, 0, 10, u"");
         bar(ch, A);
         // Passed over the first time. After the D.C. it ends the piece in front of B, so only A
         // is heard again.
         ch.noteText(chanfix::kSegnoText, 0, 10, u"Fine");
         bar(ch, B);
         // The jump is taken where the text stands, ahead of the note of C, which is why 67 is
         // missing from the expected keys.
         ch.noteText(chanfix::kSegnoText, 0, 10, u"D.C. al Fine");
         bar(ch, C);
       },
       {64, 65, 64}},
      {"D.S. al Coda and To Coda",
       [&](chanfix::Channel& ch) {
         bar(ch, A);
         ch.noteText(chanfix::kSegnoText, 0, 10, u"");
         bar(ch, B);
         // Has no effect until the D.S. has been taken. On the second pass it leads from the end
         // of B straight to the coda mark, so C is heard once.
         ch.noteText(chanfix::kCodaText, 0, 10, u"To Coda");
         bar(ch, C, chanfix::kDoubleBar);
         // Reached after C. The music goes back to just before B, and the 65 is heard a second
         // time.
         ch.noteText(chanfix::kSegnoText, 0, 10, u"D.S. al Coda");
         ch.bar(chanfix::kCodaMark);
         bar(ch, D);
         bar(ch, E, chanfix::kFinalBar);
       },
       {64, 65, 67, 65, 69, 71}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each score is written with the play order followed and with it switched off, and built
    // afresh for both because the document is cleared in between.
    for (bool optimise : {false, true}) {
      g_Document.clear();
      OptimiseMIDIForPlayback = optimise;
      chanfix::Score score(2);
      score[0].finish();
      score[1].clef(chanfix::kTreble);
      c.build(score[1]);
      score[1].endSystem().finish();
      Install(score);
      const MidiFile m = Write();
      ASSERT_EQ(m.tracks.size(), 2u);
      std::vector<int> written;
      for (const auto& n : Pitches(m.tracks[1])) written.push_back(n);
      if (optimise) {
        EXPECT_EQ(written, c.performed);
      } else {
        // written order: each bar once
        EXPECT_EQ(written.size(), std::set<int>(written.begin(), written.end()).size());
      }
    }
  }
}

TEST_F(MIDIFileTest, EmptySystemTakesItsBarsFromAnotherStave) {
  // The lengths are written uncut and the bars are in written order, so the ticks below are whole
  // multiples of a bar.
  OptimiseMIDIForPlayback = false;
  chanfix::Score score(3);
  score[0].finish();
  Bar(score[1].clef(chanfix::kTreble), {0, 0, 0, 0}).endSystem();
  Bar(Bar(score[1].clef(chanfix::kTreble), {1, 1, 1, 1}), {1, 1, 1, 1}).endSystem();
  Bar(score[1].clef(chanfix::kTreble), {2, 2, 2, 2}).endSystem().finish();
  Bar(score[2].clef(chanfix::kTreble), {4, 4, 4, 4}).endSystem();
  // If an empty system took no time, the third system of this stave would sound two bars ahead of
  // the first stave.
  score[2].endSystem();  // empty: two bars of the first stave
  Bar(score[2].clef(chanfix::kTreble), {6, 6, 6, 6}).endSystem().finish();
  Install(score);
  const MidiFile m = Write();
  ASSERT_EQ(m.tracks.size(), 3u);
  const auto notes = m.tracks[2].Notes();
  // Only the time of the missing bars is borrowed: the eight notes are the stave's own four and
  // four.
  ASSERT_EQ(notes.size(), 8u);
  // One bar of the first system and two of the second: 3 * 1024 = 3072.
  EXPECT_EQ(notes[4].on, 3u * 1024);  // after the two borrowed bars
  EXPECT_EQ(notes[4].key, 74);
}

TEST_F(MIDIFileTest, MultiBarRestIsOneBarInPlaybackWithRepeatsIgnored) {
  chanfix::Score score(2);
  score[0].finish();
  score[1].clef(chanfix::kTreble).multiRest(4).bar();
  Bar(score[1], {4}).endSystem().finish();
  Install(score);
  // Outside playback the rest keeps all four of its bars, so the note starts at 4096.
  EXPECT_EQ(m_firstOn(Write(false)), 4u * 1024);
  // The second write differs in two ways, this setting and the playback flag passed to Write.
  // SetUp switches the setting off again for the next test.
  g_PlaybackIgnoreRepeats = true;
  EXPECT_EQ(m_firstOn(Write(true, "play.mid")), 1024u);
  // playback fills the played-bar table
  EXPECT_EQ(nPlayedBars, 2);
}

// ---- failures ----

TEST_F(MIDIFileTest, FailedWriteLeavesTheEarlierFileAndReports664) {
  chanfix::Score score(2);
  score[0].finish();
  Bar(score[1].clef(chanfix::kTreble), {4}).endSystem().finish();
  Install(score);
  const fs::path target = folder_ / "kept.mid";
  { std::ofstream(target) << "earlier"; }
  // the temporary file beside the target runs into a full disc
  fs::create_symlink("/dev/full", folder_ / "kept.mid~new");
  {
    HookGuard hooks;
    // A failed write must not mark the score as saved, so a call to this hook fails the test.
    hooks.set(setSaved, [](bool) { ADD_FAILURE() << "marked saved"; });
    alerts_.Clear();
    // Called directly and not through Write, which expects the save to succeed.
    EXPECT_FALSE(SaveMIDIFile(ProgramPath(target).c_str(), nullptr, nullptr, nullptr, false));
  }
  std::ifstream in(target);
  std::string text;
  std::getline(in, text);
  // The text put there before the call is still in place, so the target was never opened for
  // writing.
  EXPECT_EQ(text, "earlier");
  ASSERT_FALSE(alerts_.Shown().empty());
  EXPECT_NE(alerts_.Shown().back().text.find(u"could not write"), std::u16string::npos);
  // symlink_status looks at the link itself and not at the device it points to, so this shows that
  // the temporary name has been removed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "kept.mid~new")));
}

}  // namespace

namespace {

TEST_F(MIDIFileTest, LongTextsAreCutTo255Units) {
  chanfix::Score score(2);
  score[0].finish();
  // Well over the limit of 255, so both texts have to be shortened.
  const std::u16string longText(400, u'a');
  score[1].clef(chanfix::kTreble).note(Note(chanfix::kWhole, {Head{4}}));
  score[1].noteText(chanfix::kLyric, 0, -10, longText).noteText(chanfix::kExpression, 0, 10, longText);
  score[1].bar().endSystem().finish();
  Install(score);
  const MidiFile m = Write();
  std::vector<size_t> lengths;
  for (const auto& e : m.tracks[1].events)
    if (e.status == 0xFF && (e.data[0] == 0x05 || e.data[0] == 0x06)) lengths.push_back(e.data.size() - 1);
  EXPECT_EQ(lengths, (std::vector<size_t>{255, 255}));
}

TEST_F(MIDIFileTest, EmptySystemOfEveryStaveStillTakesABar) {
  OptimiseMIDIForPlayback = false;
  chanfix::Score score(3);
  score[0].finish();
  for (int c = 1; c <= 2; ++c) {
    Bar(score[c].clef(chanfix::kTreble), {c * 2, c * 2, c * 2, c * 2}).endSystem();
    // Both staves are empty in the middle system, so there is no stave to take the number of bars
    // from.
    score[c].endSystem();
    Bar(score[c].clef(chanfix::kTreble), {c * 2 + 1, c * 2 + 1, c * 2 + 1, c * 2 + 1}).endSystem().finish();
  }
  Install(score);
  const MidiFile m = Write();
  ASSERT_EQ(m.tracks.size(), 3u);
  for (int t = 1; t <= 2; ++t) {
    const auto notes = m.tracks[size_t(t)].Notes();
    ASSERT_EQ(notes.size(), 8u);
    // One bar of the first system and one for the empty system: 2 * 1024 = 2048, the same in both
    // staves, so they stay together.
    EXPECT_EQ(notes[4].on, 2u * 1024) << t;
  }
}

// Channels damaged byte by byte that still walk: the writer writes a file another reader
// parses, or fails cleanly.
TEST_F(MIDIFileTest, DamagedChannelsWriteOrFailCleanly) {
  // The score brings together objects that the writer treats specially, such as a tuplet, ties, a
  // grace note, endings, a jump, a note crossing to another stave and empty systems, so that the
  // changed bytes fall on many kinds of data.
  chanfix::Score base(3);
  base[0].pageText(chanfix::kTitle, 100, 100, u"Title").finish();
  chanfix::Channel& a = base[1].clef(chanfix::kTreble).key(2).time(3, 4);
  a.bar(chanfix::kStartRepeat).tuplet(3, 8, 32).note(Note(chanfix::kEighth, {Head{4}})).note(Note(chanfix::kEighth, {Head{5}}));
  a.note(Note(chanfix::kEighth, {Head{6}})).tie(1).note(Note(chanfix::kHalf, {Head{2}, Head{4}}).withMark(chanfix::kFermata));
  a.noteText(chanfix::kEndingNumber, 0, 10, u"1.", 1).noteText(chanfix::kDynamic, 0, -10, u"mf");
  a.note(Note(chanfix::kQuarter, {Head{3, chanfix::kSharp}}).asGrace()).rest(chanfix::Rest(chanfix::kHalf).dot());
  a.bar(chanfix::kEndRepeat).noteText(chanfix::kSegnoText, 0, 10, u"D.C. al Fine").endSystem();
  a.endSystem().multiRest(3).bar().endSystem().finish();
  chanfix::Channel& b = base[2].clef(chanfix::kBass).key(2).time(3, 4);
  b.slur(64).note(Note(chanfix::kQuarter, {Head{4}})).note(Note(chanfix::kHalf, {Head{2}}).inVoice(1).together());
  b.note(Note(chanfix::kHalf, {Head{6}})).bar().endSystem();
  b.note(Note(chanfix::kWhole, {Head{1}}).cross(1)).bar(chanfix::kCodaMark).bar().endSystem();
  b.endSystem().finish();
  // A fixed seed makes each run change the same bytes, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto random = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    // Takes the upper bits of the state, which gives a value from 0 to 32767.
    return (seed >> 16) & 0x7FFF;
  };
  int written = 0, failed = 0;
  for (int round = 0; round < 300; ++round) {
    g_Document.clear();
    // Every round starts again from the undamaged score, so changes do not add up from one round
    // to the next.
    Install(base, {5, round % 7 == 0 ? 6 : 5});
    // Every seventh round makes stave 2 a six-line tablature stave. The flag is set in all rounds
    // because Install does not touch it.
    TabStave[2] = round % 7 == 0;
    // change a few bytes inside objects, keeping the structure marks, while the channels walk
    for (int k = 0; k < 4; ++k) {
      const int c = 1 + int(random() % 2);
      const int32_t at = int32_t(random() % uint32_t(manuscriptPtr[c]));
      const uint8_t old = manuscriptArea[c][at];
      // A structure mark is left alone, and that attempt is spent, so a round may change fewer
      // than four bytes.
      if (isStructureMark(old)) continue;
      manuscriptArea[c][at] = uint8_t(random());
      const ChannelCheck check = checkChannel(manuscriptArea[c], manuscriptPtr[c], CurrentScoreVersion);
      // The old byte goes back if the channel no longer passes the check or does not have exactly
      // one page mark. Changes that pass are kept for the attempts that follow.
      if (!check.ok() || check.pageMarks != 1) manuscriptArea[c][at] = old;
    }
    // The three settings go by remainders of 2, 3 and 7, which share no factor, so every
    // combination turns up within 42 rounds.
    OptimiseMIDIForPlayback = round % 2 == 0;
    // Each round has its own file name, so the check that a failed write leaves no file cannot be
    // misled by an earlier round.
    const fs::path file = folder_ / ("damaged" + std::to_string(round) + ".mid");
    if (SaveMIDIFile(ProgramPath(file).c_str(), nullptr, nullptr, nullptr, round % 3 == 0)) {
      ++written;
      MidiFile m;
      std::string error;
      EXPECT_TRUE(midiread::Read(file, m, error)) << "round " << round << ": " << error;
    } else {
      ++failed;
      EXPECT_FALSE(fs::exists(file));
    }
  }
  // Without this the test would also pass if every round failed. The number of failures is only
  // recorded, since a refusal is an allowed result.
  EXPECT_GT(written, 0);
  RecordProperty("failed", failed);
}

}  // namespace

namespace {

// The voices of a slice meet at the count of those that played in the slice before; what played
// last is remembered per thread.
TEST(EqualiseBeatc, AlignsOnVoicesThatPlayedBeforeAndKeepsThatPerThread) {
  // Earlier work on this thread may have left a remembered slice, which would change the first
  // result.
  resetEqualiseBeatc();
  auto first = [] {
    // Nothing is remembered yet, so voice 1 at 128 is brought up to the largest count, 256. Both
    // voices have a chord here, and that is what the next call remembers.
    int32_t beat[4] = {256, 128, 0, 0}, chord[4] = {256, 256, 0, 0}, rest[4] = {}, grace[4] = {0, -8, 0, 0};
    equaliseBeatc(beat, chord, rest, grace);
    EXPECT_EQ(beat[0], 256);
    EXPECT_EQ(beat[1], 256);
    EXPECT_EQ(grace[1], 0);  // clamped
  };
  auto second = [] {
    // The same input gives two possible answers for voice 1: 384 if it is known to have played in
    // the slice before, and 512 if nothing is remembered.
    int32_t beat[4] = {512, 384, 0, 0}, chord[4] = {0, 256, 0, 0}, rest[4] = {256, 0, 0, 0}, grace[4] = {};
    equaliseBeatc(beat, chord, rest, grace);
    return beat[1];
  };
  first();
  // voice 1 played last time: it keeps its own count
  EXPECT_EQ(second(), 384);
  // a thread that has not played anything meets the largest count
  int32_t other = 0;
  // The join comes before the result is read, so the main thread sees the finished value.
  std::thread([&] { other = second(); }).join();
  EXPECT_EQ(other, 512);
  // a bar with nothing counted yet forgets the last slice
  int32_t beat[4] = {}, chord[4] = {128, 0, 0, 0}, rest[4] = {}, grace[4] = {};
  // All four counts are zero here, which marks a new bar. The 384 given earlier on this thread
  // therefore turns into 512, as on the fresh thread.
  equaliseBeatc(beat, chord, rest, grace);
  EXPECT_EQ(second(), 512);
}

}  // namespace

namespace {

// A bar holding more than its time signature: what would start after the bar end is not played,
// and every note that sounds is ended.
TEST_F(MIDIFileTest, OverfullBarDropsWhatStartsAfterItsEnd) {
  chanfix::Score score(2);
  score[0].finish();
  // The bar lasts 3 * 256 = 768 ticks, but its whole note alone is 1024 long. The crotchet after
  // it would start at 1024, past the end of the bar, and is dropped.
  score[1].clef(chanfix::kTreble).time(3, 4).note(Note(chanfix::kWhole, {Head{4}}));
  score[1].note(Note(chanfix::kQuarter, {Head{2}})).bar();
  Bar(score[1], {0}).endSystem().finish();
  Install(score);
  const MidiFile m = Write();
  int ons = 0, offs = 0;
  for (const auto& e : m.tracks[1].events) {
    // A note-on with velocity 0 counts as the end of a note. Messages with status 0x80 are not
    // counted, so the totals match only while the writer ends its notes in this way.
    if ((e.status & 0xF0) == 0x90) (e.data[1] ? ons : offs)++;
  }
  EXPECT_EQ(ons, 2);
  EXPECT_EQ(offs, 2);
  const auto notes = m.tracks[1].Notes();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].key, 71);
  EXPECT_EQ(notes[0].off, 768u);  // ended at the bar end
  EXPECT_EQ(notes[1].key, 64);
  // The next bar starts on time at 768, so the surplus of the bar before does not push the stave
  // out of step.
  EXPECT_EQ(notes[1].on, 768u);
}

}  // namespace
