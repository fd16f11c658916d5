// The engine's stand-alone output through VendrelOutput: which files the format text gives, the
// model prepared or written raw, a refused text or score writing nothing, and a writer that fails
// (a file-size limit in a child process) leaving the file already at its target.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>

#include "Code/Vendrel/config.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/sdkoutput.h"
#include "Code/Vendrel/vendrel.h"
#include "QvxTest.h"
#include "support/NiffRifxReader.h"

namespace {

using namespace enginetest;
namespace fs = std::filesystem;

// Fixture for the driver that writes the engine's global model, thescore. makemodel() fills the
// model, output() sets the format text and runs VendrelOutput, and files() shows what reached the
// folder. Model and settings are both global, so each test has to leave them cleared for the next
// one.
class EngineOutputDriverTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    config_resetoutputsettings();
    dir_ = testenv::MakeTempFolder("output");
  }
  void TearDown() override {
    config_resetoutputsettings();
    // Tidying is engine code too, so it runs under the guard, which turns an engine error into a
    // returned tag; the tag is ignored here.
    environ_guard([] { mscript_tidyup(); });
    EngineTest::TearDown();
  }
  // thescore: one stave of two bars of three crotchets under a 3/4 time signature.
  void makemodel() {
    // The chords get columns 60, 140 and 220 in the first bar and 460, 540 and 620 in the second,
    // but no times and no voices. That leaves the preparation step something to add, which the raw
    // tests depend on.
    makescore(&thescore, {1}, 2);
    MScriptSymbol t{};
    t.tag = msym_timesig;
    t.timesig.top = 3;
    t.timesig.bottom = 4;
    t.timesig.centre = {32, 20};
    addsymbol(&thescore.pages[0].systems[0].staves[0].bars[0], t);
    for (int b = 0; b < 2; ++b)
      for (int i = 0; i < 3; ++i)
        addchord(&thescore.pages[0].systems[0].staves[0].bars[b], unvoicedchord(60 + 80 * i + 400 * b, i));
  }
  // Lists everything in the folder, including any temporary file left behind. A set makes the
  // comparison independent of the order in which the directory is read.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  // The format stays set in the engine's configuration until it is replaced or reset. A null
  // result means success.
  errortag output(const char* format, const fs::path& path) {
    config_setoutputformat(format);
    return VendrelOutput(path.c_str());
  }
  fs::path dir_;
};

