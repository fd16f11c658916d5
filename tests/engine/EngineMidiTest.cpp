// The engine's own Standard MIDI file of hand-made scores, checked on its bytes, and the
// preparation that gives a score its times, voices and pitches first.
#include <string>
#include <vector>

#include "Code/Vendrel/config.h"
#include "Code/Vendrel/exptmidi.h"
#include "Code/Vendrel/exptutil.h"
#include "Code/Vendrel/mscrutil.h"
#include "Code/Vendrel/sdkoutput.h"
#include "QvxTest.h"

namespace {

using namespace enginetest;

// A Standard MIDI file turned into text, so that a test can compare whole events and a failure
// prints readably. The header words are the chunk length, the format, the number of tracks and the
// ticks per crotchet. tracks[0] is the tempo track, and stave s of the score is found in tracks[s
// + 1].
struct midifile {
  std::string header;  // "MThd 6 1 N 96"
  std::vector<std::vector<std::string>> tracks;
};

// Every event of every track as "tick what ...", the tick counted from the track's start.
bool parse(const std::string& b, midifile& out) {
  std::size_t at = 0;
  auto u = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  // Reads n bytes with the highest first and moves at past them, so the order of the calls is the
  // order of the fields in the file.
  auto big = [&](int n) {
    unsigned long v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | u(at++);
    return v;
  };
  if (b.size() < 14 || b.compare(0, 4, "MThd") != 0) return false;
  at = 4;
  // Declarators in one declaration are evaluated from left to right, which these four reads rely
  // on. As operands of a single expression they could run in any order and mix up the fields.
  const unsigned long len = big(4), format = big(2), n = big(2), division = big(2);
  out.header = "MThd " + std::to_string(len) + " " + std::to_string(format) + " " + std::to_string(n) + " " +
               std::to_string(division);
  for (unsigned long t = 0; t < n; ++t) {
    if (at + 8 > b.size() || b.compare(at, 4, "MTrk") != 0) return false;
    at += 4;
    const std::size_t length = big(4);
    const std::size_t end = at + length;
    if (end > b.size()) return false;
    std::vector<std::string> events;
    long tick = 0;
    while (at < end) {
      // A delta time holds seven bits per byte, the highest first, and a set top bit means that
      // another byte follows. 288 ticks are stored as 0x82 0x20: 2 << 7 is 256, plus 32.
      long delta = 0;
      unsigned char c;
      do {
        c = u(at++);
        delta = delta << 7 | (c & 0x7f);
      } while (c & 0x80);
      tick += delta;
      // A status byte is expected for every event. A data byte in this place, as running status
      // would leave, matches no branch below and ends the parse with false.
      const unsigned char status = u(at++);
      std::string e = std::to_string(tick) + " ";
      // Channels are stored from 0 but shown from 1, as the tests and musicians count them.
      const int ch = (status & 0x0f) + 1;
      if (status == 0xff) {
        const unsigned char type = u(at++);
        const std::size_t l = u(at++);
        const std::string data = b.substr(at, l);
        // Moved past the data before the switch, so the cases below count back from the end of the
        // data: a tempo has three bytes, a time signature four and a key two.
        at += l;
        switch (type) {
          case 0x01: e += "text"; break;
          case 0x05: e += "lyric '" + data + "'"; break;
          case 0x2f: e += "end"; break;
          // Microseconds per crotchet in three bytes: 0x07 0xa1 0x20 gives 500000, which is 120
          // crotchets a minute.
          case 0x51: e += "tempo " + std::to_string((u(at - 3) << 16) | (u(at - 2) << 8) | u(at - 1)); break;
          case 0x58:
            // The second number is the power of two of the bottom figure and the third the MIDI
            // clocks per metronome click, 24 to a crotchet. "3/2/72" is therefore 3/4 with one
            // click per bar.
            e += "time " + std::to_string(u(at - 4)) + "/" + std::to_string(u(at - 3)) + "/" + std::to_string(u(at - 2));
            break;
          // Signed, because flats are stored as negative numbers.
          case 0x59: e += "key " + std::to_string(static_cast<signed char>(u(at - 2))); break;
          default: e += "meta"; break;
        }
      } else if ((status & 0xf0) == 0x90) {
        // The velocity is kept because a muted note differs from a sounding one only there.
        e += "on " + std::to_string(ch) + " " + std::to_string(u(at)) + " " + std::to_string(u(at + 1));
        at += 2;
      } else if ((status & 0xf0) == 0x80) {
        e += "off " + std::to_string(ch) + " " + std::to_string(u(at));
        at += 2;
      } else if ((status & 0xf0) == 0xb0) {
        // The value alone is shown with the channel; the controller's number is stepped over.
        e += "volume " + std::to_string(ch) + " " + std::to_string(u(at + 1));
        at += 2;
      } else if ((status & 0xf0) == 0xc0) {
        e += "program " + std::to_string(ch);
        at += 1;
      } else {
        return false;
      }
      events.push_back(e);
    }
    out.tracks.push_back(events);
  }
  // Bytes left over after the last announced track also count as a failure.
  return at == b.size();
}

// The events of a track that begin with one of the words.
std::vector<std::string> only(const std::vector<std::string>& events, const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const std::string& e : events) {
    // The tick is cut off before comparing, and the match is on the beginning only, so "on" finds
    // every note start whatever its channel and pitch. The events keep their order in the track.
    const std::string what = e.substr(e.find(' ') + 1);
    for (const std::string& w : words)
      if (what.compare(0, w.size(), w) == 0) out.push_back(e);
  }
  return out;
}

