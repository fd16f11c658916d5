// The exporters' doubly linked list: the open symbols of a score reader, the NIFF string table
// and the lyric lists are built on it.
//
// The list holds its first entry and a count; an entry holds its neighbours and owns its data.
// Destroying an entry destroys the entries after it; the list deletes one entry by unlinking it
// first. Copying a list copies every entry and clones its data through CloneListData, which a
// data type whose copies must keep their dynamic type (the symbol states) overloads.
#pragma once
#include <cstdint>

template <typename Data>
Data* CloneListData(const Data& data) {
  return new Data(data);
}

template <typename Data, typename Debugger>
class CSimpleLinkedListEntry : public Debugger {
 public:
  // Takes ownership of `data`.
  explicit CSimpleLinkedListEntry(Data* data) : m_Data(data) {}
  CSimpleLinkedListEntry(const CSimpleLinkedListEntry&) = delete;
  CSimpleLinkedListEntry& operator=(const CSimpleLinkedListEntry&) = delete;
  // Destroys the entries after this one (one by one, so a long list cannot exhaust the stack),
  // unlinks itself and destroys its data.
  ~CSimpleLinkedListEntry() {
    CSimpleLinkedListEntry* rest = m_Next;
    m_Next = nullptr;
    while (rest) {
      CSimpleLinkedListEntry* after = rest->m_Next;
      rest->m_Next = nullptr;
      rest->m_Previous = nullptr;
      delete rest;
      rest = after;
    }
    if (m_Previous) m_Previous->m_Next = nullptr;
    delete m_Data;
  }

  CSimpleLinkedListEntry* GetNext() const { return m_Next; }
  CSimpleLinkedListEntry* GetPrevious() const { return m_Previous; }
  void SetNext(CSimpleLinkedListEntry* next) { m_Next = next; }
  void SetPrevious(CSimpleLinkedListEntry* previous) { m_Previous = previous; }
  CSimpleLinkedListEntry** GetNextPtr() { return &m_Next; }
  Data* GetPrivateData() const { return m_Data; }

  // Links the neighbours to each other and clears this entry's own links.
  void RemoveFromList() {
    if (m_Previous) m_Previous->m_Next = m_Next;
    if (m_Next) m_Next->m_Previous = m_Previous;
    m_Next = nullptr;
    m_Previous = nullptr;
  }

 private:
  Data* m_Data;
  CSimpleLinkedListEntry* m_Next = nullptr;
  CSimpleLinkedListEntry* m_Previous = nullptr;
};

template <typename Entry, typename Data, typename Debugger>
class CSimpleLinkedList : public Debugger {
 public:
  CSimpleLinkedList() = default;
  CSimpleLinkedList(const CSimpleLinkedList& other) { CopyFrom(other); }
  CSimpleLinkedList& operator=(const CSimpleLinkedList& other) {
    if (this != &other) {
      Delete();
      CopyFrom(other);
    }
    return *this;
  }
  ~CSimpleLinkedList() { Delete(); }

  // Appends `entry` (owned from now on) at the end.
  void Add(Entry* entry) {
    entry->SetNext(nullptr);
    entry->SetPrevious(m_Last);
    if (m_Last) {
      m_Last->SetNext(entry);
    } else {
      m_First = entry;
    }
    m_Last = entry;
    ++m_Count;
  }
  // A new entry around `data` (owned from now on), appended at the end.
  void Add(Data* data) { Add(new Entry(data)); }

  // Unlinks `entry` and destroys it with its data.
  void Delete(Entry* entry) {
    if (entry == m_First) m_First = entry->GetNext();
    if (entry == m_Last) m_Last = entry->GetPrevious();
    entry->RemoveFromList();
    delete entry;
    --m_Count;
  }
  // Destroys every entry.
  void Delete() {
    delete m_First;
    m_First = nullptr;
    m_Last = nullptr;
    m_Count = 0;
  }

  Entry* GetFirst() const { return m_First; }
  int32_t GetCount() const { return m_Count; }
  bool IsEmpty() const { return m_Count == 0; }

 private:
  void CopyFrom(const CSimpleLinkedList& other) {
    for (Entry* e = other.m_First; e; e = e->GetNext()) Add(CloneListData(*e->GetPrivateData()));
  }

  Entry* m_First = nullptr;
  Entry* m_Last = nullptr;  // kept so appending does not walk the list
  int32_t m_Count = 0;
};