TEST_F(EngineOutputDriverTest, TheFormatTextChoosesTheFilesEachWithItsOwnPath) {
  // A format that makes a single file uses the path exactly as given. With several files each gets
  // its own extension: a known one is replaced, so "all.mid" gives "all.qvx", while an unknown one
  // such as ".v2" is kept. MXML11 makes two files by itself.
  struct {
    const char* format;
    const char* path;
    std::set<std::string> made;
  } cases[] = {
      {"MIDI", "out", {"out"}},
      {"MXML11", "out", {"out.xml", "out.musicxml"}},
      {"MXML", "score.musicxml", {"score.musicxml"}},
      {"QVX,MIDI", "out.qvx", {"out.qvx", "out.mid"}},
      {"MIDI then QVX", "piece.v2", {"piece.v2.qvx", "piece.v2.mid"}},
      {"MXML11 MIDI QVX", "all.mid", {"all.qvx", "all.xml", "all.musicxml", "all.mid"}},
      {"NIFF", "score.nif", {"score.nif"}},
      {"MXML11 NIFF MIDI", "minuet", {"minuet.xml", "minuet.musicxml", "minuet.nif", "minuet.mid"}},
      {"QVX NIFF", "out.nif", {"out.qvx", "out.nif"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // Each case starts from an empty folder, because files() is compared with the exact set of
    // names.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    makemodel();
    EXPECT_EQ(output(c.format, dir_ / c.path), nullptr);
    EXPECT_EQ(files(), c.made);
    for (const std::string& name : c.made) {
      const std::string text = readtext(dir_ / name);
      // The bare name "out" occurs only in the MIDI case. For MusicXML the version depends on the
      // format as well as the extension: a .musicxml file is 1.0 from MXML but 1.1 from MXML11.
      const bool midi = name == "out" || name.ends_with(".mid");
      if (midi) EXPECT_EQ(text.compare(0, 4, "MThd"), 0) << name;
      else if (name.ends_with(".nif")) EXPECT_TRUE(testenv::WalkNiffFile((dir_ / name).string()).ok()) << name;
      else if (name.ends_with(".qvx")) EXPECT_NE(text.find("MalvoricMusicOCROutputFile"), std::string::npos) << name;
      else EXPECT_NE(text.find(name.ends_with(".xml") || std::string(c.format) == "MXML" ? "MusicXML 1.0" : "MusicXML 1.1"),
                     std::string::npos)
          << name;
    }
    environ_guard([] { mscript_tidyup(); });
  }
}

TEST_F(EngineOutputDriverTest, RawNativeOutputWritesTheModelAsItWasAndOtherwiseItIsPrepared) {
  makemodel();
  // The reference is written before any driver call, so it holds the model just as makemodel()
  // built it.
  ASSERT_EQ(writeqvx(&thescore, dir_ / "unprepared.qvx"), nullptr);
  config_setqvxrawoutput(true);
  ASSERT_EQ(output("QVX", dir_ / "raw.qvx"), nullptr);
  EXPECT_EQ(readtext(dir_ / "raw.qvx"), readtext(dir_ / "unprepared.qvx"));
  config_setqvxrawoutput(false);
  ASSERT_EQ(output("QVX", dir_ / "prepared.qvx"), nullptr);
  EXPECT_NE(readtext(dir_ / "prepared.qvx"), readtext(dir_ / "unprepared.qvx"));
}

TEST_F(EngineOutputDriverTest, RawNativeOutputWithNiffPreparesNeither) {
  makemodel();
  const filelocation direct = locationof(dir_ / "unprepared.nif");
  // environ_run returns the whole error record, not just the tag, so a failure can show the source
  // file and line that raised it.
  const environ_error direct_error = environ_run([&] { return savesdkniff(&thescore, &direct); });
  ASSERT_EQ(direct_error.tag, nullptr) << direct_error.tag << " " << (direct_error.sourcefile ? direct_error.sourcefile : "") << ":" << direct_error.line;
  ASSERT_EQ(writeqvx(&thescore, dir_ / "unprepared.qvx"), nullptr);
  config_setqvxrawoutput(true);
  ASSERT_EQ(output("QVX NIFF", dir_ / "raw"), nullptr);
  EXPECT_EQ(readtext(dir_ / "raw.qvx"), readtext(dir_ / "unprepared.qvx"));
  EXPECT_EQ(readtext(dir_ / "raw.nif"), readtext(dir_ / "unprepared.nif"));
  // The model is built anew so that the prepared run does not depend on what the earlier writers
  // did to it.
  environ_guard([] { mscript_tidyup(); });
  // Prepared, the model gains times: the chords stand in event time slices of their own.
  makemodel();
  config_setqvxrawoutput(false);
  ASSERT_EQ(output("QVX NIFF", dir_ / "prepared"), nullptr);
  EXPECT_NE(readtext(dir_ / "prepared.nif"), readtext(dir_ / "unprepared.nif"));
  const testenv::NiffWalk walk = testenv::WalkNiffFile((dir_ / "prepared.nif").string());
  EXPECT_TRUE(walk.ok()) << walk.error;
  // One such slice comes from each bar: event times count from the start of the bar, so the second
  // crotchet is at 1/4 in both.
  EXPECT_EQ(std::count(walk.lines.begin(), walk.lines.end(), "TimeSlice 2 1/4"), 2);
}

TEST_F(EngineOutputDriverTest, NoFormatWordWritesNothing) {
  // Format words must match whole and in capitals: lower case, a word split by a space and a
  // shortened word are each refused.
  for (const char* format : {"", "qvx midi", "MXM L", "NIF"}) {
    SCOPED_TRACE(format);
    makemodel();
    EXPECT_STREQ(output(format, dir_ / "out"), "Xbadvndrcfg");
    EXPECT_STREQ(environ_lasterror().tag, "Xbadvndrcfg");
    EXPECT_TRUE(files().empty());
    environ_guard([] { mscript_tidyup(); });
  }
}

TEST_F(EngineOutputDriverTest, AJoinToNoStaveBelowWritesNothingAndClearsEveryJoin) {
  makescore(&thescore, {2, 2}, 1);
  thescore.pages[0].systems[0].staves[0].joinedtobelow = 1;
  // The lower stave of the first system has nothing below it to join. The upper stave's join would
  // be possible, yet the loop at the end expects that one cleared too.
  thescore.pages[0].systems[0].staves[1].joinedtobelow = 1;
  EXPECT_STREQ(output("QVX MXML MIDI", dir_ / "out"), "Xbadstvjoin");
  EXPECT_TRUE(files().empty());
  for (int y = 0; y < 2; ++y)
    for (int s = 0; s < 2; ++s) EXPECT_EQ(thescore.pages[0].systems[y].staves[s].joinedtobelow, 0) << y << s;
}

TEST_F(EngineOutputDriverTest, ABrokenCheckEndsWithItsTagATidyEngineAndNoFile) {
  makemodel();
  // A note shape with no word in the native file's table breaks the writer's check.
  MScriptBar& bar = thescore.pages[0].systems[0].staves[0].bars[1];
  for (int i = 0; i < bar.nofsymbols; ++i)
    if (bar.symbols[i].tag == msym_chord) bar.symbols[i].chord.notes[0].shape = 99;
  // Raw output takes the model to the writer without preparation, so the bad shape arrives
  // unchanged. It stands in the second bar only, with a whole valid bar ahead of it.
  config_setqvxrawoutput(true);
  writetext(dir_ / "out.qvx", "the file written before\n");
  EXPECT_STREQ(output("QVX MIDI", dir_ / "out"), environ_insisttag);
  EXPECT_NE(environ_lasterror().sourcefile, nullptr);
  // After a broken check the driver has emptied the model itself, before TearDown tidies it.
  EXPECT_EQ(thescore.nofpages, 0);
  EXPECT_EQ(files(), std::set<std::string>{"out.qvx"});
  EXPECT_EQ(readtext(dir_ / "out.qvx"), "the file written before\n");
}

// In a child process whose files may not grow past a few bytes, each writer fails: its tag, the
// file written before at the target unchanged, no temporary file left.
TEST_F(EngineOutputDriverTest, AWriterThatFailsLeavesTheEarlierFile) {
  struct {
    const char* format;
    const char* tag;
  } cases[] = {{"QVX", "Xmswrite"},
               {"NIFF", "Xwritniff"},
               {"MXML", "Xwritexml"},
               {"MXML11", "Xwritexml"},
               {"MIDI", "Xwritmidi"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    makemodel();
    const fs::path target = dir_ / "out";
    const std::string before = "the file written before\n";
    // These 24 bytes are more than the child's limit of 16, so the earlier files have to be
    // written before the fork, where no limit applies.
    writetext(target, before);
    // MXML11 writes to two names derived from the target, so an earlier file must stand at both.
    if (std::string(c.format) == "MXML11") writetext(dir_ / "out.xml", before), writetext(dir_ / "out.musicxml", before);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // By default, exceeding the size limit kills the process with this signal. Ignored, it lets
      // the write fail with an error that the engine can turn into its tag.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{16, 16};
      setrlimit(RLIMIT_FSIZE, &limit);
      errortag tag = output(c.format, target);
      // _exit ends the child without running the test program's exit handlers or flushing buffers
      // copied from the parent. The exit status is how the child reports whether the tag matched.
      _exit(tag != nullptr && std::strcmp(tag, c.tag) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only when the child ended normally, so that is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (std::string(c.format) == "MXML11") {
      EXPECT_EQ(files(), (std::set<std::string>{"out", "out.xml", "out.musicxml"}));
      EXPECT_EQ(readtext(dir_ / "out.xml"), before);
      EXPECT_EQ(readtext(dir_ / "out.musicxml"), before);
    } else {
      EXPECT_EQ(files(), std::set<std::string>{"out"});
      EXPECT_EQ(readtext(target), before);
    }
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The child worked on its own copy of the model, so the parent still holds the one it built
    // and must clear it before the next case.
    environ_guard([] { mscript_tidyup(); });
  }
}

}  // namespace
