#include "mergeplan.h"

#include <algorithm>
#include <unordered_map>

namespace merge {

namespace {

using namespace notesfile::layout;

// A note's identity counted: the n-th note of that identity in its file.
// Two notes typed alike stay two, matched in order with the other file's.
struct Key {
  RecordId id;
  quint32 n;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  std::size_t operator()(const Key& key) const { return static_cast<std::size_t>(key.id ^ (key.n * 0x9E3779B97F4A7C15ull)); }
};

using KeyIndex = std::unordered_map<Key, int, KeyHash>;

std::vector<Key> keysOf(const std::vector<RecordId>& ids) {
  std::vector<Key> keys;
  keys.reserve(ids.size());
  std::unordered_map<RecordId, quint32> seen;
  seen.reserve(ids.size());
  for (RecordId id : ids)
    keys.push_back(Key{id, seen[id]++});
  return keys;
}

KeyIndex indexOf(const std::vector<Key>& keys) {
  KeyIndex index;
  index.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    index.emplace(keys[i], static_cast<int>(i));
  return index;
}

using Label = NoteMark;

bool sameDate(const Label& a, const Label& b) { return a.date == b.date; }

// How a side's notes line up with a reference sequence (the base, or the
// other file): for each note the reference note it is, and for the notes
// each holds alone, which one's note a note of the side stands in for.
struct Alignment {
  std::vector<int> toReference;  // side index -> reference index, or -1
  std::vector<int> toSide;       // reference index -> side index, or -1
  std::vector<int> pairedWith;   // side index -> the reference note it replaced, or -1
  std::vector<int> replacedBy;   // reference index -> the side note that replaced it, or -1
};

// The notes both hold that keep their order: the longest run of them
// increasing in both (patience sorting). The gaps between them are where
// notes were changed, deleted or added. Changes keep a note's place and
// additions go at the end, so in a file this program changed every shared
// note is in it.
std::vector<int> orderedShared(const std::vector<int>& toReference) {
  std::vector<int> tails;    // side index ending the best run of each length
  std::vector<int> before(toReference.size(), -1);
  for (int i = 0; i < static_cast<int>(toReference.size()); ++i) {
    const int r = toReference[static_cast<std::size_t>(i)];
    if (r < 0)
      continue;
    const auto at = std::lower_bound(tails.begin(), tails.end(), r,
                                     [&](int tail, int value) { return toReference[static_cast<std::size_t>(tail)] < value; });
    if (at != tails.begin())
      before[static_cast<std::size_t>(i)] = *(at - 1);
    if (at == tails.end())
      tails.push_back(i);
    else
      *at = i;
  }
  std::vector<int> run(tails.size());
  for (int i = tails.empty() ? -1 : tails.back(), k = static_cast<int>(tails.size()) - 1; i >= 0;
       i = before[static_cast<std::size_t>(i)], --k)
    run[static_cast<std::size_t>(k)] = i;
  return run;
}

// In one gap, pairs the notes the side has alone with the reference notes it
// lacks: a note changed in place keeps its date, so same date and title
// first, then same date, each in order.
void pairGap(const std::vector<int>& removed, const std::vector<int>& added, const std::vector<Label>& referenceLabels,
             const std::vector<Label>& sideLabels, Alignment& alignment) {
  if (removed.empty() || added.empty())
    return;
  for (const bool wholeLabel : {true, false}) {
    for (int s : added) {
      if (alignment.pairedWith[static_cast<std::size_t>(s)] >= 0)
        continue;
      for (int r : removed) {
        if (alignment.replacedBy[static_cast<std::size_t>(r)] >= 0)
          continue;
        const Label& a = referenceLabels[static_cast<std::size_t>(r)];
        const Label& b = sideLabels[static_cast<std::size_t>(s)];
        if (wholeLabel ? a == b : sameDate(a, b)) {
          alignment.pairedWith[static_cast<std::size_t>(s)] = r;
          alignment.replacedBy[static_cast<std::size_t>(r)] = s;
          break;
        }
      }
    }
  }
}

Alignment align(const std::vector<Key>& side, const std::vector<Label>& sideLabels, const std::vector<Key>& reference,
                const std::vector<Label>& referenceLabels) {
  Alignment alignment;
  alignment.toReference.assign(side.size(), -1);
  alignment.toSide.assign(reference.size(), -1);
  alignment.pairedWith.assign(side.size(), -1);
  alignment.replacedBy.assign(reference.size(), -1);
  const KeyIndex referenceIndex = indexOf(reference);
  for (std::size_t i = 0; i < side.size(); ++i) {
    if (const auto found = referenceIndex.find(side[i]); found != referenceIndex.end()) {
      alignment.toReference[i] = found->second;
      alignment.toSide[static_cast<std::size_t>(found->second)] = static_cast<int>(i);
    }
  }
  // Walk the gaps between the notes kept in order, including the one before
  // the first and the one after the last.
  const std::vector<int> anchors = orderedShared(alignment.toReference);
  int sideFrom = 0;
  int referenceFrom = 0;
  for (std::size_t a = 0; a <= anchors.size(); ++a) {
    const int sideTo = a < anchors.size() ? anchors[a] : static_cast<int>(side.size());
    const int referenceTo =
        a < anchors.size() ? alignment.toReference[static_cast<std::size_t>(anchors[a])] : static_cast<int>(reference.size());
    std::vector<int> removed;
    std::vector<int> added;
    for (int r = referenceFrom; r < referenceTo; ++r)
      if (alignment.toSide[static_cast<std::size_t>(r)] < 0)
        removed.push_back(r);
    for (int s = sideFrom; s < sideTo; ++s)
      if (alignment.toReference[static_cast<std::size_t>(s)] < 0)
        added.push_back(s);
    pairGap(removed, added, referenceLabels, sideLabels, alignment);
    sideFrom = sideTo + 1;
    referenceFrom = referenceTo + 1;
  }
  return alignment;
}

MergeOutline threeWay(const FileNotes& hereNotes, const FileNotes& copyNotes, const BaseNotes& baseNotes) {
  const std::vector<Key> base = keysOf(baseNotes.ids);
  const std::vector<Key> here = keysOf(hereNotes.ids);
  const std::vector<Key> copy = keysOf(copyNotes.ids);
  const Alignment h = align(here, hereNotes.marks, base, baseNotes.marks);
  const Alignment c = align(copy, copyNotes.marks, base, baseNotes.marks);
  const KeyIndex hereIndex = indexOf(here);
  const KeyIndex copyIndex = indexOf(copy);
  const auto inHere = [&](int copyNote) { return hereIndex.count(copy[static_cast<std::size_t>(copyNote)]) > 0; };

  MergeOutline outline;
  outline.threeWay = true;
  std::vector<bool> done(copy.size(), false);  // copy notes dealt with
  for (std::size_t i = 0; i < copy.size(); ++i)
    done[i] = c.toReference[i] >= 0 || inHere(static_cast<int>(i));  // base notes, and notes here too
  const auto change = [&](Change::Kind kind, int hereNote, int copyNote) {
    outline.changes.push_back(Change{kind, Change::Conflict::ChangedOnBoth, hereNote, copyNote});
    return static_cast<int>(outline.changes.size()) - 1;
  };
  const auto conflict = [&](Change::Conflict kind, int hereNote, int copyNote) {
    const int at = change(Change::Kind::Conflict, hereNote, copyNote);
    outline.changes[static_cast<std::size_t>(at)].conflict = kind;
    return at;
  };
  const auto take = [&](Take::Side side, int index, int decidedBy = -1) {
    outline.result.push_back(Take{side, index, decidedBy});
  };

  for (int i = 0; i < static_cast<int>(here.size()); ++i) {
    const int b = h.toReference[static_cast<std::size_t>(i)];
    if (b >= 0) {
      // Unchanged here: the copy's change, if any, stands.
      const int inCopy = c.toSide[static_cast<std::size_t>(b)];
      const int changedTo = c.replacedBy[static_cast<std::size_t>(b)];
      if (inCopy >= 0) {
        take(Take::Side::Here, i);
      } else if (changedTo >= 0 && !inHere(changedTo)) {
        change(Change::Kind::ChangedInCopy, i, changedTo);
        take(Take::Side::Copy, changedTo);
        done[static_cast<std::size_t>(changedTo)] = true;
      } else {
        // Deleted in the copy (or changed into a note this file has too).
        change(Change::Kind::DeletedInCopy, i, -1);
      }
      continue;
    }
    const int was = h.pairedWith[static_cast<std::size_t>(i)];
    if (copyIndex.count(here[static_cast<std::size_t>(i)]) > 0 || was < 0) {
      // Added here, or added or changed alike on both sides.
      take(Take::Side::Here, i);
      continue;
    }
    // Changed here, from base note was.
    if (c.toSide[static_cast<std::size_t>(was)] >= 0) {
      take(Take::Side::Here, i);  // the copy left it alone
      continue;
    }
    const int changedTo = c.replacedBy[static_cast<std::size_t>(was)];
    if (changedTo >= 0 && !inHere(changedTo)) {
      const int at = conflict(Change::Conflict::ChangedOnBoth, i, changedTo);
      take(Take::Side::Here, i, at);
      take(Take::Side::Copy, changedTo, at);
      done[static_cast<std::size_t>(changedTo)] = true;
    } else {
      const int at = conflict(Change::Conflict::ChangedHereDeletedInCopy, i, -1);
      take(Take::Side::Here, i, at);
    }
  }
  // What the copy added, and what it changed of notes deleted here, in its
  // order after this file's notes.
  for (int t = 0; t < static_cast<int>(copy.size()); ++t) {
    if (done[static_cast<std::size_t>(t)])
      continue;
    if (c.pairedWith[static_cast<std::size_t>(t)] >= 0) {
      // Changed in the copy from a note that is not here any more (notes
      // still here took their change above).
      const int at = conflict(Change::Conflict::DeletedHereChangedInCopy, -1, t);
      take(Take::Side::Copy, t, at);
    } else {
      change(Change::Kind::AddedInCopy, -1, t);
      take(Take::Side::Copy, t);
    }
  }
  return outline;
}

MergeOutline twoWay(const FileNotes& hereNotes, const FileNotes& copyNotes) {
  const std::vector<Key> here = keysOf(hereNotes.ids);
  const std::vector<Key> copy = keysOf(copyNotes.ids);
  // The copy lined up with this file: what they share, and in each gap the
  // notes of the same date that they hold differently.
  const Alignment c = align(copy, copyNotes.marks, here, hereNotes.marks);

  MergeOutline outline;
  for (int i = 0; i < static_cast<int>(here.size()); ++i) {
    outline.result.push_back(Take{Take::Side::Here, i, -1});
    if (c.toSide[static_cast<std::size_t>(i)] >= 0)
      continue;
    const int other = c.replacedBy[static_cast<std::size_t>(i)];
    if (other >= 0) {
      outline.changes.push_back(Change{Change::Kind::Different, Change::Conflict::ChangedOnBoth, i, other});
      outline.result.push_back(Take{Take::Side::Copy, other, -1});
    } else {
      outline.changes.push_back(Change{Change::Kind::OnlyHere, Change::Conflict::ChangedOnBoth, i, -1});
    }
  }
  for (int t = 0; t < static_cast<int>(copy.size()); ++t) {
    if (c.toReference[static_cast<std::size_t>(t)] >= 0 || c.pairedWith[static_cast<std::size_t>(t)] >= 0)
      continue;
    outline.changes.push_back(Change{Change::Kind::OnlyInCopy, Change::Conflict::ChangedOnBoth, -1, t});
    outline.result.push_back(Take{Take::Side::Copy, t, -1});
  }
  return outline;
}

}  // namespace

MergeOutline outlineMerge(const FileNotes& here, const FileNotes& copy, const std::optional<BaseNotes>& base) {
  return base ? threeWay(here, copy, *base) : twoWay(here, copy);
}

bool kept(const Take& take, const std::vector<Change>& changes) {
  if (take.change < 0)
    return true;
  const Resolution resolution = changes[static_cast<std::size_t>(take.change)].resolution;
  if (resolution == Resolution::KeepBoth)
    return true;
  return (take.side == Take::Side::Here) == (resolution == Resolution::KeepThis);
}

}  // namespace merge
