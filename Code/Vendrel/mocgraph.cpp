// The hypothesis graph store.
#include "mocgraph.h"

#include <algorithm>
#include <cstddef>

#include "environ.h"
#include "findbarl.h"
#include "findbeam.h"
#include "findhead.h"
#include "findledg.h"
#include "findslur.h"
#include "findstem.h"
#include "findtext.h"
#include "fxdszsym.h"
#include "heapmem.h"

// Stores object hypotheses as vertices in one growing array, with edges that name the neighbour by
// its position in that array. Vertices are therefore not moved or taken out: a deletion sets a
// mark, and sorting is done on a separate array of vertex numbers. Adding a vertex makes that
// order stale, and the next lookup or visit rebuilds it. Both ends hold a copy of an edge, which
// are added and removed together, and both vertices must exist before they are joined. One deep
// copy of the vertices and edges can be set aside and later put back.
mocvertex* mocvertices = nullptr;
int nofmocvertices = 0;
// Counts the slots of both mocvertices and indirectvertices, which grow together.
int nofmocverticestheresroomfor = 0;

namespace {

constexpr int vertexgrowth = 1000;

int* indirectvertices = nullptr;
// Cleared by each added vertex. A deletion leaves it set, because the type and index of the vertex
// stay as they were.
bool verticessorted = false;
mocvertex* copyof_mocvertices = nullptr;
int copyof_nofmocvertices = 0;
// A flag rather than a test of the pointer, so that a saved empty graph also counts as a copy.
bool copyexists = false;

bool vertexless(const mocvertex& a, const mocvertex& b) {
  return a.type != b.type ? a.type < b.type : a.index < b.index;
}

// Room for the count plus two: the spare slot past the last vertex is the probe of a lookup.
void ensureroom() {
  // With room for 1000, a count of 998 still fits (998 + 2 = 1000), while 999 grows both arrays to
  // 2000. After the add at least one slot is left over for the probe.
  if (nofmocvertices + 2 <= nofmocverticestheresroomfor) return;
  const int room = nofmocverticestheresroomfor + vertexgrowth;
  heapmem_growarray(&mocvertices, nofmocverticestheresroomfor, room);
  heapmem_growarray(&indirectvertices, nofmocverticestheresroomfor, room);
  nofmocverticestheresroomfor = room;
}

void ensuresorted() {
  if (verticessorted) return;
  // Numbers are sorted, not vertices, because edges refer to vertices by number. A run of adds
  // costs a single sort, at the next lookup.
  for (int i = 0; i < nofmocvertices; ++i) indirectvertices[i] = i;
  std::sort(indirectvertices, indirectvertices + nofmocvertices,
            [](int a, int b) { return vertexless(mocvertices[a], mocvertices[b]); });
  verticessorted = true;
}

// Binary search of the sorted index for the vertex of (type, index); nullptr when there is none.
mocvertex* findvertex(int type, int index) {
  ensuresorted();
  // Before the first add there is no array and so no slot to write the probe into.
  if (mocvertices == nullptr) return nullptr;
  mocvertex& probe = mocvertices[nofmocvertices];
  // The probe lies past the count, so it is not part of the graph and the next added vertex
  // overwrites it.
  probe = mocvertex{type, index, nullptr, 0, 0, 0, 0};
  int lo = 0;
  int hi = nofmocvertices;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (vertexless(mocvertices[indirectvertices[mid]], probe))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < nofmocvertices) {
    mocvertex& v = mocvertices[indirectvertices[lo]];
    // The search ends at the first vertex not less than the probe. If the probe is not less than
    // that vertex either, the two are equal. The deleted mark is not looked at.
    if (!vertexless(probe, v)) return &v;
  }
  return nullptr;
}

// Holds only for pointers into mocvertices, not into the saved copy.
int vertexnumber(const mocvertex* v) { return static_cast<int>(v - mocvertices); }

