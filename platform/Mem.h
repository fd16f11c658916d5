// Memory blocks held in anchors: pointer variables that are null or own one block. Blocks never
// move when resized; a resize that cannot be done in place fails and leaves the block as it was.
#pragma once

// Allocates `size` bytes into the anchor (null on failure); true when allocated.
bool Mem_Alloc(void** anchor, long size);
long Mem_Size(void** anchor);
bool Mem_Extend(void** anchor, long by);
bool Mem_MidExtend(void** anchor, long at, long by);
bool Mem_ReAlloc(void** anchor, long size);
void Mem_MoveAnchor(void** from, void** to);
int MemH_MoveAnchor(char*** from, char*** to);
void Mem_Free(void** anchor);
void Mem_Compact();
bool Mem_CheckHeap();

// The cached full name and abbreviation of an instrument; frees both when destroyed. An empty
// text is kept as a null pointer.
class CCachedInstrumentName {
 public:
  CCachedInstrumentName() = default;
  ~CCachedInstrumentName() { DeleteNames(); }
  CCachedInstrumentName(const CCachedInstrumentName&) = delete;
  CCachedInstrumentName& operator=(const CCachedInstrumentName&) = delete;

  // True when nothing is cached or the cached name differs from `name` (unit by unit).
  bool HasChanged(const char16_t* name) const;
  // Frees the old texts and stores copies of `name` and `abbreviation`; returns the stored
  // abbreviation (null when it is empty).
  const char16_t* SetNames(const char16_t* name, const char16_t* abbreviation);
  const char16_t* GetCachedAbbreviation() const { return m_Abbreviation; }
  const char16_t* GetCachedName() const { return m_FullName; }
  // Frees both texts and sets both pointers to null.
  void DeleteNames();

  char16_t* m_FullName = nullptr;      // array-new, owned
  char16_t* m_Abbreviation = nullptr;  // array-new, owned
};
