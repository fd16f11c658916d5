// Descriptors, file specifications and the event message format, within one process.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/appleevents/AEModel.h"
#include "host/appleevents/AppleEventWire.h"
#include "host/appleevents/AppleEvents.h"
#include "host/appleevents/AppleEventsHost.h"
#include "host/core/FileSpec.h"
#include "support/TestEnv.h"

namespace {

std::string SpecPath(const FSSpec& spec) {
  std::string path;
  EXPECT_EQ(host::PathFromFSSpec(spec, &path), noErr);
  return path;
}

// The name is a Pascal string: byte 0 holds the length and the text starts at byte 1, with no
// terminator to rely on.
std::string SpecName(const FSSpec& spec) {
  return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
}

TEST(FileSpecs, PathsSurviveTheRoundTripAndLongNamesAreShortenedUniquely) {
  std::string folder = testenv::MakeTempFolder("fss").string();
  // 90 letters are already more than the 63 bytes a name may have, and the two names built on them
  // differ only after those letters. Simply cutting the end off would make both the same.
  std::string longStem(90, 'x');
  const std::string paths[] = {
      folder + "/page.tif",
      folder + "/" + longStem + "-one.tif",
      folder + "/" + longStem + "-two.tif",
      folder + "/Übersicht der Stimmen mit einem sehr langen Namen, der länger ist.pdf",
      "/",
      "/etc",
  };
  std::vector<std::string> names;
  for (const std::string& path : paths) {
    FSSpec spec;
    OSErr err = host::FSSpecFromPath(path, &spec);
    // The page files are never created, so fnfErr is the normal answer for them. The specification
    // is filled in all the same, and the round trip on the next line depends on that.
    EXPECT_TRUE(err == noErr || err == fnfErr) << path;
    // The full path comes back even where the name was shortened, so the host has to remember the
    // long name outside the specification.
    EXPECT_EQ(SpecPath(spec), path);
    EXPECT_LE(spec.name[0], 63);
    names.push_back(SpecName(spec));
  }
  EXPECT_EQ(names[0], "page.tif");
  EXPECT_NE(names[1], names[2]);
  EXPECT_EQ(names[1].substr(names[1].size() - 4), ".tif");
  EXPECT_EQ(names[3].substr(names[3].size() - 4), ".pdf");
  // The root has no name of its own, so its specification carries an empty one.
  EXPECT_EQ(names[4], "");
  // The same path gives the same specification again.
  FSSpec again;
  host::FSSpecFromPath(paths[1], &again);
  EXPECT_EQ(SpecName(again), names[1]);
  // Paths are made lexically normal.
  FSSpec dotted;
  // The folder sub does not exist: the ".." is resolved on the text of the path, not on disk, and
  // the trailing slash is dropped.
  host::FSSpecFromPath(folder + "/sub/../page.tif/", &dotted);
  EXPECT_EQ(SpecPath(dotted), paths[0]);
}

TEST(FileSpecs, ExistenceAndBadInput) {
  std::string folder = testenv::MakeTempFolder("fss").string();
  FSSpec spec;
  EXPECT_EQ(host::FSSpecFromPath(folder, &spec), noErr);
  EXPECT_EQ(host::FSSpecFromPath(folder + "/missing.tif", &spec), fnfErr);
  EXPECT_EQ(host::FSSpecFromPath("relative/page.tif", &spec), paramErr);
  EXPECT_EQ(host::FSSpecFromPath("", &spec), paramErr);
  // The length of 4 counts the zero byte in the middle. Without it the string would end after
  // "/a", which is an acceptable path.
  EXPECT_EQ(host::FSSpecFromPath(std::string("/a\0b", 4), &spec), paramErr);

  host::FSSpecFromPath(folder + "/page.tif", &spec);
  std::string path;
  // Each case spoils one field of a good specification, so the error can be tied to that field:
  // the volume, the parent folder or the name.
  FSSpec bad = spec;
  bad.vRefNum = 0;
  EXPECT_EQ(host::PathFromFSSpec(bad, &path), nsvErr);
  bad = spec;
  bad.parID = 999999;
  EXPECT_EQ(host::PathFromFSSpec(bad, &path), dirNFErr);
  // An empty name is accepted for the root only. Below a real parent it is refused, like the names
  // that would lead somewhere other than to a direct child of that parent.
  for (const char* name : {"", ".", "..", "a/b"}) {
    bad = spec;
    bad.name[0] = uint8_t(std::strlen(name));
    std::memcpy(bad.name + 1, name, std::strlen(name));
    EXPECT_EQ(host::PathFromFSSpec(bad, &path), bdNamErr) << name;
  }
}

class Descriptors : public testing::Test {
 protected:
  // Runs even when an assertion ends a test early. Not every test fills all three descriptors, so
  // AEDisposeDesc has to accept an empty one.
  void TearDown() override {
    for (AEDesc* d : {&event_, &list_, &result_}) AEDisposeDesc(d);
  }
  AppleEvent event_;
  AEDescList list_;
  AEDesc result_;
};

TEST_F(Descriptors, DirectObjectAsTypeCodeOrAsList) {
  ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, nullptr, kAutoGenerateReturnID,
                               kAnyTransactionID, &event_),
            noErr);
  OSType code = FOUR_CHAR_CODE("OKTS");
  ASSERT_EQ(AEPutParamPtr(&event_, keyDirectObject, typeType, &code, sizeof code), noErr);
  OSType got = 0;
  DescType type = 0;
  Size size = 0;
  EXPECT_EQ(AEGetParamPtr(&event_, keyDirectObject, typeType, &type, &got, sizeof got, &size), noErr);
  EXPECT_EQ(got, code);
  EXPECT_EQ(type, typeType);
  EXPECT_EQ(size, 4);
  // A type code is not a file list item, and a list is not a type code.
  EXPECT_EQ(AEGetParamDesc(&event_, keyDirectObject, typeAEList, &list_), noErr);
  // A single value asked for as a list becomes a list of one item. The refusal therefore comes
  // only when that item is read as a file specification.
  long count = 0;
  EXPECT_EQ(AECountItems(&list_, &count), noErr);
  EXPECT_EQ(count, 1);
  FSSpec spec;
  EXPECT_EQ(AEGetNthPtr(&list_, 1, typeFSS, nullptr, nullptr, &spec, sizeof spec, &size),
            errAECoercionFail);
  AEDisposeDesc(&list_);

  std::string folder = testenv::MakeTempFolder("odoc").string();
  std::vector<std::string> paths = {folder + "/a.tif", folder + "/b.opt"};
  AEDisposeDesc(&event_);
  ASSERT_EQ(host::ae::MakeOpenDocumentsEvent(FOUR_CHAR_CODE("OKT1"), paths, &event_), noErr);
  EXPECT_EQ(AEGetParamPtr(&event_, keyDirectObject, typeType, &type, &got, sizeof got, &size),
            errAECoercionFail);
  ASSERT_EQ(AEGetParamDesc(&event_, keyDirectObject, typeAEList, &list_), noErr);
  ASSERT_EQ(AECountItems(&list_, &count), noErr);
  ASSERT_EQ(count, 2);
  for (long i = 1; i <= count; i++) {
    // Starts at 1 so that the 0 expected below must have been written by the call. Items of a
    // plain list have no keyword.
    AEKeyword key = 1;
    ASSERT_EQ(AEGetNthPtr(&list_, i, typeFSS, &key, &type, &spec, sizeof spec, &size), noErr);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(size, Size(sizeof spec));
    EXPECT_EQ(SpecPath(spec), paths[size_t(i - 1)]);
    // The same item as a file URL.
    char url[256] = {0};
    ASSERT_EQ(AEGetNthPtr(&list_, i, typeFileURL, nullptr, &type, url, sizeof url - 1, &size), noErr);
    EXPECT_EQ(std::string(url, size_t(size)), "file://" + paths[size_t(i - 1)]);
  }
  // Items are numbered from 1, so 0 and 3 lie just outside a list of two.
  EXPECT_EQ(AEGetNthPtr(&list_, 0, typeFSS, nullptr, nullptr, &spec, sizeof spec, &size), errAEIllegalIndex);
  EXPECT_EQ(AEGetNthPtr(&list_, 3, typeFSS, nullptr, nullptr, &spec, sizeof spec, &size), errAEIllegalIndex);
  EXPECT_EQ(AEGetParamDesc(&event_, FOUR_CHAR_CODE("none"), typeAEList, &result_), errAEDescNotFound);

  OSType attribute = 0;
  EXPECT_EQ(AEGetAttributePtr(&event_, keyEventIDAttr, typeType, &type, &attribute, 4, &size), noErr);
  EXPECT_EQ(attribute, kAEOpenDocuments);
  EXPECT_EQ(AEGetAttributePtr(&event_, keyAddressAttr, typeApplSignature, &type, &attribute, 4, &size), noErr);
  EXPECT_EQ(attribute, FOUR_CHAR_CODE("OKT1"));
}