int edgeto(const mocvertex* v, int nbr) {
  for (int i = 0; i < v->nofedges; ++i)
    if (v->edges[i].nbr == nbr) return i;
  return -1;
}

void appendedge(mocvertex* v, int nbr, int dir, int weight) {
  // A pair has at most one edge: a second one is ignored, and the first keeps its weight and
  // direction.
  if (edgeto(v, nbr) >= 0) return;
  heapmem_growarray(&v->edges, v->nofedges, v->nofedges + 1);
  v->edges[v->nofedges++] = mocedge{nbr, static_cast<std::int16_t>(dir), weight};
}

void removeedge(mocvertex* v, int nbr) {
  const int i = edgeto(v, nbr);
  if (i < 0) return;
  // Closing the gap keeps the other edges in order, which decides ties in closestnbr and the
  // output order of mocgraph_allmatchingnbrs.
  std::copy(v->edges + i + 1, v->edges + v->nofedges, v->edges + i);
  --v->nofedges;
}

void removeobject(int type, int index) {
  switch (type) {
    case 1: findstem_remove(index); break;
    case 2: findhead_remove(index); break;
    case 3: findbeam_remove(index); break;
    case 5: findslur_remove(index); break;
    case 6: findbarl_remove(index); break;
    case 7: findledg_remove(index); break;
    case 29: findtext_removestavetextword(index); break;
    case 30: findtext_removelyricword(index); break;
    default:
      KT_INSIST(fxdszsym_typeisfss(type));
      fxdszsym_remove(index);
  }
}

void checkedge(const mocvertex* v, int i) { KT_INSIST(i >= 0 && i < v->nofedges); }

// Copies count vertices with fresh edge arrays into dst (allocated by the caller).
void deepcopy(mocvertex* dst, const mocvertex* src, int count) {
  for (int i = 0; i < count; ++i) {
    dst[i] = src[i];
    // The assignment above also copied the pointer to the source's edges. It is cleared so that
    // the two graphs never own the same array, which would then be freed twice.
    dst[i].edges = nullptr;
    if (src[i].nofedges > 0) {
      heapmem_alloc(&dst[i].edges, static_cast<std::size_t>(src[i].nofedges) * sizeof(mocedge));
      std::copy(src[i].edges, src[i].edges + src[i].nofedges, dst[i].edges);
    }
  }
}

void freevertices(mocvertex** vertices, int count) {
  if (*vertices == nullptr) return;
  // The edge arrays go first, since the only pointers to them lie in the vertex array.
  for (int i = 0; i < count; ++i) heapmem_free(&(*vertices)[i].edges);
  heapmem_free(vertices);
}

// Keeps the accepted joint neighbour of strictly smallest weight.
template <typename Accept>
mocvertex* closestnbr(const mocvertex* v, Accept accept) {
  mocvertex* best = nullptr;
  int bestweight = 0;
  for (int i = 0; i < v->nofedges; ++i) {
    const mocedge& e = v->edges[i];
    // Overlaps weigh -1, so this leaves only joints.
    if (e.weight <= 0) continue;
    mocvertex* n = &mocvertices[e.nbr];
    if (!accept(n->type, n->index, e.jointdir)) continue;
    // Strictly less keeps the first on a tie: weights 40, 25, 25 give the second edge.
    if (best == nullptr || e.weight < bestweight) {
      best = n;
      bestweight = e.weight;
    }
  }
  return best;
}

bool matches(int type, int direction, int wantedtype, int wanteddirection) {
  return type == wantedtype && (wanteddirection == mocgraph_anydirection || direction == wanteddirection);
}

}  // namespace

void mocgraph_addvertex(int type, int index) {
  // Types are never negative, which leaves (-1, -1) free to mean no object.
  KT_INSIST(type >= 0);
  ensureroom();
  mocvertices[nofmocvertices++] = mocvertex{type, index, nullptr, 0, 0, 0, 0};
  verticessorted = false;
}

