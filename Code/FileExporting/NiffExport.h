// Save As NIFF: the current score as a NIFF 6b file (a big-endian RIFX form).
//
// The score is indexed first; a strings pass collects every text of the file into the string
// table (the instrument names and abbreviations first, then the texts in the order the writer
// will meet them). Then the setup section (parts and strings) is written, and the data section:
// per page a Page list, per system a System list, per stave position a Staff list that holds
// the staff's notation, or only padded empty bars where the staff has no music in that system.
//
// The file is written beside the target and put in its place only when complete. Bad score data
// (CNiffWriterError), a failed write and a frame that could not be written all end the export
// with message 761 (661 when the file cannot be made): false, any earlier file of that name as
// it was, the score not marked saved.
#pragma once
#include <cstdint>

#include "Code/FileExporting/KTReader.h"
#include "Code/FileExporting/KTReaderIndexer.h"
#include "Code/FileExporting/NiffApi.h"
#include "Code/FileExporting/NiffNotationWriter.h"
#include "Code/FileExporting/NiffRifxSink.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"

// The NIFF file a later plain Save writes to, and its leaf name.
inline char16_t NIFFileChecked[kProgramPathBuffer] = {};
inline char16_t niffPath[kProgramPathBuffer] = {};

// The strings pass: adds a copy of every text that needs a string-table entry.
class CKTReaderStrings : public CKTReader {
 public:
  // Remembers the table and reads from the first block.
  void PopulateStringTable(CNiffStringTable& table);
  void OnReadText(const CNiffDescriptionText& text) override;
  // Offsets are given by the table when a string is added.
  int32_t GetCurrentStringOffset() const override { return 0; }

 private:
  CNiffStringTable* m_Table = nullptr;
};

// The export's steps. (They live in this namespace because the shell's hook through which Save As
// reaches the export bears the same name as the export itself.)
namespace FileExporting {

bool SaveNIFFFile(const char16_t* path);
// The same, writing the file through `sink` (a NIFF file writer, or one made to fail in tests).
bool SaveNIFFFile(const char16_t* path, CNiffRifxSink& sink);

// Opens `file` for `path` (its scratch file beside it); null, with message 661, when it cannot be
// made.
File_Handle OpenNiffFile(ReplacingFile& file, const char16_t* path);
// Puts the written file in place of the target (`written`: every step succeeded), gives it the
// NIFF file type and marks the score saved in NIFF; false when the file could not be completed.
bool CloseNiffFile(ReplacingFile& file, bool written);
// Indexes the score and fills the string table.
void PrepareToOutputNiffFile(CKTReaderIndexer& indexer, CNiffStringTable& table);
// The name, then the abbreviation, of each stave position from 1.
void AddInstrumentNamesToStringTable(CNiffStringTable& table);
void AddToStringTable(CNiffStringTable& table, const char16_t* text);
// The page size and staff size of the score.
void ReadCompositionHeader(CKTLayoutInfo& layout);
// Places `reader` on the part of the titles channel that belongs to `page`.
void PrepareToReadAbsoluteText(CKTReader& reader, const CKTReaderIndexer& indexer, int32_t page,
                               const CBarList& bars);
void OutputNiffSetupSection(File_Handle stream, CNiffStringTable& table);
void OutputNiffNotation(const CKTReaderIndexer& indexer, CNiffStringTable& table);
// One staff of one system from its index entry.
void NiffWriteNormalStaff(CKTReaderWriter& writer, const CKTReaderIndexer& indexer, int32_t system, int32_t stave,
                          const uint8_t* block, const CStaffInfo* entry);
// The same set-up, then as many empty bars as the system's longest staff has.
void NiffWriteEmptyBars(CKTReaderWriter& writer, const CKTReaderIndexer& indexer, int32_t system, int32_t stave,
                        const uint8_t* block, const CStaffInfo* entry);

}  // namespace FileExporting