// Each test builds score_ by hand, calls prepare() and then write(), and compares the parsed
// events. Changes made between the two calls reach the writer without being prepared again, and
// several tests depend on that.
class EngineMidiTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    config_resetoutputsettings();
    dir_ = testenv::MakeTempFolder("midi");
  }
  void TearDown() override {
    // Tests change the tempo, repeats, lyrics and stem settings, which live outside the fixture
    // and would otherwise carry over into later tests.
    config_resetoutputsettings();
    // Some tests have already tidied the score themselves, so this call must also cope with an
    // emptied one.
    mscrptio_tidyup(&score_);
    EngineTest::TearDown();
  }
  MScriptStave& stave(int s, int y = 0) { return score_.pages[0].systems[y].staves[s]; }
  MScriptBar& bar(int b, int s = 0, int y = 0) { return stave(s, y).bars[b]; }
  // p counts stave steps downwards from the middle line: 0 sounds as 71, -3 as 76 and 3 as 65.
  static MScriptChord note(int column, int p, bool down = false) { return unvoicedchord(column, p, down); }
  // Call this before adding chords to the bar: the time signature is then symbol 0 and the first
  // chord symbol 1, the indices the tests use.
  void timesig(int b, int top, int bottom, int s = 0) {
    MScriptSymbol y{};
    y.tag = msym_timesig;
    y.timesig.top = top;
    y.timesig.bottom = bottom;
    y.timesig.centre = {32, 20};
    addsymbol(&bar(b, s), y);
  }
  void crotchets(int b, int n, int p = 0, int s = 0) {
    for (int i = 0; i < n; ++i) addchord(&bar(b, s), note(60 + 80 * i, p));
  }
  // Call after the notes are in place and before write(). A failed ASSERT leaves only this helper,
  // so the test itself would go on.
  void prepare() { ASSERT_EQ(environ_guard([&] { return preparescoreforsdkoutput(&score_); }), nullptr); }
  // Mode 0 writes the file for export and mode 1 the one for playback; a null start means the
  // whole score. EXPECT is used because ASSERT cannot stand in a function that returns a value.
  // Each call overwrites the same out.mid.
  midifile write(int mode = 0, const MScriptBarIndex* start = nullptr) {
    const std::filesystem::path file = dir_ / "out.mid";
    filelocation loc = locationof(file);
    EXPECT_EQ(environ_guard([&] { return exptMIDI_mscripttofile(&score_, &loc, mode, start); }), nullptr);
    midifile m;
    EXPECT_TRUE(parse(readtext(file), m));
    return m;
  }
  std::filesystem::path dir_;
  MScriptScore score_{};
};

TEST_F(EngineMidiTest, OneStaveGivesTheTempoTrackAndOneMore) {
  makescore(&score_, {1}, 1);
  timesig(0, 3, 4);
  crotchets(0, 3);
  prepare();
  const midifile m = write();
  EXPECT_EQ(m.header, "MThd 6 1 2 96");
  ASSERT_EQ(m.tracks.size(), 2u);
  // Three crotchets of 96 ticks end the track at 288, and at 500000 microseconds each they last
  // the 1500 milliseconds checked below.
  EXPECT_EQ(m.tracks[0], (std::vector<std::string>{"0 text", "0 key 0", "0 tempo 500000", "0 time 3/2/72", "288 end"}));
  EXPECT_EQ(only(m.tracks[1], {"on", "off", "program", "volume", "end"}),
            (std::vector<std::string>{"0 program 1", "0 volume 1 80", "0 on 1 71 64", "96 off 1 71", "96 on 1 71 64",
                                      "192 off 1 71", "192 on 1 71 64", "288 off 1 71", "288 end"}));
  EXPECT_EQ(exptMIDI_millisecsinbar(&score_, -1, 0, 0, 0), 1500);
}

