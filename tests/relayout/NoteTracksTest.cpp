// The note-track store: tracks inserted and refused, events grown in blocks, values freed, buffer
// file names and their renames and deletions in the music-pages folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Paths.h"
#include "relayout/NoteTracks.h"
#include "relayout/RelayoutState.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace {

// Narrows each UTF-16 unit to one char, so the result is right only for ASCII text, which covers
// the hex digits, dots and extensions compared here.
std::string Utf8(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out += char(*text);
  return out;
}

// The tracks and selection flags are globals shared by all tests in the process, so the store is
// emptied both before and after each test. A test that stops at a failed ASSERT still leaves
// nothing for the next one.
class NoteTrackStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testenv::MakeTempFolder("tracks");
    // Set before the program paths are initialised, so that they can be built from the temporary
    // folder; the last argument replaces a value left by an earlier test.
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(false);
    TQRemoveAllTracks(true, true);
  }
  void TearDown() override { TQRemoveAllTracks(true, true); }

  // Asks the store for the name with number 0, which adds no number, then turns the program's own
  // path form into a POSIX one that std::filesystem can open.
  std::filesystem::path File(uint32_t track, const char16_t* extension) const {
    char16_t leaf[64];
    const char16_t* name = TQConstructBufferFilename(track, extension, 0);
    int i = 0;
    for (; name[i]; ++i) leaf[i] = name[i];
    leaf[i] = 0;
    char16_t path[kProgramPathBuffer];
    MakeDadodOdavaFileName(path, leaf);
    char posix[1024];
    Filename_SemiPosixToPosix(path, posix);
    return posix;
  }
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // store next renames or deletes the file.
  void Touch(uint32_t track, const char16_t* extension, const std::string& content) const {
    std::ofstream(File(track, extension)) << content;
  }
  // Returns the first line only. A missing file gives an empty string, so a comparison with
  // expected content fails instead of throwing.
  static std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    return s;
  }

  std::filesystem::path root_;
};

TEST_F(NoteTrackStoreTest, BufferFileNamesAreHexTrackDotExtensionAndNumber) {
  struct Case {
    uint32_t track;
    const char16_t* extension;
    int number;
    const char* name;
  };
  // The track is four lower-case hex digits, so 10 gives 000a; 0x1234F does not fit and is held at
  // ffff rather than cut to 234f. The number is appended in decimal, 12 as ft12, and 0 adds
  // nothing.
  const Case cases[] = {
      {2, u"ssk", 0, "0002.ssk"},
      {10, u"fi+", 3, "000a.fi+3"},
      {0x1234F, u"fw", 0, "ffff.fw"},
      {255, u"ft", 12, "00ff.ft12"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(TQConstructBufferFilename(c.track, c.extension, c.number)), c.name);
}

TEST_F(NoteTrackStoreTest, ASixthTrackIsRefusedAndFiveRemain) {
  testenv::AlertRecorder alerts;
  for (uint32_t i = 0; i < 5; ++i) TQAddTrack(i);
  EXPECT_EQ(tonquillTracks.numTracks, 5u);
  // Position 5 is directly after the last track, so the position is acceptable and only the track
  // count can cause the refusal.
  TQAddTrack(5);
  EXPECT_EQ(tonquillTracks.numTracks, 5u);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].text, u"TQAddTrack() - Too many tracks");
}

TEST_F(NoteTrackStoreTest, APositionPastTheEndIsRefused) {
  testenv::AlertRecorder alerts;
  TQAddTrack(0);
  // With one track present, position 1 would append; position 2 would leave a gap.
  TQAddTrack(2);
  EXPECT_EQ(tonquillTracks.numTracks, 1u);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].text, u"TQAddTrack() - Track position past end");
  EXPECT_FALSE(TQAddNote(1));
  ASSERT_EQ(alerts.Shown().size(), 2u);
  EXPECT_EQ(alerts.Shown()[1].text, u"TQAddNote() - Track does not exist");
}

