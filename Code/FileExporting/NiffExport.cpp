/*
 * Saves the open score as a NIFF file by going through it twice. After indexing, a strings pass
 * collects the instrument names and then the texts; the setup section stores those strings, and
 * the notation pass writes pages, systems and staves with the table's read position on the first
 * text. Strings are taken by position, so both passes must visit page texts and staves in the same
 * order. Output goes to a sink installed for the duration, and the target file is committed only
 * if everything was written.
 */
#include "Code/FileExporting/NiffExport.h"

#include <cstring>
#include <iterator>

#include "Code/FileExporting/ExportSaved.h"
#include "document/InstrumentAbbreviations.h"
#include "Code/FileExporting/KTDocInterface.h"
#include "Code/FileExporting/MIDITables.h"
#include "document/NiffWriterError.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"

namespace {

constexpr int kMessageNiffNotSaved = 761;

// The channels in use: titles, then stave positions 1 .. n - 1.
int32_t ChannelsInUse() { return KTStaveChannelsInUse(); }

// Installs a sink for the life of the object.
class CSinkInstalled {
 public:
  explicit CSinkInstalled(CNiffChunkSink* sink) : m_Previous(NiffApi_SetChunkSink(sink)) {}
  // Runs on exceptions too, so a failed export does not leave a dead sink installed.
  ~CSinkInstalled() { NiffApi_SetChunkSink(m_Previous); }
  CSinkInstalled(const CSinkInstalled&) = delete;
  CSinkInstalled& operator=(const CSinkInstalled&) = delete;

 private:
  CNiffChunkSink* m_Previous;
};

}  // namespace

// ---- the strings pass ----

void CKTReaderStrings::PopulateStringTable(CNiffStringTable& table) {
  // Set before the read starts, because OnReadText ignores texts while there is no table.
  m_Table = &table;
  ReadScore(0);
}

// The table gets a copy, so its entry does not depend on the text object passed to this event.
// Known dynamics and guitar chords without a symbol are left out.
void CKTReaderStrings::OnReadText(const CNiffDescriptionText& text) {
  if (m_Table && text.RequiresStringTableEntry()) m_Table->Add(text.CreateCopyOfString());
}