TEST_F(Descriptors, ListsAndCopiesAreIndependentValues) {
  ASSERT_EQ(AECreateList(nullptr, 0, false, &list_), noErr);
  int32_t values[] = {7, 8, 9};
  // Index 0 appends, so the values land at 1, 2 and 3. An index within the list replaces that
  // item, as the later write to 1 does, while 5 would leave a gap after 3 and is refused.
  for (int32_t& v : values) ASSERT_EQ(AEPutPtr(&list_, 0, typeSInt32, &v, sizeof v), noErr);
  EXPECT_EQ(AEPutPtr(&list_, 5, typeSInt32, &values[0], 4), errAEIllegalIndex);
  AEDesc copy;
  ASSERT_EQ(AEDuplicateDesc(&list_, &copy), noErr);
  int32_t changed = 70;
  ASSERT_EQ(AEPutPtr(&list_, 1, typeSInt32, &changed, sizeof changed), noErr);
  int32_t got = 0;
  Size size = 0;
  ASSERT_EQ(AEGetNthPtr(&copy, 1, typeSInt32, nullptr, nullptr, &got, sizeof got, &size), noErr);
  EXPECT_EQ(got, 7);
  // The value is narrowed to 16 bits, and only two bytes of got are overwritten. The cast picks
  // the low half, which is where those bytes land on a little-endian machine.
  ASSERT_EQ(AEGetNthPtr(&list_, 1, typeShortInteger, nullptr, nullptr, &got, 2, &size), noErr);
  EXPECT_EQ(int16_t(got), 70);
  EXPECT_EQ(AEDeleteItem(&copy, 2), noErr);
  long count = 0;
  AECountItems(&copy, &count);
  EXPECT_EQ(count, 2);
  AEDisposeDesc(&copy);
  // A descriptor duplicated onto itself keeps its value.
  ASSERT_EQ(AEDuplicateDesc(&list_, &list_), noErr);
  // With source and target the same, clearing the target first would destroy the value to be
  // copied. The count is still three because the earlier deletion was made in the copy.
  ASSERT_EQ(AECountItems(&list_, &count), noErr);
  EXPECT_EQ(count, 3);
  // A short buffer gets the start of the data and the whole size.
  const char text[] = "Scan.okts";
  // The 9 leaves out the terminating zero, which is not part of the data.
  ASSERT_EQ(AECreateDesc(typeChar, text, 9, &result_), noErr);
  char start[4];
  AEDesc asUtf8;
  ASSERT_EQ(AECoerceDesc(&result_, typeUTF8Text, &asUtf8), noErr);
  EXPECT_EQ(AEGetDescDataSize(&asUtf8), 9);
  ASSERT_EQ(AEGetDescData(&asUtf8, start, sizeof start), noErr);
  EXPECT_EQ(std::string(start, 4), "Scan");
  AEDisposeDesc(&asUtf8);
  EXPECT_EQ(AECountItems(&result_, &count), errAEWrongDataType);
  AEDesc none;
  EXPECT_EQ(AECoerceDesc(&list_, typeType, &none), errAECoercionFail);
  // A failed coercion leaves a null descriptor behind, so there is nothing to dispose of.
  EXPECT_EQ(none.descriptorType, typeNull);
}

