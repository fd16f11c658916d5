// The RIFX encoder under the NIFF writers: the bytes of chunks, tags and nested lists, sizes
// patched when they end, pads, and failures kept until the file is finished.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "Code/Vendrel/rifxio.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Everything written to `file` so far.
Bytes Contents(std::FILE* file) {
  // Flushing first pushes buffered bytes out and lets the stream turn from writing to reading,
  // which C forbids without a flush or a seek in between.
  std::fflush(file);
  const long end = std::ftell(file);
  std::rewind(file);
  // ftell gives -1 on failure, which becomes an empty result rather than a huge size.
  Bytes bytes(size_t(end > 0 ? end : 0));
  if (!bytes.empty()) {
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  }
  // Puts the position back at the end and allows writing again after the read.
  std::fseek(file, end, SEEK_SET);
  return bytes;
}

Bytes Ascii(const char* text) { return Bytes(text, text + std::char_traits<char>::length(text)); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(RifxEncoder, ChunksTagsAndNestedListsGetTheirSizesAndPads) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  rifxio_stream s;
  rifxio_begin(&s, file);
  rifxio_startform(&s, "NIFF");
  rifxio_startlist(&s, "setp");
  rifxio_startchunk(&s, "clef");  // three bytes: an odd chunk
  rifxio_put8(&s, 1);
  rifxio_put8(&s, -2);
  rifxio_put8(&s, 0);
  rifxio_end(&s);
  rifxio_startlist(&s, "staf");
  rifxio_startchunk(&s, "note");
  rifxio_put8(&s, 4);
  rifxio_put8(&s, 6);
  rifxio_putrational(&s, 3, 8);
  const uint8_t voice[2] = {0x01, 0x02};
  rifxio_tag(&s, 47, voice, 2);
  const uint8_t lines[1] = {5};
  rifxio_tag(&s, 29, lines, 1);  // odd data: padded inside the chunk
  // A tag with no data takes a null pointer and still writes its two bytes, the number and a zero
  // length.
  rifxio_tag(&s, 38, nullptr, 0);
  // The four ends close the innermost level first: note, staf, setp, then the form.
  rifxio_end(&s);
  rifxio_end(&s);
  rifxio_end(&s);
  rifxio_end(&s);
  EXPECT_EQ(rifxio_finish(&s), rifxio_ok);

  // The size counts the 3 data bytes but not the pad, the last 0 here. -2 is stored as 0xFE.
  const Bytes clef = Join({Ascii("clef"), {0, 0, 0, 3, 1, 0xFE, 0, 0}});
  // 6 bytes, then tags of 4, 4 (1 byte of data and its pad) and 2 bytes
  const Bytes noteBytes = Join({Ascii("note"), {0, 0, 0, 16, 4, 6, 0, 3, 0, 8, 47, 2, 1, 2, 29, 1, 5, 0, 38, 0}});
  const Bytes staf = Join({Ascii("LIST"), {0, 0, 0, uint8_t(4 + noteBytes.size())}, Ascii("staf"), noteBytes});
  // The enclosing list does count the pad: 4 for the name, 12 for clef and 36 for staf give 52.
  const Bytes setpBody = Join({Ascii("setp"), clef, staf});
  const Bytes setp = Join({Ascii("LIST"), {0, 0, 0, uint8_t(setpBody.size())}, setpBody});
  // Sizes leave out the 8 bytes of identifier and size field, so the form holds 4 + 60 = 64. Each
  // total must stay below 256 because only the lowest size byte is filled in.
  const Bytes form = Join({Ascii("RIFX"), {0, 0, 0, uint8_t(4 + setp.size())}, Ascii("NIFF"), setp});
  EXPECT_EQ(Contents(file), form);
  std::fclose(file);
}

TEST(RifxEncoder, NumbersAreBigEndian) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  rifxio_stream s;
  rifxio_begin(&s, file);
  rifxio_startchunk(&s, "part");
  rifxio_put16(&s, -2);
  rifxio_put32(&s, 0x01020304);
  rifxio_putfourcc(&s, "ab");
  rifxio_end(&s);
  EXPECT_EQ(rifxio_finish(&s), rifxio_ok);
  // 2 + 4 + 4 bytes make the size 10, and the short code "ab" is filled up with spaces.
  EXPECT_EQ(Contents(file), Join({Ascii("part"), {0, 0, 0, 10, 0xFF, 0xFE, 1, 2, 3, 4}, Ascii("ab  ")}));
  std::fclose(file);
}

TEST(RifxEncoder, AFailureAtTheFirstWriteIsReportedWhenTheFileIsFinished) {
  // Linux accepts opening this device for writing but fails the writes with "no space left". With
  // stdio buffering, that error may surface only at a flush or seek, after the call that put the
  // byte.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  rifxio_stream s;
  rifxio_begin(&s, full);
  rifxio_startform(&s, "NIFF");
  rifxio_startchunk(&s, "keys");
  rifxio_put8(&s, 3);
  rifxio_end(&s);
  rifxio_end(&s);
  EXPECT_EQ(rifxio_finish(&s), rifxio_writefailed);
  std::fclose(full);
}

TEST(RifxEncoder, MisnestedCallsAreFailuresNotBytes) {
  struct Case {
    const char* what;
    void (*steps)(rifxio_stream*);
    // The first failure is the one expected: several cases also leave a list, chunk or form open,
    // yet report bad nesting instead of unfinished.
    rifxio_error expected;
  } cases[] = {
      {"end with nothing open", [](rifxio_stream* s) { rifxio_end(s); }, rifxio_badnesting},
      {"tag outside a chunk",
       [](rifxio_stream* s) {
         rifxio_startlist(s, "page");
         rifxio_tag(s, 19, nullptr, 0);
       },
       rifxio_badnesting},
      {"chunk inside a chunk",
       [](rifxio_stream* s) {
         rifxio_startchunk(s, "stem");
         rifxio_startchunk(s, "note");
       },
       rifxio_badnesting},
      {"list left open", [](rifxio_stream* s) { rifxio_startlist(s, "data"); }, rifxio_unfinished},
      {"a second form",
       [](rifxio_stream* s) {
         rifxio_startform(s, "NIFF");
         rifxio_startform(s, "NIFF");
       },
       rifxio_badnesting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    rifxio_stream s;
    rifxio_begin(&s, file);
    c.steps(&s);
    EXPECT_EQ(rifxio_finish(&s), c.expected);
    std::fclose(file);
  }
}

TEST(RifxEncoder, NothingIsWrittenAfterTheFirstFailure) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  rifxio_stream s;
  rifxio_begin(&s, file);
  // Nothing is open, so this end fails and sets the error. The chunk after it is never closed, but
  // the result stays bad nesting.
  rifxio_end(&s);
  rifxio_startchunk(&s, "tie ");
  rifxio_put32(&s, 7);
  EXPECT_EQ(rifxio_finish(&s), rifxio_badnesting);
  EXPECT_TRUE(Contents(file).empty());
  std::fclose(file);
}

}  // namespace
