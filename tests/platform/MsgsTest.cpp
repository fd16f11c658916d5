/*
 * Checks how numbered messages become text and how that text reaches alerts, allocation reports
 * and resource identifiers. The fixture writes a small catalogue to a temporary folder, points the
 * host at it and swaps the alert presenter for a recorder, so each test calls the platform layer
 * and then reads back what was recorded. Hooks for the front window and the pointer add to one
 * shared list of steps, which lets a test compare their order with the alert itself. The last
 * tests leave the fixture and use the program's own catalogue: they scan the source folders for
 * message numbers and look for a text behind each one found.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/ResId.h"
#include "host/memory/MacMemory.h"
#include "host/resources/HostResources.h"
#include "platform/Alerts.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/WindowDrag.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace {

// The hooks below are plain functions without a context argument, so their trace has to live in
// one place they can all reach. SetUp empties it, since it outlives a single test.
std::vector<std::string>& MsgsSteps() {
  static std::vector<std::string> steps;
  return steps;
}
// Stands in as a window by its address alone; the value is not read. MsgsActivate compares against
// that address and writes " ?" if it is handed some other pointer.
int g_msgsWindow = 0;
void* g_msgsFrontWindow = nullptr;

void MsgsBringToFront() { MsgsSteps().push_back("front"); }
void* MsgsFrontWindow() { return g_msgsFrontWindow; }
void MsgsActivate(void* window, bool active) {
  MsgsSteps().push_back(std::string(active ? "activate" : "deactivate") + (window == &g_msgsWindow ? " window" : " ?"));
}
void MsgsArrow() { MsgsSteps().push_back("arrow"); }

// In UTF-16 the clef is a surrogate pair, so the whole text is four units long. Message 5 holds
// the same text as UTF-8 bytes.
const char16_t kClef[] = u"ab\U0001D11E";  // a G clef: one character, two units

// A message catalogue of our own, the alert presenter replaced by a recorder, and the alert
// surroundings by recording steps.
class MsgsTest : public testing::Test {
 protected:
  // The catalogue must be complete on disk before the host is pointed at its folder, hence the
  // explicit close ahead of SetResourcesFolder.
  void SetUp() override {
    folder_ = testenv::MakeTempFolder("msgs");
    std::ofstream out(folder_ / "Messages.txt", std::ios::binary);
    // One message a line: number, tab, text in UTF-8. Messages 3 and 7 are built to lie on either
    // side of the 255 limit, with 300 and 250 characters. The literal of message 4 is split before
    // "a" because a hex escape would otherwise swallow that letter as another digit.
    out << "1\tPlain message\n"
           "2\tPage %d of %s\n"
           "3\t" << std::string(300, 'x') << "\n"
           "4\t\xC3\xA9" "a\n"
           "5\tab\xF0\x9D\x84\x9E\n"
           "6\t%s: 100 %d\n"
           "7\t" << std::string(250, 'm') << "\n"
           "8\t\n"
           "614\t0123456789ABCDEFGHIJ\n"
           "493\tClose some windows.\n";
    out.close();
    host::SetResourcesFolder(folder_);
    MsgsSteps().clear();
    g_msgsFrontWindow = nullptr;
    // The alert goes into the same list as the hooks; the recorder alone could not tell whether
    // the alert came before or after them.
    alerts_.OnAlert([](const testenv::RecordedAlert&) { MsgsSteps().push_back("alert"); });
  }
  // These settings are global to the process, so whatever a test leaves in them would reach the
  // next one, including tests outside this fixture.
  void TearDown() override {
    host::SetResourcesFolder({});
    g_AlertSurroundings = {nullptr, nullptr, nullptr, nullptr};
    DragTesting = 0;
    Dragging = 0;
  }

  // A resource is a file named by its number in a folder named by its type, such as rsrc/TEST/5.
  // The bytes are written unchanged, zero bytes included, because the string carries its own
  // length.
  void WriteResource(const char* type, int number, const std::string& bytes) {
    std::filesystem::create_directories(folder_ / "rsrc" / type);
    std::ofstream out(folder_ / "rsrc" / type / std::to_string(number), std::ios::binary);
    out << bytes;
  }

  testenv::AlertRecorder alerts_;
  std::filesystem::path folder_;
};

// ---------------------------------------------------------------------------------------------
// Loading texts

TEST_F(MsgsTest, UniLoadStringCutsAndTerminates) {
  char16_t buffer[16];
  // The size counts the terminating zero and the result does not: a size of 6 leaves room for the
  // five units of "Plain", and a size of 1 for the terminator alone.
  EXPECT_EQ(UniLoadString(hInst, 1, buffer, 16), 13);
  EXPECT_EQ(std::u16string(buffer), u"Plain message");
  EXPECT_EQ(UniLoadString(hInst, 1, buffer, 6), 5);
  EXPECT_EQ(std::u16string(buffer), u"Plain");
  EXPECT_EQ(UniLoadString(hInst, 1, buffer, 1), 0);
  EXPECT_EQ(buffer[0], 0);
  // Three bytes in the catalogue, but two units once converted: the accented letter takes two
  // bytes and one unit.
  EXPECT_EQ(UniLoadString(hInst, 4, buffer, 16), 2);
  EXPECT_EQ(std::u16string(buffer), u"\u00e9a");
  // A leftover character shows that a missing number really clears the buffer instead of leaving
  // it as it was.
  buffer[0] = u'z';
  EXPECT_EQ(UniLoadString(hInst, 999, buffer, 16), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(UniLoadString(hInst, 8, buffer, 16), 0);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(MsgsTest, UniLoadStringKeepsSurrogatePairsWhole) {
  char16_t buffer[8];
  EXPECT_EQ(UniLoadString(hInst, 5, buffer, 8), 4);
  EXPECT_EQ(std::u16string(buffer), std::u16string(kClef));
  // A size of 4 has room for three units, which would take "ab" and the first half of the clef.
  // The half is dropped, so two units come back.
  EXPECT_EQ(UniLoadString(hInst, 5, buffer, 4), 2);
  EXPECT_EQ(std::u16string(buffer), u"ab");
}

// A catalogue whose only message is empty (tests/data/platform/damaged/messages-1.bin: "1<TAB>"
// without a line end): the message is an empty text in every form.
TEST_F(MsgsTest, EmptyCatalogueMessageIsAnEmptyText) {
  std::filesystem::copy_file(std::filesystem::path(KANTELO_TEST_DATA_DIR) / "platform" / "damaged" / "messages-1.bin",
                             folder_ / "Messages.txt", std::filesystem::copy_options::overwrite_existing);
  // Set again after the file has been swapped, so that the test does not depend on anything kept
  // from the catalogue SetUp wrote.
  host::SetResourcesFolder(folder_);
  char narrow[8] = "junk";
  EXPECT_EQ(LoadStringA(hInst, 1, narrow, 8), 0);
  EXPECT_EQ(narrow[0], 0);
  char16_t wide[8] = u"junk";
  EXPECT_EQ(UniLoadString(hInst, 1, wide, 8), 0);
  EXPECT_EQ(wide[0], 0);
  // Dirtied again, since the call before has already left a zero here and the check would pass
  // without Msgs_Lookup writing anything.
  wide[0] = u'j';
  EXPECT_TRUE(Msgs_Lookup(1, wide, 8));
  EXPECT_EQ(wide[0], 0);
}

TEST_F(MsgsTest, LoadStringAGivesTheBytesUnconverted) {
  char buffer[300];
  EXPECT_EQ(LoadStringA(hInst, 4, buffer, 300), 3);
  EXPECT_STREQ(buffer, "\xC3\xA9" "a");
  EXPECT_EQ(LoadStringA(hInst, 4, buffer, 2), 0);  // the cut would split the é
  EXPECT_STREQ(buffer, "");
  // The buffer could take 299 of the 300 bytes, so the cut comes from the resource limit and not
  // from the size passed in.
  EXPECT_EQ(LoadStringA(hInst, 3, buffer, 300), 255);  // a resource holds at most 255 bytes
  EXPECT_EQ(LoadStringA(hInst, 999, buffer, 300), 0);
  EXPECT_STREQ(buffer, "");
}

// The result cannot be used to tell whether a message exists: number 999 also gives true, with an
// empty text. A caller that needs to know has to look at the buffer.
TEST_F(MsgsTest, LookupIsAlwaysTrue) {
  char16_t buffer[8] = u"junk";
  EXPECT_TRUE(Msgs_Lookup(999, buffer, 8));
  EXPECT_EQ(buffer[0], 0);
  EXPECT_TRUE(Msgs_Lookup(1, buffer, 8));
  EXPECT_EQ(std::u16string(buffer), u"Plain m");
}

// ---------------------------------------------------------------------------------------------
// Alerts

TEST_F(MsgsTest, ReportFormatsTheMessageInStopAlert132) {
  // The inserts 3 and "Allegro" fill the %d and %s of message 2 in that order.
  Msgs_Report(0, 2, 3, u"Allegro");
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(alerts_.Shown()[0].kind, host::AlertKind::Stop);
  EXPECT_EQ(alerts_.Shown()[0].alertId, 132);
  EXPECT_EQ(alerts_.Shown()[0].buttons, 1);
  EXPECT_EQ(alerts_.Shown()[0].text, u"Page 3 of Allegro");

  // This overload takes a finished text, so a percent sign in it must not be read as an insert;
  // there is no argument that could fill it.
  Msgs_Report(0, u"Tempo 100%d");  // shown as it stands
  ASSERT_EQ(alerts_.Shown().size(), 2u);
  EXPECT_EQ(alerts_.Shown()[1].alertId, 132);
  EXPECT_EQ(alerts_.Shown()[1].text, u"Tempo 100%d");

  Msgs_Report(0, 999);  // a missing message still shows its (empty) alert
  ASSERT_EQ(alerts_.Shown().size(), 3u);
  EXPECT_EQ(alerts_.Shown()[2].text, u"");
}

TEST_F(MsgsTest, AlertTextIsCutTo255Bytes) {
  Msgs_Report(0, 3);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(alerts_.Shown()[0].text, std::u16string(255, u'x'));

  // The limit counts UTF-8 bytes, not characters. At two bytes each, 127 accents take 254 bytes
  // and the next would be split at 255, so the text stops at 127.
  std::u16string accents(200, u'\u00e9');  // 400 bytes of text
  Error_Report(0, accents.c_str());
  ASSERT_EQ(alerts_.Shown().size(), 2u);
  EXPECT_EQ(alerts_.Shown()[1].text, std::u16string(127, u'\u00e9'));
}

TEST_F(MsgsTest, AlertSequenceSurroundsTheAlert) {
  // With every hook set and a front window present, the full sequence runs: the window is
  // deactivated before the alert and activated again after it. Both drag flags start at 1 to show
  // that an alert ends a drag in progress.
  g_AlertSurroundings = {MsgsBringToFront, MsgsFrontWindow, MsgsActivate, MsgsArrow};
  g_msgsFrontWindow = &g_msgsWindow;
  DragTesting = 1;
  Dragging = 1;
  Error_Report(7, u"Disc full");
  EXPECT_EQ(DragTesting, 0);
  EXPECT_EQ(Dragging, 0);
  const std::vector<std::string> expected = {"front", "deactivate window", "arrow", "alert", "activate window"};
  EXPECT_EQ(MsgsSteps(), expected);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(alerts_.Shown()[0].kind, host::AlertKind::Stop);
  EXPECT_EQ(alerts_.Shown()[0].alertId, 129);
  EXPECT_EQ(alerts_.Shown()[0].text, u"Disc full");
}

TEST_F(MsgsTest, AlertSequenceSkipsWhatIsMissing) {
  // The window hook is set but returns null, so there is nothing to deactivate or activate, and
  // the null arrow hook is passed over. What remains is the call to the front and the alert.
  g_AlertSurroundings = {MsgsBringToFront, MsgsFrontWindow, MsgsActivate, nullptr};
  Msgs_Report(0, 1);  // no front window
  EXPECT_EQ(MsgsSteps(), (std::vector<std::string>{"front", "alert"}));
  MsgsSteps().clear();
  g_AlertSurroundings = {nullptr, nullptr, nullptr, nullptr};
  Msgs_Report(0, 1);
  EXPECT_EQ(MsgsSteps(), (std::vector<std::string>{"alert"}));
}

TEST_F(MsgsTest, NothingHappensOffTheMainThread) {
  g_AlertSurroundings = {MsgsBringToFront, MsgsFrontWindow, MsgsActivate, MsgsArrow};
  DragTesting = 1;
  Dragging = 1;
  // Starts at a value that is not a valid answer, so the 1 checked below must come from the call.
  int caution = -1;
  std::thread reader([&caution] {
    Msgs_Report(0, 1);
    Msgs_Report(0, u"text");
    Error_Report(0, u"error");
    caution = Wimp_ReportErrorR(u"caution");
  });
  // Joining first makes it safe to read the recorder, the steps and the flags here, which are
  // plain data without a lock.
  reader.join();
  EXPECT_TRUE(alerts_.Shown().empty());
  EXPECT_TRUE(MsgsSteps().empty());
  EXPECT_EQ(DragTesting, 1);
  EXPECT_EQ(Dragging, 1);
  // Off the main thread the question is not shown, yet the caller still gets an answer: 1, the
  // same as for the first button.
  EXPECT_EQ(caution, 1);
}

TEST_F(MsgsTest, CautionAlertAnswersOneOrTwo) {
  const struct {
    int button;
    // Button 2 is the one that gives 2; the out-of-range buttons 0 and 3 fall back to 1, so
    // callers need to handle just two results.
    int result;
  } cases[] = {{1, 1}, {2, 2}, {3, 1}, {0, 1}};
  for (const auto& c : cases) {
    // Each round expects exactly one alert and reads the first entry, so the record of the round
    // before has to go.
    alerts_.Clear();
    alerts_.SetAnswer(c.button);
    EXPECT_EQ(Msgs_ReportErrorR(6, u"Restore", 42), c.result);
    ASSERT_EQ(alerts_.Shown().size(), 1u);
    EXPECT_EQ(alerts_.Shown()[0].kind, host::AlertKind::Caution);
    EXPECT_EQ(alerts_.Shown()[0].alertId, 130);
    EXPECT_EQ(alerts_.Shown()[0].buttons, 2);
    EXPECT_EQ(alerts_.Shown()[0].text, u"Restore: 100 42");
  }
  alerts_.SetAnswer(2);
  EXPECT_EQ(Wimp_ReportErrorR(u"Keep?"), 2);
  // The alert from the last round is still recorded, which is why the newest entry is read and not
  // the first.
  EXPECT_EQ(alerts_.Shown().back().text, u"Keep?");
}

TEST_F(MsgsTest, ReportErrorRCutsTo255Units) {
  Msgs_ReportErrorR(7);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(alerts_.Shown()[0].text, std::u16string(250, u'm'));
  // The insert alone is 300 units, so the cut at 255 falls inside it and the ": 100 1" that
  // follows is lost. This limit counts units, where the one for Msgs_Report counts bytes.
  Msgs_ReportErrorR(6, std::u16string(300, u'z').c_str(), 1);
  ASSERT_EQ(alerts_.Shown().size(), 2u);
  EXPECT_EQ(alerts_.Shown()[1].text, std::u16string(255, u'z'));
}

// ---------------------------------------------------------------------------------------------
// Reporting allocation

TEST_F(MsgsTest, MemAlloc2SucceedsQuietly) {
  void* block = nullptr;
  EXPECT_EQ(Mem_Alloc2(&block, 64, 1, 1), 1);
  ASSERT_NE(block, nullptr);
  // Writing the full 64 bytes shows that the block is usable over the length asked for.
  std::memset(block, 0x5A, 64);
  Mem_Free(&block);
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(MsgsTest, MemAlloc2FailureReports) {
  // A pointer that is not null shows that a failed call overwrites it. The size of -1 makes the
  // allocation fail at once, without having to exhaust memory.
  void* block = reinterpret_cast<void*>(1);
  EXPECT_EQ(Mem_Alloc2(&block, -1, 0, 1), 0);  // message 0: silent
  EXPECT_EQ(block, nullptr);
  EXPECT_TRUE(alerts_.Shown().empty());

  // Kind 0 shows the chosen message by itself, without the additions that kind 1 makes below.
  EXPECT_EQ(Mem_Alloc2(&block, -1, 1, 0), 0);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(alerts_.Shown()[0].kind, host::AlertKind::Stop);
  EXPECT_EQ(alerts_.Shown()[0].alertId, 129);
  EXPECT_EQ(alerts_.Shown()[0].text, u"Plain message");

  // Kind 1 adds at most 15 units of message 614 and then message 493, without separators.
  EXPECT_EQ(Mem_Alloc2(&block, -1, 1, 1), 0);
  ASSERT_EQ(alerts_.Shown().size(), 2u);
  EXPECT_EQ(alerts_.Shown()[1].text, u"Plain message0123456789ABCDEClose some windows.");

  // The joined text stays within 255 units.
  EXPECT_EQ(Mem_Alloc2(&block, -1, 7, 1), 0);
  ASSERT_EQ(alerts_.Shown().size(), 3u);
  EXPECT_EQ(alerts_.Shown()[2].text, std::u16string(250, u'm') + u"01234");
}

// ---------------------------------------------------------------------------------------------
// Resource identifiers

TEST_F(MsgsTest, ResIdNamesAndTexts) {
  // A number has no name, and the null says so. The reverse case below has a name and the number
  // 0.
  EXPECT_EQ(ResId(5).Name(), nullptr);
  EXPECT_EQ(ResId().Name(), nullptr);
  ResId named(String(u"Splash"));
  ASSERT_NE(named.Name(), nullptr);
  EXPECT_EQ(std::u16string(named.Name()), u"Splash");
  EXPECT_EQ(named.Id(), 0);
  // The two-argument form takes the location first and the number second.
  ResId id(3, 12);
  EXPECT_EQ(id.Location(), 3);
  EXPECT_EQ(id.Id(), 12);
  id.Id(13);
  id.Location(4);
  ResId copy = id;
  EXPECT_EQ(copy.Id(), 13);
  EXPECT_EQ(copy.Location(), 4);

  // The caller owns the array GetString returns and must release it with delete[].
  char16_t* text = ResId(1).GetString();
  EXPECT_EQ(std::u16string(text), u"Plain message");
  delete[] text;
  text = ResId(0x10001).GetString();  // looked up by the low 16 bits
  EXPECT_EQ(std::u16string(text), u"Plain message");
  delete[] text;
  // A missing message and an empty one both give an allocated empty text, not null, so the caller
  // deletes it in these cases too.
  for (int missing : {999, 8}) {
    text = ResId(missing).GetString();
    EXPECT_EQ(text[0], 0);
    delete[] text;
  }
}

TEST_F(MsgsTest, ResIdResourceData) {
  // The length is given because the bytes contain a zero, where a plain literal would end. Read as
  // big-endian 16-bit numbers they are 0xFFFE, which is -2, then 7, with one byte left over.
  WriteResource("TEST", 5, std::string("\xFF\xFE\x00\x07\x01", 5));
  WriteResource("TEXT", 5, "Fl\xC3\xBBte");
  WriteResource("TINY", 5, "\x01");

  Handle handle = reinterpret_cast<Handle>(1);
  long size = -1;
  // A type of three characters is refused. The handle is set to null, but the size keeps its old
  // value, so a caller must test the result before using the size.
  EXPECT_EQ(ResId(5).LoadResourceData(String(u"abc"), &handle, &size), nullptr);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(size, -1);

  void* data = ResId(5).LoadResourceData(String(u"TEST"), &handle, &size);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(handle, nullptr);
  // The returned pointer points into the handle's block, so the block has to stay locked, and
  // therefore in place, until ReleaseResourceData.
  EXPECT_TRUE(HIsLocked(handle));
  EXPECT_EQ(size, 5);
  EXPECT_EQ(std::memcmp(data, "\xFF\xFE\x00\x07\x01", 5), 0);
  ResId(5).ReleaseResourceData(handle);

  // No such resource file was written; the data is built from message 1 as a Pascal string: a
  // length byte of 13 and then the 13 characters, 14 bytes in all.
  data = ResId(1).LoadResourceData(String(u"STR "), &handle, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 14);
  EXPECT_EQ(std::memcmp(data, "\x0DPlain message", 14), 0);
  ResId(1).ReleaseResourceData(handle);

  EXPECT_EQ(ResId(6).LoadResourceData(String(u"TEST"), &handle, &size), nullptr);
  ResId(6).ReleaseResourceData(handle);

  EXPECT_EQ(ResId(5).LoadIntResource(String(u"TEST")), -2);
  // One byte is too short for a 16-bit number and gives 0, as does a missing resource. A result of
  // 0 therefore does not prove that the resource holds a zero.
  EXPECT_EQ(ResId(5).LoadIntResource(String(u"TINY")), 0);
  EXPECT_EQ(ResId(6).LoadIntResource(String(u"TEST")), 0);
  int first = 99, second = 99;
  // Unlike LoadIntResource, which returns 0, this leaves both outputs alone when the resource is
  // missing; callers have to set their defaults first.
  ResId(6).Load2IntResource(String(u"TEST"), &first, &second);
  EXPECT_EQ(first, 99);
  EXPECT_EQ(second, 99);
  ResId(5).Load2IntResource(String(u"TEST"), &first, &second);
  EXPECT_EQ(first, -2);
  EXPECT_EQ(second, 7);

  EXPECT_EQ(std::u16string(ResId(5).LoadResourceAsString(String(u"TEXT")).Text()), u"Fl\u00fbte");
  EXPECT_EQ(ResId(6).LoadResourceAsString(String(u"TEXT")).Length(), 0);
}

TEST_F(MsgsTest, ResIdLocationForcing) {
  // The default becomes the location of identifiers made without one, such as ResId(1) on the next
  // line.
  ResId::DefaultLocation(3);
  EXPECT_EQ(ResId(1).Location(), 3);
  ResId elsewhere(7, 5);
  elsewhere.CheckLocation();  // forcing off: nothing saved
  EXPECT_EQ(ResId::m_SavedLocation, 0);
  ResId::ForceLocation(true);
  EXPECT_EQ(ResId::g_ForceLocation, 1);
  // With forcing on, location 7 differs from the current 3, so 3 is saved; UnCheckLocation is the
  // matching call afterwards.
  elsewhere.CheckLocation();
  EXPECT_EQ(ResId::m_SavedLocation, 3);
  elsewhere.UnCheckLocation();
  ResId(3, 5).CheckLocation();  // already the current file: nothing saved
  EXPECT_EQ(ResId::m_SavedLocation, 3);
  // These are static members that the fixture's TearDown does not reset, so the test puts them
  // back itself.
  ResId::ForceLocation(false);
  ResId::DefaultLocation(0);
  ResId::m_SavedLocation = 0;
}

// The program's own catalogue holds a text for every message the platform layer and the shell
// report, within the sizes their callers keep.
TEST(MsgsCatalogue, EveryReportedMessageHasAText) {
  host::SetResourcesFolder({});
  const int numbers[] = {444, 446, 449, 451, 454, 455, 470, 493, 515, 533, 578, 614, 617, 637, 638, 639,
                         640, 660, 661, 662, 663, 664, 665, 666, 667, 668, 670, 694, 695, 696, 698, 699,
                         700, 701, 702, 703, 704, 705, 706, 707, 724, 725, 760, 761, 764, 1203, 1225, 1226, 1244};
  for (int number : numbers) {
    std::string text;
    ASSERT_TRUE(host::MessageText(number, text)) << number;
    EXPECT_FALSE(text.empty()) << number;
    EXPECT_LE(text.size(), 200u) << number;
    EXPECT_EQ(text.find('%'), std::string::npos) << number;  // none of these callers passes inserts
  }
  // The buffer is larger than either limit. With one of exactly the allowed size, a text that is
  // too long would be cut and pass. The 15 is the part of message 614 that Mem_Alloc2 uses.
  char16_t buffer[80];
  EXPECT_LE(UniLoadString(hInst, 614, buffer, 80), 15);
  EXPECT_LE(UniLoadString(hInst, 661, buffer, 80), 64);
}

// ---- every message the program shows has a text ----

namespace fs = std::filesystem;

// The message numbers a source text shows, each with where it was found: every `constexpr int`
// named kMsg... or kMessage..., and every literal number handed to a function that shows, looks up
// or keeps a numbered message.
std::map<int, std::vector<std::string>> MessageNumbersIn(const std::string& text, const std::string& where) {
  // Group 1 is the name and group 2 the number. The patterns are static because building a regex
  // is costly and this function runs once for each scanned file.
  static const std::regex kConstant(R"(constexpr\s+(?:int|int16_t|int32_t|short|unsigned)\s+(k(?:Msg|Message)\w*)\s*=\s*(\d+)\s*;)");
  // The first argument of Msgs_Report is not used; the number comes second.
  static const std::regex kReport(R"(\bMsgs_Report\s*\(\s*\d+\s*,\s*(\d+)\s*[,)])");
  // These take the number as their first argument. A comma or closing bracket must follow the
  // digits, so a sum such as 1106 + n is not mistaken for a complete number.
  static const std::regex kFirst(
      R"(\b(?:Msgs_ReportErrorR|Msgs_Lookup|ReportWithPath|File_ReportSaveFailure|KeepReadingMessage|KeepReadingMessageOffMainThread|ReportReadingMessage)\s*\(\s*(\d+)\s*[,)])");
  static const std::regex kLoad(R"(\b(?:UniLoadString|LoadStringA)\s*\(\s*hInst\s*,\s*(\d+)\s*,)");
  // The number is the third argument; the two before it are skipped as runs of text without
  // commas.
  static const std::regex kAlloc(R"(\bMem_Alloc2\s*\([^,;]*,[^,;]*,\s*(\d+)\s*,)");
  std::map<int, std::vector<std::string>> found;
  // The entry ends in a space and the constant's name. The exception check in
  // EveryMessageTheProgramShowsHasAText relies on that form.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kConstant); it != std::sregex_iterator(); ++it)
    found[std::stoi((*it)[2])].push_back(where + " " + (*it)[1].str());
  for (const std::regex* call : {&kReport, &kFirst, &kLoad, &kAlloc})
    for (auto it = std::sregex_iterator(text.begin(), text.end(), *call); it != std::sregex_iterator(); ++it)
      found[std::stoi((*it)[1])].push_back(where + " " + (*it)[0].str());
  return found;
}

TEST(MsgsCatalogue, TheScanFindsEveryFormOfMessageNumber) {
  // Two lines must add nothing: the call that passes kMsgOne, whose number is already counted at
  // its declaration, and the last constant, whose name does not start like a message number.
  const std::string text =
      "constexpr int kMsgOne = 9001;\n"
      "static constexpr int kMessageTwo = 9002;  // a comment\n"
      "Msgs_Report(0, 9003);\n"
      "Msgs_Report(0, kMsgOne, path);\n"
      "if (Msgs_ReportErrorR(9004) != 1) return;\n"
      "Msgs_Lookup(9005, text, 256);\n"
      "UniLoadString(hInst, 9006, buffer, 64);\n"
      "Mem_Alloc2(&block, long(size), 9007, 1);\n"
      "ReportWithPath(9008, path);\n"
      "File_ReportSaveFailure(9009, target);\n"
      "KeepReadingMessageOffMainThread(9010);\n"
      "constexpr int kSaveQuestionAlert = 131;\n";
  std::set<int> numbers;
  for (const auto& [number, places] : MessageNumbersIn(text, "t")) numbers.insert(number);
  std::set<int> expected;
  for (int n = 9001; n <= 9010; n++) expected.insert(n);
  // Comparing whole sets catches a form that is missed as well as a number picked up by mistake.
  EXPECT_EQ(numbers, expected);
}

// Constants named like message numbers that are not shown as they stand, and why.
const std::map<std::string, const char*> kNotShownAsTheyStand = {
    {"kMessageAlertId", "the layout number of the alert that shows numbered messages"},
    {"kMsgChordTypes", "the base of the chord-type suffixes: the plain chord (1106 + 0) has none"},
    {"kMsgNoteSignBase", "the base of the note-sign names, which start at 1294"},
};

TEST(MsgsCatalogue, EveryMessageTheProgramShowsHasAText) {
  host::SetResourcesFolder({});
  const fs::path root = KANTELO_SOURCE_DIR;
  std::map<int, std::vector<std::string>> shown;
  std::set<std::string> exceptionsSeen;
  for (const char* folder : {"host", "platform", "Code", "records", "document", "pages", "reading", "assembly",
                             "render", "dialogs", "shell", "programs"}) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path());
      std::stringstream read;
      read << in.rdbuf();
      const std::string text = read.str();
      // Only files that name a message function or constant are scanned (the scan is slow).
      bool named = false;
      // Each pattern in MessageNumbersIn needs one of these words in the text it matches. A new
      // pattern without a word here would find nothing in files that are skipped.
      for (const char* word : {"Msg", "Message", "LoadString", "Mem_Alloc2", "ReportWithPath", "SaveFailure"})
        named = named || text.find(word) != std::string::npos;
      if (!named) continue;
      for (auto& [number, places] : MessageNumbersIn(text, fs::relative(entry.path(), root).string())) {
        bool exception = false;
        // A place matches if it ends in the exception's name with a space before it, as in
        // "host/A.h kMsgChordTypes". The space stops a longer name with the same ending from
        // matching, and the size test keeps the index from running below zero.
        for (const auto& [name, why] : kNotShownAsTheyStand)
          for (const std::string& place : places)
            if (place.size() > name.size() && place.compare(place.size() - name.size(), name.size(), name) == 0 &&
                place[place.size() - name.size() - 1] == ' ') {
              exception = true;
              exceptionsSeen.insert(name);
            }
        // The choice is made for one number in one file; the same number found in another file is
        // judged separately.
        if (!exception) shown[number].insert(shown[number].end(), places.begin(), places.end());
      }
    }
  }
  // The scan sees the program: the messages of the file layer and the score file at least.
  EXPECT_TRUE(shown.count(661) && shown.count(486) && shown.count(1226));
  // EXPECT rather than ASSERT, so that one run lists all the numbers without a text. Each number
  // came with at least one place, so front() is valid.
  for (const auto& [number, places] : shown) {
    std::string text;
    EXPECT_TRUE(host::MessageText(number, text) && !text.empty()) << "message " << number << " has no text; shown by "
                                                                   << places.front();
  }
  // An exception whose constant is gone is dropped from the list.
  for (const auto& [name, why] : kNotShownAsTheyStand) EXPECT_TRUE(exceptionsSeen.count(name)) << name << ": " << why;
}

}  // namespace