// --- The message format --------------------------------------------------------------------------

std::vector<uint8_t> ValidMessage() {
  // The event holds a list of two files, one with a space in its name, and a record with a
  // negative number. The message thus contains all four node forms: plain data, list, record and
  // event.
  std::string folder = testenv::MakeTempFolder("wire").string();
  AppleEvent event;
  EXPECT_EQ(host::ae::MakeOpenDocumentsEvent(FOUR_CHAR_CODE("OKT1"),
                                             {folder + "/a.tif", folder + "/b c.pdf"}, &event),
            noErr);
  AERecord record;
  AECreateList(nullptr, 0, true, &record);
  int16_t number = -3;
  AEPutKeyPtr(&record, FOUR_CHAR_CODE("numb"), typeShortInteger, &number, sizeof number);
  AEPutParamDesc(&event, FOUR_CHAR_CODE("reco"), &record);
  std::vector<uint8_t> message;
  EXPECT_EQ(host::ae::EncodeMessage(host::ae::NodeOf(event), FOUR_CHAR_CODE("OKTS"), &message), noErr);
  AEDisposeDesc(&record);
  AEDisposeDesc(&event);
  return message;
}

TEST(EventMessages, RoundTrip) {
  std::vector<uint8_t> message = ValidMessage();
  size_t body = 0;
  ASSERT_TRUE(host::ae::MessageBodyLength(message.data(), message.size(), &body));
  // The length in the header counts the body only, so header and body together must account for
  // every byte.
  ASSERT_EQ(body + host::ae::kMessageHeaderBytes, message.size());
  host::ae::Node node;
  uint32_t sender = 0;
  std::string why;
  ASSERT_TRUE(host::ae::DecodeBody(message.data() + 8, body, &node, &sender, &why)) << why;
  EXPECT_EQ(sender, FOUR_CHAR_CODE("OKTS"));
  std::vector<uint8_t> again;
  ASSERT_EQ(host::ae::EncodeMessage(node, sender, &again), noErr);
  // Comparing the bytes and not the nodes also checks that order, types and the sender survive
  // decoding.
  EXPECT_EQ(again, message);
}