namespace FileExporting {

// ---- the export ----

bool SaveNIFFFile(const char16_t* path) {
  CNiffRifxSink sink;
  return SaveNIFFFile(path, sink);
}

// An empty path or a file that cannot be opened returns false with no message from here; a failure
// while writing or committing is reported.
bool SaveNIFFFile(const char16_t* path, CNiffRifxSink& sink) {
  if (!path || !path[0]) return false;
  ReplacingFile file;
  File_Handle stream = OpenNiffFile(file, path);
  if (!stream) return false;
  bool written = false;
  {
    // The inner block ends before the file is closed, so the previous sink is back in place by
    // then.
    CSinkInstalled installed(&sink);
    try {
      CKTReaderIndexer indexer;
      CNiffStringTable table;
      PrepareToOutputNiffFile(indexer, table);
      OutputNiffSetupSection(stream, table);
      OutputNiffNotation(indexer, table);
      // Checked after the last chunk, as a sink error counts as a failure even when nothing was
      // thrown.
      written = sink.GetError() == rifxio_ok;
    } catch (const CNiffWriterError&) {
      written = false;
    } catch (...) {
      // Any other failure (memory, say) ends the export the same way: never a silent false.
      written = false;
    }
  }
  if (!CloseNiffFile(file, written)) {
    Msgs_Report(0, kMessageNiffNotSaved);
    return false;
  }
  return true;
}

File_Handle OpenNiffFile(ReplacingFile& file, const char16_t* path) { return file.Open(path, true); }

// A failed export is abandoned rather than committed. The file type and the saved mark are applied
// only after a successful commit, since both concern the finished target.
bool CloseNiffFile(ReplacingFile& file, bool written) {
  if (!written) {
    file.Abandon();
    return false;
  }
  if (!file.Commit()) return false;
  File_SetType(file.Target(), kFileTypeNIFF);
  MarkExportSaved(file.Target(), NIFFileChecked, std::size(NIFFileChecked), niffPath);
  return true;
}

// The index must exist first, as it supplies the pages, systems and staff entries. Names go in
// ahead of the texts because the setup section takes them from the front of the table.
void PrepareToOutputNiffFile(CKTReaderIndexer& indexer, CNiffStringTable& table) {
  indexer.IndexWholeScore();
  AddInstrumentNamesToStringTable(table);
  const int32_t channels = ChannelsInUse();
  CKTReaderStrings reader;
  int32_t system = 0;
  for (int32_t page = 0; page < indexer.GetPageCount(); ++page) {
    PrepareToReadAbsoluteText(reader, indexer, page, CBarList());
    reader.PopulateStringTable(table);
    const int32_t systems = indexer.CountSystemsOnPage(page);
    // The system number runs on across pages while i restarts: after a page of three systems, the
    // next page begins with system 3.
    for (int32_t i = 0; i < systems; ++i, ++system) {
      for (int32_t s = 1; s < channels; ++s) {
        // Staves without beats add no strings; the notation pass writes them as empty bars.
        if (!indexer.CountBeatsInSystem(s, system)) continue;
        const CStaffInfo* entry = indexer.FindEntry(system, s, -1);
        NIFF_ASSERT(entry != nullptr, NiffDataError(), "staff without an index entry");
        reader.PreOutputNewStaff(entry->GetBarList());
        reader.SetFirstBlock(entry->GetScorePtr(), s);
        reader.PopulateStringTable(table);
      }
    }
  }
}

void AddInstrumentNamesToStringTable(CNiffStringTable& table) {
  const int32_t channels = ChannelsInUse();
  for (int32_t s = 1; s < channels; ++s) {
    // Two strings are added for each stave, name first, because the setup section takes them in
    // pairs. Stave 3 supplies the fifth and sixth.
    AddToStringTable(table, StaveInstrument[s]);
    AddToStringTable(table, GetInstrumentAbbreviation(s));
  }
}

// A null text is added as an empty one instead of being skipped, which would shift the pairs after
// it.
void AddToStringTable(CNiffStringTable& table, const char16_t* text) {
  char16_t* copy = nullptr;
  // The names are 16-bit texts in memory, read as a stored Unicode text is (control codes out).
  KTDocInterface::ReadTextStringUnicode(reinterpret_cast<const uint8_t*>(text ? text : u""), kStaveNameUnits, copy);
  table.Add(new CNiffString(copy, 0));
}

void ReadCompositionHeader(CKTLayoutInfo& layout) {
  PageOffset page;
  page.h = openScan.pageWidth;
  page.v = openScan.pageHeight;
  layout.SetPageSize(page);
  PageOffset staff;
  staff.h = StaveWidth;
  staff.v = StaveSize;
  layout.SetStaffSize(staff);
}

// Channel 0 holds the page texts. Both passes come through here, so they start from the same block
// of a page.
void PrepareToReadAbsoluteText(CKTReader& reader, const CKTReaderIndexer& indexer, int32_t page,
                               const CBarList& bars) {
  reader.PreOutputNewStaff(bars);
  reader.SetFirstBlock(indexer.GetBaseStaffIndex(page), 0);
}

void OutputNiffSetupSection(File_Handle stream, CNiffStringTable& table) {
  NiffApi_WriteSetupSection(stream);
  table.PrepareToRead();
  const int32_t channels = ChannelsInUse();
  // Parts count from 0 and skip the title channel: with 4 channels, parts 0 to 2 stand for staves
  // 1 to 3.
  for (int32_t i = 0; i + 1 < channels; ++i) {
    const CNiffString* name = table.GetNextString();
    const CNiffString* abbreviation = table.GetNextString();
    NIFF_ASSERT(name != nullptr && abbreviation != nullptr, NiffDataError(), "instrument names missing");
    int transpose = 0;
    getMIDIProgram(StaveInstrument[i + 1], &transpose, i + 1, nullptr, nullptr, nullptr);
    NiffApi_WritePartDescription(i, name->GetOffset(), abbreviation->GetOffset(), transpose);
  }
  // The read position now stands on the first text string; it is kept across the store.
  CNiffStringListEntry* position = table.GetCurrentString();
  NiffSdkStringTable stored = table.CreateSdkStringTable();
  try {
    NiffApi_WriteStringSection(stored);
  } catch (...) {
    // The stored table has to be deleted by hand, so this path does it before passing the failure
    // on.
    CNiffStringTable::DeleteStringTable(stored);
    throw;
  }
  // Needs the stored table, so it comes before the deletion.
  table.SetOffsets(stored);
  CNiffStringTable::DeleteStringTable(stored);
  table.SetCurrentString(position);
}

void OutputNiffNotation(const CKTReaderIndexer& indexer, CNiffStringTable& table) {
  CKTReaderWriter writer;
  CKTLayoutInfo layout;
  ReadCompositionHeader(layout);
  writer.SetLayoutInfo(&layout);
  writer.SetStringTable(&table);
  const int32_t channels = ChannelsInUse();
  int32_t system = 0;
  for (int32_t page = 0; page < indexer.GetPageCount(); ++page) {
    writer.BeginNewPage();
    bool pageTextsPending = true;
    const int32_t systems = indexer.CountSystemsOnPage(page);
    for (int32_t i = 0; i < systems; ++i, ++system) {
      const CStaffInfo* first = indexer.GetFirstStaffInSystem(system);
      // A system with no staff entry writes nothing, but the loop still advances both counters.
      if (!first) continue;
      writer.BeginNewSystem(first->GetOffset());
      // Staves without beats are placed at the offset of the last staff with beats in this system,
      // or at the default offset if none came before.
      PageOffset lastOffset;
      for (int32_t s = 1; s < channels; ++s) {
        const CStaffInfo* entry = indexer.FindEntry(system, s, -1);
        NIFF_ASSERT(entry != nullptr, NiffDataError(), "staff without an index entry");
        if (indexer.CountBeatsInSystem(s, system)) {
          writer.BeginNewStaff(entry->GetOffset(), s - 1, SmallStave[s]);
          lastOffset = entry->GetOffset();
          // Page texts are written once, inside the first staff on the page that has beats and
          // ahead of its own content. The writer is then set up afresh for the staff itself.
          if (pageTextsPending) {
            PrepareToReadAbsoluteText(writer, indexer, page, CBarList());
            writer.WriteStaffToNiffFile();
            pageTextsPending = false;
          }
          NiffWriteNormalStaff(writer, indexer, system, s, entry->GetScorePtr(), entry);
        } else {
          writer.BeginNewStaff(lastOffset, s - 1, SmallStave[s]);
          NiffWriteEmptyBars(writer, indexer, system, s, entry->GetScorePtr(), entry);
        }
        // Staff, system and page are closed from the inside out, matching the order in which they
        // were opened.
        NiffApi_EndStaff();
      }
      NiffApi_EndSystem();
    }
    NiffApi_EndPage();
  }
  NiffApi_EndNiffFile();
}

namespace {

// Loads the writer with the state at the start of this staff. The time signature and position come
// from the index entry, so they do not carry over from the staff written before.
void SetUpStaff(CKTReaderWriter& writer, int32_t stave, const uint8_t* block, const CStaffInfo* entry) {
  NIFF_ASSERT(entry != nullptr && block != nullptr, NiffDataError(), "staff without an index entry");
  writer.PreOutputNewStaff(CBarList(entry->GetBarList()));
  writer.SetTimeSig(entry->GetTimeSig());
  writer.SetPos(entry->GetStartPos());
  writer.SetFirstBlock(block, stave);
}

}  // namespace

void NiffWriteNormalStaff(CKTReaderWriter& writer, const CKTReaderIndexer& /*indexer*/, int32_t /*system*/,
                          int32_t stave, const uint8_t* block, const CStaffInfo* entry) {
  SetUpStaff(writer, stave, block, entry);
  writer.WriteStaffToNiffFile();
}

// An empty staff has no bars of its own to count, so it gets as many as the longest staff of the
// system, which keeps the staves equal in length.
void NiffWriteEmptyBars(CKTReaderWriter& writer, const CKTReaderIndexer& indexer, int32_t system, int32_t stave,
                        const uint8_t* block, const CStaffInfo* entry) {
  SetUpStaff(writer, stave, block, entry);
  int32_t bars = 0;
  indexer.FindLongestStaffOnSystem(system, bars);
  writer.WriteEmptyBars(bars);
}

}  // namespace FileExporting
