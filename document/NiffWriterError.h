// The export error and the assertion that throws it.
//
// Export code never returns error codes for bad score data: it checks its expectations with
// NIFF_ASSERT, which throws a CNiffWriterError. The error unwinds through the score readers
// (which catch only the tuplet reasons they can recover from) to the save operation, which stops
// the export and reports it. Score drawing uses the same assertion.
#pragma once
#include <cstdint>

// Where an error or a progress report stands: four values; the score reader keeps the stave
// index in the third. Errors carry (0, 0, 0, 0).
class CExportProgressIndication {
 public:
  CExportProgressIndication() = default;
  CExportProgressIndication(int32_t a, int32_t b, int32_t c, int32_t d) : m_Value{a, b, c, d} {}

  // Value i (0..3).
  int32_t Get(int i) const { return m_Value[i]; }
  bool operator==(const CExportProgressIndication&) const = default;

 private:
  int32_t m_Value[4] = {0, 0, 0, 0};
};

// The class and the reason of an export error, each one byte.
using ErrorNiffWriter_Class = uint8_t;
using ErrorNiffWriter_Reason = uint8_t;

// Classes in use.
constexpr ErrorNiffWriter_Class kNiffErrorClassData = 0;    // malformed or unexpected score data
constexpr ErrorNiffWriter_Class kNiffErrorClassSymbol = 1;  // a symbol that cannot be exported

// Reasons in use.
constexpr ErrorNiffWriter_Reason kNiffErrorReasonData = 0;        // malformed or unexpected data
constexpr ErrorNiffWriter_Reason kNiffErrorReasonBeam = 1;        // a beam that cannot be started
constexpr ErrorNiffWriter_Reason kNiffErrorReasonTuplet = 4;      // tuplet with zero ratio or span
constexpr ErrorNiffWriter_Reason kNiffErrorReasonTolerated = 5;   // tolerated by tuplet reading
constexpr ErrorNiffWriter_Reason kNiffErrorReasonOutput = 6;      // the file could not be written

// The export error. Plain value: copied when thrown and when caught.
class CNiffWriterError {
 public:
  CNiffWriterError(ErrorNiffWriter_Class errorClass, ErrorNiffWriter_Reason reason)
      : m_Class(errorClass), m_Reason(reason), m_Indication(0, 0, 0, 0) {}

  ErrorNiffWriter_Class GetClass() const { return m_Class; }
  ErrorNiffWriter_Reason GetReason() const { return m_Reason; }
  const CExportProgressIndication& GetIndication() const { return m_Indication; }

 private:
  ErrorNiffWriter_Class m_Class;
  ErrorNiffWriter_Reason m_Reason;
  CExportProgressIndication m_Indication;
};

// The error every plain data check throws: class 0, reason 0.
inline CNiffWriterError NiffDataError() { return CNiffWriterError(kNiffErrorClassData, kNiffErrorReasonData); }

// Throws a copy of `error` when `condition` is false; does nothing otherwise. `text` only
// documents the check at the call site and is not evaluated.
#define NIFF_ASSERT(condition, error, text) \
  do {                                      \
    if (!(condition)) {                     \
      throw CNiffWriterError(error);        \
    }                                       \
  } while (0)