TEST(EventMessages, EveryCutBodyIsRefused) {
  std::vector<uint8_t> message = ValidMessage();
  // Tries the body lengths from 0 up to one byte short of the whole. Written as a sum because
  // size() - 8 is unsigned and would wrap round for a message shorter than its header.
  for (size_t length = 0; length + 8 < message.size(); length++) {
    std::vector<uint8_t> cut(message.begin() + 8, message.begin() + 8 + long(length));
    host::ae::Node node;
    uint32_t sender;
    std::string why;
    EXPECT_FALSE(host::ae::DecodeBody(cut.data(), cut.size(), &node, &sender, &why)) << length;
  }
}

// Big-endian pieces for hand-made bodies.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& U32(uint32_t v) {
    // The highest byte goes first: 0x10000000 becomes 10 00 00 00. The counter has to be signed,
    // since the loop ends when it reaches -8.
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    return *this;
  }
  Bytes& U8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& Text(const std::string& t) {
    U32(uint32_t(t.size()));
    b.insert(b.end(), t.begin(), t.end());
    return *this;
  }
  // The reference to an array of five accepts only four-character literals with their terminator,
  // so a code of the wrong length does not compile.
  Bytes& Code(const char (&c)[5]) { return U32(FOUR_CHAR_CODE(c)); }
  // A plain node is its type code, the form byte 0, a four-byte length and the data.
  Bytes& Plain(const char (&type)[5], const std::string& data) { return Code(type).U8(0).Text(data); }
  // Writes the top node with its class and ID attributes. The caller must append exactly params
  // pairs of key and node. On a little-endian machine 'odoc' (6F 64 6F 63) lies in memory as 63 6F
  // 64 6F, which reads "codo".
  Bytes& EventHead(uint32_t params) {
    std::string odoc = "codo", aevt = "tvea";  // native order of the codes, as the sender stores them
    Code("aevt").U8(3).U32(2).Code("evcl").Plain("type", aevt).Code("evid").Plain("type", odoc);
    return U32(params);
  }
};