TEST_F(EngineMidiTest, AFourFourBarAtOneTwentyLastsTwoSeconds) {
  makescore(&score_, {1}, 2);
  timesig(0, 4, 4);
  crotchets(0, 4);
  crotchets(1, 4);
  prepare();
  EXPECT_EQ(exptMIDI_millisecsinbar(&score_, 0, 0, 0, 1), 2000);
  EXPECT_EQ(exptMIDI_millisecsuntil(&score_, 0, 0, 0, 1), 2000);
  EXPECT_EQ(exptMIDI_millisecsuntil(&score_, -1, 0, 0, 0), 0);
  // The tempo is read when the time is asked for, so no new prepare() is needed: four crotchets of
  // 1000 milliseconds make 4000.
  config_setmiditempo(60);
  EXPECT_EQ(exptMIDI_millisecsinbar(&score_, 0, 0, 0, 1), 4000);
}

TEST_F(EngineMidiTest, AnUpbeatDelaysEveryEventToItsBeat) {
  makescore(&score_, {1}, 2);
  timesig(0, 4, 4);
  addchord(&bar(0), note(200, 0));
  crotchets(1, 1);
  prepare();
  const midifile m = write();
  // The single crotchet is the fourth beat of its bar, so it starts at 3 * 96 = 288 and the next
  // bar at 384. Both bars count in full, which puts the end at 768 although the last note stops at
  // 480.
  EXPECT_EQ(only(m.tracks[0], {"key", "time", "end"}), (std::vector<std::string>{"0 key 0", "0 time 4/2/24", "768 end"}));
  EXPECT_EQ(only(m.tracks[1], {"on", "off"}), (std::vector<std::string>{"288 on 1 71 64", "384 off 1 71",
                                                                        "384 on 1 71 64", "480 off 1 71"}));
  EXPECT_EQ(exptMIDI_millisecsuntil(&score_, 0, 0, 0, 1), 2000);
}

TEST_F(EngineMidiTest, ASplitStavePlaysItsUpStemsOnTheHigherChannel) {
  for (bool uplow : {false, true}) {
    SCOPED_TRACE(uplow ? "up stems on the low channel" : "default");
    makescore(&score_, {1}, 1);
    stave(0).voicessplit = 1;
    timesig(0, 1, 4);
    addchord(&bar(0), note(108, -3));       // stem up, E above the stave's top line
    addchord(&bar(0), note(92, 3, true));   // stem down, F in the same column
    prepare();
    config_setmidiupstemislowchannel(uplow);
    const midifile m = write();
    // Only the channel numbers swap with the setting; the up-stem voice is written first either
    // way.
    const std::string up = uplow ? "1" : "2", down = uplow ? "2" : "1";
    EXPECT_EQ(only(m.tracks[1], {"program", "volume", "on"}),
              (std::vector<std::string>{"0 program " + up, "0 volume " + up + " 80", "0 program " + down,
                                        "0 volume " + down + " 80", "0 on " + up + " 76 64",
                                        "0 on " + down + " 65 64"}));
    mscrptio_tidyup(&score_);
  }
}

TEST_F(EngineMidiTest, ChannelsSkipTheDrumChannelAndStopAtSixteen) {
  makescore(&score_, {16}, 1);
  for (int s = 0; s < 16; ++s) crotchets(0, 4, 0, s);
  prepare();
  const midifile m = write();
  ASSERT_EQ(m.tracks.size(), 17u);
  // The tenth stave goes to 11, as channel 10 is for drums. The fifteenth reaches 16, and the
  // sixteenth has to share it.
  const int expected[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 16};
  for (int s = 0; s < 16; ++s) EXPECT_EQ(m.tracks[static_cast<std::size_t>(s + 1)][0], "0 program " + std::to_string(expected[s]));
}

