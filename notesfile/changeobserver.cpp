#include "changeobserver.h"

#include <map>
#include <mutex>

namespace notesfile {

namespace {

struct Observers {
  std::mutex mutex;
  std::multimap<QString, std::shared_ptr<ChangeObserver>> byPath;
};

Observers& observers() {
  static Observers instance;
  return instance;
}

}  // namespace

std::shared_ptr<void> observeChanges(const QString& path, std::shared_ptr<ChangeObserver> observer) {
  Observers& all = observers();
  const std::lock_guard lock(all.mutex);
  // The handle owns the entry: dropping it takes the entry out.
  struct Entry {
    explicit Entry(std::multimap<QString, std::shared_ptr<ChangeObserver>>::iterator entry) : at(entry) {}
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() {
      Observers& all = observers();
      const std::lock_guard lock(all.mutex);
      all.byPath.erase(at);
    }
    std::multimap<QString, std::shared_ptr<ChangeObserver>>::iterator at;
  };
  return std::make_shared<Entry>(all.byPath.emplace(path, std::move(observer)));
}

void ObservedChange::ahead(const QString& path, int descriptor,
                           const std::vector<std::pair<qint64, qint64>>& overwritten) {
  done();
  {
    Observers& all = observers();
    const std::lock_guard lock(all.mutex);
    const auto [first, last] = all.byPath.equal_range(path);
    for (auto it = first; it != last; ++it)
      m_told.push_back(it->second);
  }
  m_path = path;
  // Outside the registry's lock: an observer may take its time (it copies
  // what the change is about to write over), and other files' changes go on.
  for (const auto& observer : m_told)
    observer->aheadOf(ChangeAhead{path, descriptor, overwritten});
}

void ObservedChange::done() {
  for (const auto& observer : std::exchange(m_told, {}))
    observer->after(m_path);
}

}  // namespace notesfile
