// The page's lyric and stave-text lines with their words.
#include "findtext.h"

#include <cstring>

#include "environ.h"
#include "findtextfind.h"
#include "heapmem.h"

// Keeps two tables of text lines, one for lyrics and one for stave texts, and answers questions
// about them by line number or word index. Lines enter through the add functions, which copy the
// struct and with it the pointer to its words, so the table owns them from then on. Readers go
// through lyricline or stavetextline, which check the line number, and then wordof, which checks
// the word. findtext_tidyup has to empty filled tables before findtext_find runs again, because
// that insists on zero counts.
textline* lyriclines = nullptr;
int noflyriclines = 0;
textline* stavetextlines = nullptr;
int nofstavetextlines = 0;
int nofstavetextlinestheresroomfor = 0;

namespace {

constexpr int linegrowth = 10;

int noflyriclinestheresroomfor = 0;

int addline(textline** table, int* count, int* room, const textline& line) {
  // A word index holds the word number in its last three digits.
  KT_INSIST(line.nofwords >= 0 && line.nofwords < 1000);
  // The table's address is passed because growing may move the array, so no reference to a line
  // may be kept across an add.
  heapmem_grow(table, *count, room, linegrowth);
  (*table)[*count] = line;
  return (*count)++;
}

void freetable(textline** table, int* count) {
  // The word arrays go first, since their pointers are stored in the table itself.
  for (int i = 0; i < *count; ++i) heapmem_free(&(*table)[i].words);
  heapmem_free(table);
  *count = 0;
}

const textline& lyricline(int line) {
  KT_INSIST(line >= 0 && line < noflyriclines);
  return lyriclines[line];
}

const textline& stavetextline(int line) {
  KT_INSIST(line >= 0 && line < nofstavetextlines);
  return stavetextlines[line];
}

textword& wordof(const textline& line, int index) {
  const int w = index % 1000;
  KT_INSIST(index >= 0 && w < line.nofwords);
  return line.words[w];
}

textword& lyricword(int index) { return wordof(lyricline(findtext_linefromwordindex(index)), index); }
textword& stavetextword(int index) { return wordof(stavetextline(findtext_linefromwordindex(index)), index); }

geombox boxof(const textword& w) { return geombox{w.box[0], w.box[1], w.box[2], w.box[3]}; }

}  // namespace

int findtext_addlyricline(const textline& line) {
  return addline(&lyriclines, &noflyriclines, &noflyriclinestheresroomfor, line);
}

int findtext_addstavetextline(const textline& line) {
  return addline(&stavetextlines, &nofstavetextlines, &nofstavetextlinestheresroomfor, line);
}

namespace {

void reserve(textline** table, int* room, int n) {
  // Room never shrinks here: a smaller request leaves table and room as they are.
  if (n <= *room) return;
  heapmem_growarray(table, *table != nullptr ? *room : 0, n);
  *room = n;
}

}  // namespace

void findtext_reservelyriclines(int n) { reserve(&lyriclines, &noflyriclinestheresroomfor, n); }
void findtext_reservestavetextlines(int n) {
  reserve(&stavetextlines, &nofstavetextlinestheresroomfor, n);
}

void findtext_tidyup() {
  findtext_freework();
  freetable(&lyriclines, &noflyriclines);
  freetable(&stavetextlines, &nofstavetextlines);
  // With the arrays gone the room must be 0 too, or the next reserve could return early and leave
  // a null table that counts as having room.
  noflyriclinestheresroomfor = 0;
  nofstavetextlinestheresroomfor = 0;
}

int findtext_noflyriclines() { return noflyriclines; }
int findtext_nofstavetextlines() { return nofstavetextlines; }
geompoint findtext_lyriclinebotlft(int line) { return geompoint{lyricline(line).botlft[0], lyricline(line).botlft[1]}; }
geompoint findtext_lyriclinebotrgt(int line) { return geompoint{lyricline(line).botrgt[0], lyricline(line).botrgt[1]}; }
geompoint findtext_stavetextlinebotlft(int line) {
  return geompoint{stavetextline(line).botlft[0], stavetextline(line).botlft[1]};
}
geompoint findtext_stavetextlinebotrgt(int line) {
  return geompoint{stavetextline(line).botrgt[0], stavetextline(line).botrgt[1]};
}
// A height of 20 gives 34820, about 34 pixels in 1/1024 units.
int findtext_lyriclinepointsize(int line) { return lyricline(line).height * 1741; }
int findtext_stavetextlinepointsize(int line) { return stavetextline(line).height * 1741; }
int findtext_lyriclinestyle(int line) { return lyricline(line).style; }
int findtext_stavetextlinestyle(int line) { return stavetextline(line).style; }
int findtext_stavetextlinetype(int line) { return static_cast<int>(stavetextline(line).type); }
int findtext_lyriclinenwords(int line) { return lyricline(line).nofwords; }
int findtext_stavetextlinenwords(int line) { return stavetextline(line).nofwords; }
int findtext_wordindex(int line, int word) { return line * 1000 + word; }
int findtext_linefromwordindex(int index) { return index / 1000; }
const char* findtext_lyricwordtext(int index) { return lyricword(index).text; }
const char* findtext_stavetextwordtext(int index) { return stavetextword(index).text; }
int findtext_lyricwordcentre(int index) { return (lyricword(index).box[0] + lyricword(index).box[2]) / 2; }
int findtext_stavetextwordcentre(int index) {
  return (stavetextword(index).box[0] + stavetextword(index).box[2]) / 2;
}
geombox findtext_lyricwordbbox(int index) { return boxof(lyricword(index)); }
geombox findtext_stavetextwordbbox(int index) { return boxof(stavetextword(index)); }
int findtext_lyricwordcost(int index) { return lyricword(index).cost; }
int findtext_stavetextwordcost(int index) { return stavetextword(index).cost; }
// The word count is unchanged, so the indices of the words after it stay valid.
void findtext_removelyricword(int index) { std::memset(lyricword(index).text, 0, sizeof(textword::text)); }
void findtext_removestavetextword(int index) { std::memset(stavetextword(index).text, 0, sizeof(textword::text)); }
