/*
 * Keeps cells by integer id in a list of short sorted runs, so that an insert shifts entries of
 * one run and not of the whole map. A lookup searches twice by halves: RunFor picks the run by its
 * last id, then LowerBound finds the place inside it. Both need the ids to rise strictly within a
 * run and from run to run, and no run to be left empty.
 */
#include "veklibhelper/property_map.h"

#include <algorithm>
#include <utility>

namespace Veklibhelper500 {
namespace {

template <class Run>
auto LowerBound(Run& run, int id) {
  return std::ranges::lower_bound(run, id, {}, &PropertyMap::Entry::id);
}

}  // namespace

TypeHolder* PropertyMap::Find(int id) const {
  const std::size_t index = RunFor(id);
  if (index == m_runs.size()) return nullptr;
  // The run's last id is not below `id`, so the place is a real entry and can be read without a
  // check for end().
  const auto place = LowerBound(m_runs[index], id);
  return place->id == id ? place->cell.Get() : nullptr;
}

void PropertyMap::SearchAndStore(int id, Cell cell) {
  const std::size_t index = RunFor(id);
  if (index == m_runs.size()) {
    StartRun(index, {id, std::move(cell)});
    // Counted after the insert, so a failed allocation leaves the size right.
    ++m_size;
    return;
  }

  Run& run = m_runs[index];
  const auto place = LowerBound(run, id);
  if (place->id == id) {
    place->cell = std::move(cell);
    return;
  }

  if (run.size() < kRunLength) {
    run.insert(place, {id, std::move(cell)});
  } else if (index == 0 && place == run.begin()) {
    // Descending ids fill whole runs, as ascending ones do.
    StartRun(0, {id, std::move(cell)});
  } else {
    // The split inserts into m_runs, which can move the runs, so `run` and `place` must not be
    // used after it. `id` may belong to either half, hence the second RunFor.
    SplitRun(index);
    Run& half = m_runs[RunFor(id)];
    half.insert(LowerBound(half, id), {id, std::move(cell)});
  }
  ++m_size;
}

bool PropertyMap::Erase(int id) {
  const std::size_t index = RunFor(id);
  if (index == m_runs.size()) return false;
  Run& run = m_runs[index];
  const auto place = LowerBound(run, id);
  if (place->id != id) return false;

  run.erase(place);
  // RunFor reads the last entry of the runs that it probes, and an empty run has none.
  if (run.empty()) m_runs.erase(m_runs.begin() + index);
  --m_size;
  return true;
}

void PropertyMap::Clear() {
  m_runs.clear();
  m_size = 0;
}

void PropertyMap::Expect(std::size_t count) { m_expected = std::min(count, kRunLength); }

// The first run whose last id is not below `id`; the number of runs if there is none.
std::size_t PropertyMap::RunFor(int id) const {
  const auto lastId = [](const Run& run) { return run.back().id; };
  return std::ranges::lower_bound(m_runs, id, {}, lastId) - m_runs.begin();
}

void PropertyMap::StartRun(std::size_t index, Entry entry) {
  Run run;
  run.reserve(m_runs.empty() ? m_expected : kRunLength);
  run.push_back(std::move(entry));
  m_runs.insert(m_runs.begin() + index, std::move(run));
}

void PropertyMap::SplitRun(std::size_t index) {
  // Everything is allocated before an entry moves, so running out of memory loses none.
  Run room;
  room.reserve(kRunLength);
  const auto upper = m_runs.insert(m_runs.begin() + index + 1, std::move(room));

  Run& lower = m_runs[index];
  const auto middle = lower.begin() + kRunLength / 2;
  std::move(middle, lower.end(), std::back_inserter(*upper));
  lower.erase(middle, lower.end());
}

}  // namespace Veklibhelper500
