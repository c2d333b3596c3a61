#include "leftout.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace merge {

std::vector<LeftOut> leftOut(const MergePlan& plan) {
  std::vector<LeftOut> out;
  if (!plan.threeWay)
    return out;
  // Where each note the outline takes lands in the merged file, 0 where its
  // conflict's resolution leaves it out; and which notes of each side the
  // takes are.
  std::vector<int> place(plan.result.size(), 0);
  std::unordered_map<int, std::size_t> takeOfHere;
  std::unordered_map<int, std::size_t> takeOfCopy;
  int merged = 0;
  for (std::size_t t = 0; t < plan.result.size(); ++t) {
    const Take& take = plan.result[t];
    if (kept(take, plan.changes))
      place[t] = ++merged;
    (take.side == Take::Side::Here ? takeOfHere : takeOfCopy)[take.index] = t;
  }
  // The takes follow this file's notes: a note of the copy that stands for
  // one of this file's (its change, or the other half of a conflict) comes
  // where that note is, the copy's own notes after all of them.
  std::unordered_map<int, int> hereOfCopy;
  for (const Change& change : plan.changes)
    if (change.here >= 0 && change.copy >= 0)
      hereOfCopy[change.copy] = change.here;
  const auto orderOf = [&](const Take& take) {
    if (take.side == Take::Side::Here)
      return take.index;
    const auto found = hereOfCopy.find(take.index);
    return found == hereOfCopy.end() ? INT_MAX : found->second;
  };
  // The merged notes up to each take, and the takes' order, which never
  // goes down.
  std::vector<int> keptBefore(plan.result.size() + 1, 0);
  std::vector<int> order(plan.result.size());
  for (std::size_t t = 0; t < plan.result.size(); ++t) {
    keptBefore[t + 1] = place[t] > 0 ? place[t] : keptBefore[t];
    order[t] = orderOf(plan.result[t]);
  }
  // The place a left-out take would have had: after the merged notes before it.
  const auto placeOfTake = [&](std::size_t take) { return keptBefore[take] + 1; };
  // The same for a note of this file without a take of its own.
  const auto placeBefore = [&](int hereIndex) {
    const auto first = std::partition_point(order.begin(), order.end(), [&](int o) { return o < hereIndex; });
    return placeOfTake(static_cast<std::size_t>(first - order.begin()));
  };

  for (const Change& change : plan.changes) {
    switch (change.kind) {
      case Change::Kind::ChangedInCopy:
        out.push_back(LeftOut{Take::Side::Here, change.here, place[takeOfCopy.at(change.copy)], true});
        break;
      case Change::Kind::DeletedInCopy:
        out.push_back(LeftOut{Take::Side::Here, change.here, placeBefore(change.here), false});
        break;
      case Change::Kind::Conflict: {
        if (change.resolution == Resolution::KeepBoth)
          break;
        const bool keepThis = change.resolution == Resolution::KeepThis;
        // The side the resolution leaves out, and the one it keeps.
        const Take::Side lost = keepThis ? Take::Side::Copy : Take::Side::Here;
        const int lostIndex = keepThis ? change.copy : change.here;
        const int keptIndex = keepThis ? change.here : change.copy;
        if (lostIndex < 0)
          break;  // the resolution keeps the deletion: nothing of that side is lost
        const std::size_t lostTake = (lost == Take::Side::Here ? takeOfHere : takeOfCopy).at(lostIndex);
        if (keptIndex >= 0) {
          const std::size_t keptTake = (lost == Take::Side::Here ? takeOfCopy : takeOfHere).at(keptIndex);
          out.push_back(LeftOut{lost, lostIndex, place[keptTake], true});
        } else {
          out.push_back(LeftOut{lost, lostIndex, placeOfTake(lostTake), false});
        }
        break;
      }
      default:
        break;  // added notes are kept; without a base nothing is left out
    }
  }
  return out;
}

}  // namespace merge
