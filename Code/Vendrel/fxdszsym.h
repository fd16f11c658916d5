// The store of the page's recognised fixed-size symbols (rests, flags, clefs, accidentals,
// expressions, dynamics, key and time signatures, ...), the vocabulary of their type codes
// (fsstype) and the predicates and conversions over it.
//
// A symbol is referred to by its MusicObjectIndex (fsstype, index in this store). Records are
// never moved or reused: removing a symbol only marks it deleted, and it keeps its index.
#pragma once

#include <cstdint>

// One stored symbol.
struct fxdszsymrec {
  int box[4];  // left column, top row, right column, bottom row (right and bottom exclusive)
  int focus;   // row at which an accidental applies; the centre row for other types
  int type;    // fsstype
  int cost;    // comparable cost (1024 = even odds, 0 = certain)
  std::uint8_t deleted;  // 1 once removed
};

// True for a fixed-size symbol code: 32 <= type < 2000.
bool fxdszsym_typeisfss(int type);

// Appends a symbol (not deleted) and returns its index. The store starts with room for 1000
// records and grows by 1000.
int fxdszsym_storeclassification(int left, int top, int right, int bottom, int type, int cost, int focus);
// Number of records, deleted ones included.
int fxdszsym_nofsymbols();

// Predicate over a record index, as handed to fxdszsym_makelist.
typedef bool (*fxdszsym_predicate)(int index);
// Allocates *list (engine heap, an empty slot; the caller frees it with heapmem_free) with room
// for every record and writes the indices, ascending, of the records that are not deleted and
// satisfy the predicate; returns how many were written.
int fxdszsym_makelist(fxdszsym_predicate predicate, int** list);

// Marks record i deleted.
void fxdszsym_remove(int i);
// The deleted flag of record i.
bool fxdszsym_shapesisdeleted(int i);

// Accessors; an index out of range or a deleted record breaks an engine check.
int fxdszsym_gettypeofsymbol(int i);
void fxdszsym_getboxofsymbol(int i, int box[4]);  // left, top, right, bottom
int fxdszsym_getcomparablecost(int i);
int fxdszsym_getfocusposnofaccidental(int i);

// Predicates over record i (an index out of range breaks an engine check); all are false for a
// deleted record.
bool fxdszsym_isexpression(int i);      // 100-110, 120-122
bool fxdszsym_isanoteflag(int i);       // 61-63, 71-73 (four-tailed flags are not note flags)
bool fxdszsym_isarest(int i);           // 40-46, 700-706, 710-716, 720-726
bool fxdszsym_isalongrest(int i);       // 40-42
bool fxdszsym_isrepeatdot(int i);       // 140
bool fxdszsym_isdynamic(int i);         // 300-316
bool fxdszsym_isflowcontrol(int i);     // 130-135
bool fxdszsym_isfloatingsymbol(int i);  // 160-162, 170-174
bool fxdszsym_istupletnumber(int i);    // 352-356
bool fxdszsym_isclef(int i);            // 80-82
bool fxdszsym_iskeysig(int i);          // 500-507, 510-517
bool fxdszsym_isaccidental(int i);      // 90-96
bool fxdszsym_isaugdot(int i);          // 150
bool fxdszsym_isakeytimeclef(int i);    // a time signature, a key signature or a clef
bool fxdszsym_isconfusablewithtext(int i);  // dynamic, rest, accidental, expression, tuplet number, 50, 51

// Conversions. A type outside a conversion's table breaks an engine check.
// 500-507 -> 0..7 sharps; 510-517 -> 0..-7 flats.
int fxdszsym_keysigcode(int type);
// 490 -> 4/4 and 491 -> 2/2 (issymbol 1); 1001-1999 -> (type - 1000) / 10 over
// 2^((type - 1000) % 10) (issymbol 0).
void fxdszsym_timesigvalues(int type, int* num, int* den, int* issymbol);
// Adds a dot to rest i: 40-46 -> 700-706, 700-706 -> 710-716; 710-716 stay as they are.
void fxdszsym_adddottorest(int i);
// Dots on rest i: 0, 1, 2 or 3; 0 for a deleted record.
int fxdszsym_nofdotsonrest(int i);
// The number of tuplet number i (352-356 -> 2..6); -1 for a deleted record.
int fxdszsym_numberoftuplet(int i);

// Frees the records; count and capacity 0.
void fxdszsym_tidyup();