TEST_F(EngineMidiTest, TiedNotesAndDoubledNotesSoundOnce) {
  makescore(&score_, {1}, 2);
  timesig(0, 1, 4);
  crotchets(0, 1);
  crotchets(1, 1);
  prepare();
  // A tie from the first bar's note to the second's.
  MScriptSystem& sys = score_.pages[0].systems[0];
  growby1(&sys.slurs, sys.nofslurs);
  // Taken only after the array has grown, since growing may move it and leave an earlier reference
  // dangling.
  MScriptSlurEtc& tie = sys.slurs[sys.nofslurs++];
  sys.nofslurstheresroomfor = sys.nofslurs;
  mscrptio_filldefaultsluretc(&tie);
  tie.leftpt = {80, 60};
  tie.rightpt = {80, 460};
  tie.istie = 1;
  tie.leftattach = {0, 0, 1, 0};  // after the time signature
  tie.rightattach = {0, 1, 0, 0};
  midifile m = write();
  // The two notes of 96 ticks join into one that is released at 192.
  EXPECT_EQ(only(m.tracks[1], {"on", "off"}), (std::vector<std::string>{"0 on 1 71 64", "192 off 1 71"}));
  // Two voices striking the same key together on a stave of one channel.
  tie.istie = 0;
  addchord(&bar(1), note(60, 0, true));
  // This chord was added after prepare(), so both chords get their time and duration by hand. The
  // time counts from the start of the bar, so 0 here sounds at tick 96.
  for (int i = 0; i < 2; ++i) {
    bar(1).symbols[i].chord.time = makeniffrat(0, 1);
    bar(1).symbols[i].chord.duration = makeniffrat(1, 4);
  }
  fillinpitchinfoforscore(&score_);
  m = write();
  EXPECT_EQ(only(m.tracks[1], {"on", "off"}),
            (std::vector<std::string>{"0 on 1 71 64", "96 off 1 71", "96 on 1 71 64", "192 off 1 71"}));
}

TEST_F(EngineMidiTest, GraceChordsRestsAndUntimedChordsPlayNothing) {
  makescore(&score_, {1}, 1);
  timesig(0, 2, 4);
  crotchets(0, 2);
  prepare();
  MScriptChord& grace = bar(0).symbols[1].chord;
  grace.notes[0].shape = mshape_Grace;
  MScriptChord& rest = bar(0).symbols[2].chord;
  rest.notes[0].shape = mshape_CrotchetRest;
  midifile m = write();
  EXPECT_TRUE(only(m.tracks[1], {"on", "off"}).empty());
  // The first chord is an ordinary note again but has no valid time, while the second stays a
  // rest, so the track must still be silent.
  grace.notes[0].shape = mshape_Solid;
  grace.time = impossibleniffrat();
  m = write();
  EXPECT_TRUE(only(m.tracks[1], {"on", "off"}).empty());
}

TEST_F(EngineMidiTest, ARepeatedSectionPlaysTwiceWhenRepeatsAreOn) {
  makescore(&score_, {1}, 3);
  timesig(0, 1, 4);
  for (int b = 0; b < 3; ++b) crotchets(b, 1);
  // The last symbol of a bar is its barline. These two enclose the middle bar, so with repeats on
  // the bars play as 0, 1, 1, 2 and end at 4 * 96 = 384.
  bar(0).symbols[bar(0).nofsymbols - 1].barline.type = mbarline_Rightrepeat;
  bar(1).symbols[bar(1).nofsymbols - 1].barline.type = mbarline_Leftrepeat;
  prepare();
  const std::vector<std::string> once = {"0 on 1 71 64", "96 off 1 71", "96 on 1 71 64",
                                         "192 off 1 71", "192 on 1 71 64", "288 off 1 71", "288 end"};
  EXPECT_EQ(only(write().tracks[1], {"on", "off", "end"}), once);
  config_setmidirepeats(true);
  midifile m = write();
  EXPECT_EQ(only(m.tracks[1], {"on", "off", "end"}),
            (std::vector<std::string>{"0 on 1 71 64", "96 off 1 71", "96 on 1 71 64", "192 off 1 71", "192 on 1 71 64",
                                      "288 off 1 71", "288 on 1 71 64", "384 off 1 71", "384 end"}));
  EXPECT_EQ(only(m.tracks[0], {"end"}), (std::vector<std::string>{"384 end"}));
  // Playback mode never expands repeats.
  EXPECT_EQ(only(write(1).tracks[1], {"on", "off", "end"}), once);
}

TEST_F(EngineMidiTest, PlaybackModeMutesTheMarkedStave) {
  makescore(&score_, {2}, 1);
  timesig(0, 1, 4, 0);
  crotchets(0, 1, 0, 0);
  crotchets(0, 1, 0, 1);
  prepare();
  stave(1).mutedown = 1;
  const midifile m = write(1);
  EXPECT_EQ(only(m.tracks[1], {"on"}), (std::vector<std::string>{"0 on 1 71 64"}));
  // The muted note stays in the track with velocity 0, so its timing is unchanged. Mode 0 ignores
  // the mark, as the next line checks.
  EXPECT_EQ(only(m.tracks[2], {"on"}), (std::vector<std::string>{"0 on 2 71 0"}));
  EXPECT_EQ(only(write(0).tracks[2], {"on"}), (std::vector<std::string>{"0 on 2 71 64"}));
}