void mocgraph_addedge(int type1, int index1, int dir1, int type2, int index2, int dir2, int weight) {
  mocvertex* a = mocgraph_vertexfrommoi(type1, index1);
  mocvertex* b = mocgraph_vertexfrommoi(type2, index2);
  // Growing an edge list does not move the vertex array, so a and b both stay valid. Each end
  // keeps its own direction.
  appendedge(a, vertexnumber(b), dir1, weight);
  appendedge(b, vertexnumber(a), dir2, weight);
}

void mocgraph_deletevertex(int type, int index, bool removeobj) {
  mocvertex* v = mocgraph_vertexfrommoi(type, index);
  // Returning here also keeps the object from being removed from its finder's table twice.
  if (v->deleted) return;
  const int self = vertexnumber(v);
  // Only the neighbours' lists are cut. The vertex keeps its own list, so the loop runs over edges
  // that do not shift under it.
  for (int i = 0; i < v->nofedges; ++i) removeedge(&mocvertices[v->edges[i].nbr], self);
  if (removeobj) removeobject(type, index);
  v->deleted = 1;
}

void mocgraph_deleteedgebetweenmois(int type1, int index1, int type2, int index2) {
  mocgraph_deleteedgebetweenvtcs(mocgraph_vertexfrommoi(type1, index1), mocgraph_vertexfrommoi(type2, index2));
}

void mocgraph_deleteedgebetweenvtcs(mocvertex* a, mocvertex* b) {
  removeedge(a, vertexnumber(b));
  removeedge(b, vertexnumber(a));
}

mocvertex* mocgraph_vertexfrommoi(int type, int index) {
  mocvertex* v = findvertex(type, index);
  KT_INSIST(v != nullptr);
  return v;
}

// Also true for a vertex marked deleted.
bool mocgraph_hasvertex(int type, int index) { return findvertex(type, index) != nullptr; }

void mocgraph_visitvertices(mocgraph_visitor visitor, void* data) {
  for (int i = 0; i < nofmocvertices; ++i) {
    // Checked on every turn because the visitor may have added vertices. The count and the vertex
    // pointer are read afresh for the same reason, as an add can move the array.
    ensuresorted();
    mocvertex* v = &mocvertices[indirectvertices[i]];
    if (!v->deleted) visitor(v, data);
  }
}

int mocgraph_nofvertices() {
  int n = 0;
  for (int i = 0; i < nofmocvertices; ++i)
    if (!mocvertices[i].deleted) ++n;
  return n;
}

MusicObjectIndex mocgraph_vertexmoi(const mocvertex* v) { return MusicObjectIndex{v->type, v->index}; }
int mocgraph_vertexnofedges(const mocvertex* v) { return v->nofedges; }

mocvertex* mocgraph_getnbr(const mocvertex* v, int i) {
  checkedge(v, i);
  return &mocvertices[v->edges[i].nbr];
}

int mocgraph_getedgeweight(const mocvertex* v, int i) {
  checkedge(v, i);
  return v->edges[i].weight;
}

int mocgraph_getedgejointdirection(const mocvertex* v, int i) {
  checkedge(v, i);
  return v->edges[i].jointdir;
}

int mocgraph_getreverseedgejointdirection(const mocvertex* v, int i) {
  checkedge(v, i);
  const mocvertex* n = &mocvertices[v->edges[i].nbr];
  const int back = edgeto(n, vertexnumber(v));
  // Holds while both copies of the edge exist. The old edges of a deleted vertex fail here,
  // because its neighbours have dropped theirs.
  KT_INSIST(back >= 0);
  return n->edges[back].jointdir;
}

int mocgraph_getedgeweightbetween(const mocvertex* v, const mocvertex* other) {
  const int i = edgeto(v, vertexnumber(other));
  // An overlap also weighs -1, so this result alone does not tell an overlap from no edge.
  return i < 0 ? -1 : v->edges[i].weight;
}