TEST_F(NoteTrackStoreTest, InsertingAtTheFrontMovesTracksTheirNumbersAndTheirFiles) {
  // Voices 10, 11 and 12 and the numbered file contents mark each track, so its events and files
  // can be recognised after the move.
  for (uint32_t i = 0; i < 3; ++i) {
    TQAddTrack(i);
    ASSERT_TRUE(TQAddNote(i));
    tonquillTracks.tracks[i].notes[0].voice = uint8_t(10 + i);
    Touch(i, u"ssk", "track" + std::to_string(i));
    Touch(i, u"fi+", "plus" + std::to_string(i));
  }
  g_TQSelectedTrack[1] = 1;
  TQAddTrack(0);
  ASSERT_EQ(tonquillTracks.numTracks, 4u);
  const NoteTrack& fresh = tonquillTracks.tracks[0];
  EXPECT_EQ(fresh.numNotes, 0u);
  EXPECT_EQ(fresh.notes, nullptr);
  EXPECT_EQ(fresh.trackFlags, 1);
  EXPECT_EQ(fresh.numStaves, 1);
  EXPECT_EQ(fresh.trackNumber, 0);
  EXPECT_EQ(fresh.finalValue, -1);
  EXPECT_EQ(fresh.slots[511].code, 0xFF);
  // Track i now holds what track i - 1 held: track 3 has voice 12 and the file reading track2.
  // Moving the files front first would overwrite the ones still waiting, and these contents would
  // show it.
  for (uint32_t i = 1; i < 4; ++i) {
    const NoteTrack& t = tonquillTracks.tracks[i];
    EXPECT_EQ(t.trackNumber, i);
    ASSERT_EQ(t.numNotes, 1u);
    EXPECT_EQ(t.notes[0].voice, 10 + i - 1);
    EXPECT_EQ(Read(File(i, u"ssk")), "track" + std::to_string(i - 1));
    EXPECT_EQ(Read(File(i, u"fi+")), "plus" + std::to_string(i - 1));
  }
  // The old file of track 0 was renamed, not copied, so the new front track starts without one.
  EXPECT_FALSE(std::filesystem::exists(File(0, u"ssk")));
  EXPECT_EQ(g_TQSelectedTrack[2], 1);
  EXPECT_EQ(g_TQSelectedTrack[1], 0);
}

TEST_F(NoteTrackStoreTest, TheBlockGrowsBy128EventsKeepingTheFirst) {
  TQAddTrack(0);
  for (int i = 0; i < 128; ++i) {
    ASSERT_TRUE(TQAddNote(0));
    // The event is reached through the track each time because growing the block may move it,
    // which would leave a kept pointer dangling.
    tonquillTracks.tracks[0].notes[i].numRestDurations = i;
  }
  EXPECT_EQ(tonquillTracks.tracks[0].notesCapacity, 128u);
  // The first 128 events fill the block exactly, so this one forces the growth to 256.
  ASSERT_TRUE(TQAddNote(0));
  const NoteTrack& t = tonquillTracks.tracks[0];
  EXPECT_EQ(t.notesCapacity, 256u);
  EXPECT_EQ(t.numNotes, 129u);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(t.notes[i].numRestDurations, i);
  EXPECT_EQ(t.notes[128].numRestDurations, 0);
  EXPECT_EQ(t.notes[128].chordLink, 0.0f);
}

// Under the sanitizer build a value freed twice, or a chord member's stale rest entry freed, fails.
TEST_F(NoteTrackStoreTest, ClearingFreesNoteEntriesAndOnlyTheRestsOfEventsThatTakeRests) {
  TQAddTrack(0);
  ASSERT_TRUE(TQAddNote(0));
  ASSERT_TRUE(TQAddNote(0));
  NoteTrack& t = tonquillTracks.tracks[0];
  // References into the events are taken only after both additions, since an addition may replace
  // the block.
  NotesFound& first = t.notes[0];
  first.numRestDurations = 1;
  first.restDurations[0].objects = static_cast<uint8_t*>(std::malloc(2));
  first.numNoteDurations = 1;
  first.noteDurations[0].objects = static_cast<uint8_t*>(std::malloc(6));
  NotesFound& member = t.notes[1];
  // A count of -1 marks a chord member, which has no rests of its own but does own its note
  // entries.
  member.numRestDurations = -1;
  // A chord member's rest entries are not its own: a pointer left there must not be freed.
  static uint8_t notOwned[2];
  member.restDurations[0].objects = notOwned;
  member.numNoteDurations = 1;
  member.noteDurations[0].objects = static_cast<uint8_t*>(std::malloc(6));
  TQClearNotes(0);
  EXPECT_EQ(t.notes, nullptr);
  EXPECT_EQ(t.numNotes, 0u);
  EXPECT_EQ(t.notesCapacity, 0u);
}