TEST(EventMessages, MalformedBodiesAreRefused) {
  struct Case {
    const char* what;
    Bytes body;
  };
  Bytes deep;
  // The leading zero in these bodies is the sender's signature, which DecodeBody hands back
  // separately from the node.
  deep.U32(0).EventHead(1).Code("----");
  // Twelve lists of one item each, one inside the other. Every node is well formed on its own, so
  // only the depth can be the reason to refuse it.
  for (int i = 0; i < 12; i++) deep.Code("list").U8(1).U32(1);
  deep.Plain("type", "abcd");
  // The huge counts and lengths have nothing behind them, so they can only be refused by comparing
  // them with the bytes that are left. A decoder that reserved room first would ask for gigabytes.
  std::vector<Case> cases = {
      {"empty", Bytes{}},
      {"plain top node", Bytes{}.U32(0).Plain("type", "abcd")},
      {"event without id", Bytes{}.U32(0).Code("aevt").U8(3).U32(0).U32(0)},
      {"huge attribute count", Bytes{}.U32(0).Code("aevt").U8(3).U32(0x10000000)},
      {"huge list count", Bytes{}.U32(0).EventHead(1).Code("----").Code("list").U8(1).U32(0xFFFFFFFF)},
      {"data longer than the body", Bytes{}.U32(0).EventHead(1).Code("----").Code("TEXT").U8(0).U32(0xFFFFFFF0)},
      {"list in plain form", Bytes{}.U32(0).EventHead(1).Code("----").Code("list").U8(0).U32(0)},
      {"plain type in list form", Bytes{}.U32(0).EventHead(1).Code("----").Code("TEXT").U8(1).U32(0)},
      {"unknown form", Bytes{}.U32(0).EventHead(1).Code("----").Code("TEXT").U8(9).U32(0)},
      {"launch parameters", Bytes{}.U32(0).EventHead(1).Code("----").Code("appa").U8(0).U32(0)},
      {"repeated key", Bytes{}.U32(0).EventHead(2).Code("----").Plain("type", "abcd").Code("----").Plain("type", "abcd")},
      {"relative file", Bytes{}.U32(0).EventHead(1).Code("----").Plain("fss ", "etc/passwd")},
      {"bytes after the event", Bytes{}.U32(0).EventHead(0).U8(0)},
      {"nested too deep", deep},
  };
  for (const Case& c : cases) {
    host::ae::Node node;
    uint32_t sender;
    std::string why;
    EXPECT_FALSE(host::ae::DecodeBody(c.body.b.data(), c.body.b.size(), &node, &sender, &why)) << c.what;
    // A refusal has to give its reason.
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // The well-formed event the cases start from is accepted.
  Bytes good;
  // This differs from the "relative file" case only by the leading slash. Without an accepted
  // body, a mistake in EventHead could make all the refusals above come true for the wrong reason.
  good.U32(0).EventHead(1).Code("----").Plain("fss ", "/etc/passwd");
  host::ae::Node node;
  uint32_t sender;
  std::string why;
  EXPECT_TRUE(host::ae::DecodeBody(good.b.data(), good.b.size(), &node, &sender, &why)) << why;
  // A record of many distinct keys is taken; the first key again at its end is not.
  auto record = [](uint32_t lastKey) {
    const uint32_t count = 5000;
    Bytes r;
    r.U32(0).EventHead(1).Code("----").Code("reco").U8(2).U32(count);
    // Writes 4999 keys, 0x10000 to 0x11386, and leaves the last one to the caller. 0x20000 lies
    // beyond them, while 0x10000 repeats the very first, which a comparison of neighbours would
    // miss.
    for (uint32_t k = 0; k + 1 < count; k++) r.U32(0x10000 + k).Plain("type", "abcd");
    r.U32(lastKey).Plain("type", "abcd");
    return r;
  };
  Bytes distinct = record(0x20000), repeated = record(0x10000);
  EXPECT_TRUE(host::ae::DecodeBody(distinct.b.data(), distinct.b.size(), &node, &sender, &why)) << why;
  EXPECT_EQ(node.items.at(0).node.items.size(), 5000u);
  EXPECT_FALSE(host::ae::DecodeBody(repeated.b.data(), repeated.b.size(), &node, &sender, &why));

  // Four bytes of magic, then the body length, highest byte first. The first call has the right
  // magic and a length of 0x7FFFFFFF. The second lowers the length to 0x00FFFFFF and spoils the
  // magic instead.
  uint8_t header[8] = {'K', 'A', 'E', '1', 0x7F, 0xFF, 0xFF, 0xFF};
  size_t length = 0;
  EXPECT_FALSE(host::ae::MessageBodyLength(header, sizeof header, &length));
  header[3] = '2';
  header[4] = 0;
  EXPECT_FALSE(host::ae::MessageBodyLength(header, sizeof header, &length));
}

// The fuzz target apple_event_wire starts from the committed messages of tests/data/fuzz (made by
// tools/fuzz_seeds.py): each must be a whole, valid message as the transport writes it, so that
// the fuzzing starts beyond the checks every damaged message stops at.
TEST(EventMessages, CommittedFuzzSeedsAreMessagesAsTheTransportWritesThem) {
  struct Case {
    const char* file;
    AEEventClass eventClass;
    AEEventID eventId;
  } cases[] = {{"odoc.bin", FOUR_CHAR_CODE("aevt"), FOUR_CHAR_CODE("odoc")},
               {"quit.bin", FOUR_CHAR_CODE("aevt"), FOUR_CHAR_CODE("quit")},
               {"acquire.bin", FOUR_CHAR_CODE("LUMV"), FOUR_CHAR_CODE("ACQU")}};
  for (const Case& c : cases) {
    // Names the file in any failure below, since the assertions themselves do not say which case
    // is running.
    SCOPED_TRACE(c.file);
    std::ifstream in(std::filesystem::path(KANTELO_TEST_DATA_DIR) / "fuzz" / "apple_event_wire" / c.file,
                     std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function. A file
    // that cannot be opened gives no bytes and fails at the length checks.
    const std::vector<uint8_t> message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t body = 0;
    ASSERT_TRUE(host::ae::MessageBodyLength(message.data(), message.size(), &body));
    ASSERT_EQ(body + host::ae::kMessageHeaderBytes, message.size());
    host::ae::Node node;
    uint32_t sender = 0;
    std::string why;
    ASSERT_TRUE(host::ae::DecodeBody(message.data() + 8, body, &node, &sender, &why)) << why;
    AEEventClass eventClass = 0;
    AEEventID eventId = 0;
    ASSERT_TRUE(host::ae::EventClassAndID(node, &eventClass, &eventId));
    EXPECT_EQ(eventClass, c.eventClass);
    EXPECT_EQ(eventId, c.eventId);
    std::vector<uint8_t> again;
    ASSERT_EQ(host::ae::EncodeMessage(node, sender, &again), noErr);
    EXPECT_EQ(again, message);
  }
}

}  // namespace