MusicObjectIndex mocgraph_closestacceptablenbr(int type, int index, mocgraph_nbrpredicate accept) {
  const mocvertex* n = closestnbr(mocgraph_vertexfrommoi(type, index), accept);
  return n == nullptr ? MusicObjectIndex{-1, -1} : mocgraph_vertexmoi(n);
}

int mocgraph_allmatchingnbrs(int type, int index, int nbrtype, int direction, int* out, int max) {
  const mocvertex* v = mocgraph_vertexfrommoi(type, index);
  int n = 0;
  for (int i = 0; i < v->nofedges && n < max; ++i) {
    const mocedge& e = v->edges[i];
    if (e.weight <= 0) continue;
    const mocvertex& nbr = mocvertices[e.nbr];
    if (matches(nbr.type, e.jointdir, nbrtype, direction)) out[n++] = nbr.index;
  }
  return n;
}

int mocgraph_closestmatchingnbr(int type, int index, int nbrtype, int direction) {
  const mocvertex* n = closestnbr(mocgraph_vertexfrommoi(type, index),
                                  [&](int t, int, int d) { return matches(t, d, nbrtype, direction); });
  return n == nullptr ? -1 : n->index;
}

void mocgraph_markunsafelnh(mocvertex* v) { v->unsafe = 1; }
void mocgraph_marksafelnh(mocvertex* v) { v->unsafe = 0; }
bool mocgraph_vertexisunsafelnh(const mocvertex* v) { return v->unsafe != 0; }
void mocgraph_markfrozen(mocvertex* v) { v->frozen = 1; }
void mocgraph_markunfrozen(mocvertex* v) { v->frozen = 0; }
bool mocgraph_vertexisfrozen(const mocvertex* v) { return v->frozen != 0; }

void mocgraph_unfreezeallvertices() {
  for (int i = 0; i < nofmocvertices; ++i) mocvertices[i].frozen = 0;
}

void mocgraph_savecopy() {
  KT_INSIST(!copyexists);
  heapmem_alloc(&copyof_mocvertices, static_cast<std::size_t>(nofmocvertices) * sizeof(mocvertex));
  // Deleted vertices are copied too, so the vertex numbers held in the edges stay right. The
  // finders' tables are not part of the copy, so a restore does not bring back objects removed
  // from them.
  deepcopy(copyof_mocvertices, mocvertices, nofmocvertices);
  copyof_nofmocvertices = nofmocvertices;
  copyexists = true;
  environ_mtask();
}

void mocgraph_restorecopy() {
  KT_INSIST(copyexists);
  // Uses the present count, which may have grown since the copy was saved. Vertex pointers taken
  // before this are no longer valid.
  freevertices(&mocvertices, nofmocvertices);
  KT_INSIST(mocvertices == nullptr);
  nofmocvertices = copyof_nofmocvertices;
  if (nofmocverticestheresroomfor > 0) {
    // Allocated for the full room rather than the copied count, so that the recorded room stays
    // true and the probe slot exists.
    heapmem_zalloc(&mocvertices, static_cast<std::size_t>(nofmocverticestheresroomfor) * sizeof(mocvertex));
    deepcopy(mocvertices, copyof_mocvertices, nofmocvertices);
  }
  freevertices(&copyof_mocvertices, copyof_nofmocvertices);
  copyof_nofmocvertices = 0;
  copyexists = false;
  environ_mtask();
}

void mocgraph_tidyup() {
  // The counts are reset only after the arrays are freed, because freeing the edge lists needs
  // them. Without a saved copy the second call does nothing.
  freevertices(&mocvertices, nofmocvertices);
  freevertices(&copyof_mocvertices, copyof_nofmocvertices);
  heapmem_free(&indirectvertices);
  verticessorted = false;
  nofmocvertices = 0;
  nofmocverticestheresroomfor = 0;
  copyof_nofmocvertices = 0;
  copyexists = false;
}