TEST_F(NoteTrackStoreTest, RemovingAllTracksDeletesTheirFilesUnlessAsked) {
  TQAddTrack(0);
  TQAddTrack(1);
  Touch(0, u"fw", "a");
  Touch(1, u"ft+", "b");
  TQRemoveAllTracks(false, true);
  EXPECT_EQ(tonquillTracks.numTracks, 0u);
  EXPECT_TRUE(std::filesystem::exists(File(0, u"fw")));
  // The files were kept, but removal works from the tracks present, so tracks 0 and 1 are added
  // again before asking for deletion.
  TQAddTrack(0);
  TQAddTrack(1);
  g_TQSelectedTrack[1] = 1;
  TQRemoveAllTracks(false, false);
  EXPECT_FALSE(std::filesystem::exists(File(0, u"fw")));
  EXPECT_FALSE(std::filesystem::exists(File(1, u"ft+")));
  EXPECT_EQ(g_TQSelectedTrack[1], 0);
}

TEST_F(NoteTrackStoreTest, AveragePitchAndNeighbours) {
  TQAddTrack(0);
  ASSERT_TRUE(TQAddNote(0));
  ASSERT_TRUE(TQAddNote(0));
  NotesFound& e = tonquillTracks.tracks[0].notes[1];
  EXPECT_EQ(TQAverageNotePitch(0, 1), 0);
  e.numPitches = 3;
  e.pitches[0].pitch = 60;
  e.pitches[1].pitch = 64;
  e.pitches[2].pitch = 67;
  // The sum is 191 and a third of it is 63.67, so the average is cut down to 63, not rounded.
  EXPECT_EQ(TQAverageNotePitch(0, 1), 63);
  EXPECT_EQ(TQAverageNotePitch(1), 63);
  EXPECT_EQ(TQNextNotePresent(0, 0), 2u);
  EXPECT_EQ(TQNextNotePresent_CT(-5), 2u);
  EXPECT_EQ(TQPrevNotePresent(0, 1), -1);
}

TEST(RelayoutStateTest, PageSizesAndTheTimeFilter) {
  EXPECT_FLOAT_EQ(g_PageSizes[0].width, 8.5f);
  EXPECT_FLOAT_EQ(g_PageSizes[0].height, 11.0f);
  EXPECT_FLOAT_EQ(g_PageSizes[4].width, 8.27f);
  EXPECT_FLOAT_EQ(g_PageSizes[4].height, 11.69f);
  EXPECT_FLOAT_EQ(g_PageSizes[17].width, 10.0f);
  EXPECT_FLOAT_EQ(g_PageSizes[17].height, 13.0f);
  EXPECT_EQ(voiceSlotNumber(3, 0, 1), 7);

  // This test runs without the fixture, so it empties the shared store itself, here and again
  // after the cases.
  TQRemoveAllTracks(true, true);
  TQAddTrack(0);
  NoteTrack& t = tonquillTracks.tracks[0];
  NotesFound early;
  early.startTime = 1.0f;
  t.timeThreshold = 2.0f;
  struct Case {
    uint8_t flags;
    float start;
    bool present;
  };
  // The threshold is 2.0 and counts as inside: with the time filter, a start of 1.0 is absent
  // while 2.0 and 3.0 are present. Without the filter flag the early start is accepted, and a
  // left-out track has no events present.
  const Case cases[] = {{1, 1.0f, true}, {kTrackTimeFilter, 1.0f, false}, {kTrackLeftOut, 1.0f, false},
                        {kTrackTimeFilter, 2.0f, true}, {kTrackTimeFilter, 3.0f, true}};
  for (const Case& c : cases) {
    t.trackFlags = c.flags;
    early.startTime = c.start;
    EXPECT_EQ(TQNotePresent(&early, 0, 0), c.present) << int(c.flags) << " " << c.start;
    EXPECT_EQ(TQNotePresent(&early, -1, 0), c.present);
  }
  TQRemoveAllTracks(true, true);

  CEventNoteStart start;
  // Queried through the base type, so the answer has to come from the object itself and not from
  // the declared type of the variable.
  CEvent& asEvent = start;
  EXPECT_TRUE(asEvent.isNoteEvent());
  EXPECT_TRUE(asEvent.isNoteStart());
  CEventNote note;
  EXPECT_FALSE(static_cast<CEvent&>(note).isNoteStart());
}

}  // namespace
