// Finishing a page whose stave groups are all in the page's temporary stave channels: the staves
// vote on each bar's length, hidden time signatures are revived where they agree on another
// length, each bar's rhythm is corrected, and slurs are timed, turned into ties or dropped.
#pragma once
#include <cstdint>

// Systems of the page whose first objects are indexed (and corrected), systems and bars that
// take part in the vote, and value codes counted per bar.
constexpr int kFinishIndexedSystems = 14;
constexpr int kFinishChannels = 14;
constexpr int kVoteSystems = 13;
constexpr int kVoteBars = 64;
constexpr int kVoteValueCodes = 8;

// What the last FinishPage call found and changed, for tests and the developer tools.
struct FinishPageReport {
  int barLength[kVoteSystems][kVoteBars] = {};
  int barVotes[kVoteSystems][kVoteBars] = {};
  int barEndKind[kVoteSystems][kVoteBars] = {};
  int systemFirstObject[kFinishChannels][kFinishIndexedSystems] = {};
  int revivedSignatures = 0;
  int correctedBars = 0;
  int grownBars = 0;
  int barsLeftForRoom = 0;
};
extern FinishPageReport g_finishPageReport;

// The signature candidates a voted length may be given: numerator and beat code, in order.
struct SignatureCandidate {
  int numerator;
  int code;
};
extern const SignatureCandidate kSignatureCandidates[15];

// Finishes the page in manuscriptAreaT / manuscriptPtrT with the object boxes of readScan.
// Always true.
bool FinishPage();