TEST_F(EngineMidiTest, SyllablesLoseTheirHyphenOrGainABlank) {
  makescore(&score_, {1}, 1);
  timesig(0, 2, 4);
  crotchets(0, 2);
  MScriptStave& st = stave(0);
  MScriptLyricLine* line = engarray(&st.lyriclines, 1);
  st.noflyriclines = 1;
  mscrptio_filldefaultlyricline(line);
  MScriptLyricElement* e = engarray(&line->elements, 2);
  line->nofelements = 2;
  std::strcpy(e[0].text, "Hal-");
  std::strcpy(e[1].text, "lo");
  prepare();
  for (int i = 0; i < 2; ++i) {
    e[i].attachbar = 0;
    // Symbol 0 is the time signature, so the syllables hang on symbols 1 and 2, which sound at 0
    // and 96.
    e[i].attachsymbol = i + 1;
  }
  midifile m = write();
  EXPECT_EQ(only(m.tracks[1], {"lyric"}), (std::vector<std::string>{"0 lyric 'Hal'", "96 lyric 'lo '"}));
  config_setmidilyrics(false);
  m = write();
  EXPECT_TRUE(only(m.tracks[1], {"lyric"}).empty());
}

TEST_F(EngineMidiTest, ATimeSignatureWithBottomZeroIsPassedOver) {
  makescore(&score_, {1}, 1);
  timesig(0, 4, 4);
  crotchets(0, 4);
  prepare();
  // Set only after prepare(), so that the bar's times still come from 4/4 and only the writer
  // meets the zero.
  bar(0).symbols[0].timesig.bottom = 0;
  const midifile m = write();
  EXPECT_TRUE(only(m.tracks[0], {"time"}).empty());
}

TEST_F(EngineMidiTest, AStartBarPlaysFromThatBarAndEndsAfterTheLastNote) {
  makescore(&score_, {1}, 2);
  timesig(0, 2, 4);
  crotchets(0, 2);
  crotchets(1, 2);
  prepare();
  const MScriptBarIndex from{0, 0, 0, 1};
  const midifile m = write(1, &from);
  // Ticks restart at 0 in the chosen bar. The time signature stands in the bar before, yet is
  // still given at the start.
  EXPECT_EQ(m.tracks[0], (std::vector<std::string>{"0 text", "0 tempo 500000", "0 time 2/2/24", "192 end"}));
  EXPECT_EQ(only(m.tracks[1], {"on", "end"}), (std::vector<std::string>{"0 on 1 71 64", "96 on 1 71 64", "192 end"}));
}

TEST_F(EngineMidiTest, AStartBarAfterAnUpbeatStartsOnItsFirstNote) {
  makescore(&score_, {1}, 2);
  timesig(0, 4, 4);
  addchord(&bar(0), note(200, 0, false));
  crotchets(1, 4);
  prepare();
  const MScriptBarIndex from{0, 0, 0, 1};
  const midifile m = write(1, &from);
  // The first note must come at 0: neither the upbeat's delay of 288 nor the skipped bar's 384
  // ticks may be left in front of it.
  EXPECT_EQ(only(m.tracks[1], {"on", "end"}),
            (std::vector<std::string>{"0 on 1 71 64", "96 on 1 71 64", "192 on 1 71 64", "288 on 1 71 64", "384 end"}));
}

TEST_F(EngineMidiTest, TooManyStavesForThePartMapAreRefusedBeforeAnyWriter) {
  // One stave over the limit is refused during preparation; exactly the limit passes below, with
  // one part for each stave.
  makescore(&score_, {exptutil_maxslots + 1}, 1);
  EXPECT_STREQ(environ_guard([&] { return preparescoreforsdkoutput(&score_); }), "Xmstoomanystv");
  mscrptio_tidyup(&score_);
  makescore(&score_, {exptutil_maxslots}, 1);
  prepare();
  EXPECT_EQ(environ_guard([&] { exptutil_makestavetopartmap(&score_); }), nullptr);
  EXPECT_EQ(exptutil_nofpartsinscore(&score_), exptutil_maxslots);
}

TEST_F(EngineMidiTest, AFileThatCannotBeOpenedGivesItsTag) {
  makescore(&score_, {1}, 1);
  crotchets(0, 4);
  prepare();
  // The folders do not exist, so opening fails. write() is not used here because it expects
  // success.
  filelocation loc = locationof(dir_ / "no" / "such" / "out.mid");
  EXPECT_STREQ(environ_guard([&] { return exptMIDI_mscripttofile(&score_, &loc, 0, nullptr); }), "Xopenmidi");
}

}  // namespace
