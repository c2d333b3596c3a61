#include "basestore.h"

#include "conflictcopies.h"
#include "replacementfile.h"
#include "sysio.h"
#include "userfolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace merge::base {

namespace sysio = durable::sysio;

namespace {

const QString kOperation = QStringLiteral("keep what a merge needs of");

// States kept per notes file: the newest few all, older ones thinned out, so
// that a version that has not come through the recent ones still finds an
// older base.
constexpr std::size_t kKeptStates = 24;
constexpr std::size_t kRecentStates = 8;

enum class Kind : quint32 {
  Seen = 1,            // listed as another program or an engine left it
  SeenBesideCopy = 2,  // the same, while a conflict copy lay beside it
  Changed = 3,         // this program changed it
  Merged = 4,          // a merge here wrote it
};

bool isOwn(Kind kind) { return kind == Kind::Changed || kind == Kind::Merged; }

constexpr char kMagic[4] = {'J', 'T', 'M', 'B'};
constexpr quint32 kVersion = 1;
constexpr qsizetype kHeaderSize = 88;
constexpr qsizetype kNoteSize = 16;

struct State {
  QString file;
  Kind kind = Kind::Seen;
  quint64 seq = 0;
  // The state this one's run of own changes starts from: every state after
  // it up to this one is this program's change. A state not made here is
  // its own start.
  quint64 ownRoot = 0;
  qint64 recorded = 0;  // ms since the epoch
  notesfile::FileStamp stamp;
  quint32 count = 0;
  quint32 introCount = 0;
  // Read only when asked for.
  std::vector<RecordId> intro;  // the notes this state brought in
  bool introRead = false;
  std::vector<RecordId> ids;
  std::vector<NoteMark> marks;
};

template <typename T>
void put(QByteArray& out, T value) {
  char bytes[sizeof(T)];
  qToLittleEndian(value, bytes);
  out.append(bytes, sizeof(T));
}

template <typename T>
T take(const char*& at) {
  const T value = qFromLittleEndian<T>(at);
  at += sizeof(T);
  return value;
}

QString stateName(quint64 seq) { return QStringLiteral("state-%1.bin").arg(seq, 16, 16, QLatin1Char('0')); }

// Reads a state: its header, with intro what it brought in, with notes all
// of it. A file that is not a whole state (cut short, of another version)
// reads as nothing.
std::optional<State> readState(const QString& path, bool intro, bool notes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QByteArray header = file.read(kHeaderSize);
  if (header.size() != kHeaderSize || std::memcmp(header.constData(), kMagic, 4) != 0)
    return std::nullopt;
  const char* at = header.constData() + 4;
  if (take<quint32>(at) != kVersion)
    return std::nullopt;
  State state;
  state.file = path;
  state.kind = static_cast<Kind>(take<quint32>(at));
  if (state.kind < Kind::Seen || state.kind > Kind::Merged)
    return std::nullopt;
  take<quint32>(at);
  state.seq = take<quint64>(at);
  state.ownRoot = take<quint64>(at);
  state.recorded = take<qint64>(at);
  state.stamp.device = static_cast<dev_t>(take<quint64>(at));
  state.stamp.inode = static_cast<ino_t>(take<quint64>(at));
  state.stamp.size = take<qint64>(at);
  state.stamp.modified.tv_sec = static_cast<time_t>(take<qint64>(at));
  state.stamp.modified.tv_nsec = static_cast<long>(take<qint64>(at));
  state.count = take<quint32>(at);
  state.introCount = take<quint32>(at);
  if (file.size() != kHeaderSize + qint64(state.introCount) * 8 + qint64(state.count) * kNoteSize)
    return std::nullopt;
  if (!intro && !notes)
    return state;
  const QByteArray introBytes = file.read(qint64(state.introCount) * 8);
  if (introBytes.size() != qint64(state.introCount) * 8)
    return std::nullopt;
  at = introBytes.constData();
  state.intro.reserve(state.introCount);
  for (quint32 i = 0; i < state.introCount; ++i)
    state.intro.push_back(take<quint64>(at));
  state.introRead = true;
  if (notes) {
    const QByteArray body = file.read(qint64(state.count) * kNoteSize);
    if (body.size() != qint64(state.count) * kNoteSize)
      return std::nullopt;
    at = body.constData();
    state.ids.reserve(state.count);
    state.marks.reserve(state.count);
    for (quint32 i = 0; i < state.count; ++i) {
      state.ids.push_back(take<quint64>(at));
      const quint32 date = take<quint32>(at);
      state.marks.push_back(NoteMark{date, take<quint32>(at)});
    }
  }
  return state;
}

bool readNotesOf(State& state) {
  if (state.ids.size() == state.count && state.introRead)
    return true;
  auto whole = readState(state.file, true, true);
  if (!whole)
    return false;
  state.intro = std::move(whole->intro);
  state.introRead = true;
  state.ids = std::move(whole->ids);
  state.marks = std::move(whole->marks);
  return true;
}

bool readIntroOf(State& state) {
  if (state.introRead)
    return true;
  auto read = readState(state.file, true, false);
  if (!read)
    return false;
  state.intro = std::move(read->intro);
  state.introRead = true;
  return true;
}

// The states of a notes file, oldest first, without their notes.
std::vector<State> history(const QString& folder) {
  std::vector<State> states;
  const QStringList names = QDir(folder).entryList({QStringLiteral("state-*.bin")}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    if (auto state = readState(folder + QLatin1Char('/') + name, false, false))
      states.push_back(std::move(*state));
  }
  std::sort(states.begin(), states.end(), [](const State& a, const State& b) { return a.seq < b.seq; });
  return states;
}

durable::Status writeState(const QString& folder, const State& state) {
  QByteArray bytes;
  bytes.reserve(kHeaderSize + qsizetype(state.intro.size()) * 8 + qsizetype(state.ids.size()) * kNoteSize);
  bytes.append(kMagic, 4);
  put<quint32>(bytes, kVersion);
  put<quint32>(bytes, static_cast<quint32>(state.kind));
  put<quint32>(bytes, 0);
  put<quint64>(bytes, state.seq);
  put<quint64>(bytes, state.ownRoot);
  put<qint64>(bytes, state.recorded);
  put<quint64>(bytes, static_cast<quint64>(state.stamp.device));
  put<quint64>(bytes, static_cast<quint64>(state.stamp.inode));
  put<qint64>(bytes, state.stamp.size);
  put<qint64>(bytes, static_cast<qint64>(state.stamp.modified.tv_sec));
  put<qint64>(bytes, static_cast<qint64>(state.stamp.modified.tv_nsec));
  put<quint32>(bytes, static_cast<quint32>(state.ids.size()));
  put<quint32>(bytes, static_cast<quint32>(state.intro.size()));
  // The lists written in place: an append for each of 32767 notes costs a
  // good part of what the rest of a state costs.
  const qsizetype lists = qsizetype(state.intro.size()) * 8 + qsizetype(state.ids.size()) * kNoteSize;
  const qsizetype start = bytes.size();
  bytes.resize(start + lists);
  char* at = bytes.data() + start;
  for (RecordId id : state.intro) {
    qToLittleEndian<quint64>(id, at);
    at += 8;
  }
  for (std::size_t i = 0; i < state.ids.size(); ++i) {
    qToLittleEndian<quint64>(state.ids[i], at);
    qToLittleEndian<quint32>(state.marks[i].date, at + 8);
    qToLittleEndian<quint32>(state.marks[i].title, at + 12);
    at += kNoteSize;
  }
  const QString target = folder + QLatin1Char('/') + stateName(state.seq);
  auto replacement =
      durable::ReplacementFile::create(target, kOperation, durable::ReplacementFile::Identity{0600, ::geteuid(), ::getegid()});
  if (!replacement)
    return replacement.error();
  if (durable::Status appended = replacement.value().append(bytes.constData(), bytes.size()); !appended.ok())
    return appended;
  return replacement.value().commitWithoutFlush();
}

// Keeps the newest states and, of the older ones, drops one of the two
// nearest each other until few enough are left, so that the older ones
// thin out the further back they lie.
void prune(std::vector<State>& states) {
  while (states.size() > kKeptStates) {
    const std::size_t older = states.size() - kRecentStates;
    std::size_t drop = 0;
    quint64 nearest = ~quint64(0);
    for (std::size_t i = 0; i + 1 < older; ++i) {
      const quint64 gap = states[i + 1].seq - states[i].seq;
      if (gap <= nearest) {  // the newer of equal gaps: the oldest stay longest
        nearest = gap;
        drop = i + 1;
      }
    }
    sysio::unlink(QFile::encodeName(states[drop].file).constData());
    states.erase(states.begin() + static_cast<std::ptrdiff_t>(drop));
  }
}

// The identities of `of` that `than` lacks, counted: a second note typed
// alike is new even where the first was there.
std::vector<RecordId> newIn(const std::vector<RecordId>& of, const std::vector<RecordId>& than) {
  std::unordered_map<RecordId, int> had;
  had.reserve(than.size());
  for (RecordId id : than)
    ++had[id];
  std::vector<RecordId> brought;
  for (RecordId id : of) {
    if (auto found = had.find(id); found != had.end() && found->second > 0)
      --found->second;
    else
      brought.push_back(id);
  }
  return brought;
}

// Records notes as the newest state. known: the states as already read;
// brought: the notes an own change wrote, where it tells.
durable::Status record(const QString& notesFile, const FileNotes& notes, std::optional<Kind> kind,
                       const std::vector<RecordId>* mergedCopy, std::vector<State>* known = nullptr,
                       const std::vector<RecordId>* brought = nullptr) {
  const std::optional<QString> folder = folderOf(notesFile);
  if (!folder)
    return {};  // nowhere to keep anything: merges go without a base
  std::vector<State> read;
  std::vector<State>& states = known ? *known : (read = history(*folder));
  State* newest = states.empty() ? nullptr : &states.back();
  // A listing of the file as the last state found it adds nothing. A change
  // may leave the stamp as it was (in place, within the clock's tick), so its
  // notes are compared.
  if (!kind && newest && newest->stamp == notes.stamp)
    return {};
  if (!QDir().mkpath(*folder))
    return durable::Error{kOperation, notesFile, QStringLiteral("the folder %1 could not be made").arg(*folder)};
  if (newest && !mergedCopy && readNotesOf(*newest) && newest->ids == notes.ids) {
    // The same notes, written anew: only the stamp is new.
    newest->stamp = notes.stamp;
    return writeState(*folder, *newest);
  }

  State state;
  state.kind = kind ? *kind : (findConflictCopies(notesFile).isEmpty() ? Kind::Seen : Kind::SeenBesideCopy);
  state.seq = newest ? newest->seq + 1 : 1;
  state.ownRoot = isOwn(state.kind) && newest ? (isOwn(newest->kind) ? newest->ownRoot : newest->seq) : state.seq;
  state.recorded = QDateTime::currentMSecsSinceEpoch();
  state.stamp = notes.stamp;
  state.ids = notes.ids;
  state.marks = notes.marks;
  state.count = static_cast<quint32>(notes.ids.size());
  if (brought)
    state.intro = *brought;
  else if (mergedCopy)
    state.intro = newIn(notes.ids, *mergedCopy);  // what the copy's machine lacked
  else if (newest && readNotesOf(*newest))
    state.intro = newIn(notes.ids, newest->ids);
  else if (!isOwn(state.kind))
    state.intro = notes.ids;  // all are new to this machine
  // (A change with nothing recorded before it cannot tell what it brought.)
  if (durable::Status written = writeState(*folder, state); !written.ok())
    return written;
  states.push_back(std::move(state));
  prune(states);
  return {};
}

// Whether the file changed since it was opened: what was read of it then is
// no state the file was in.
bool changedSinceOpened(const notesfile::RecordFile& file) {
  struct ::stat now {};
  return sysio::fstat(file.descriptor(), &now) != 0 || !(notesfile::FileStamp::of(now) == notesfile::FileStamp::of(file.info()));
}

durable::Status recordFile(const QString& notesFile, std::optional<Kind> kind) {
  auto opened = notesfile::RecordFile::open(notesFile, notesfile::RecordFile::Access::ReadExisting, kOperation);
  if (!opened)
    return opened.error();
  // A listing of the file as the newest state found it adds nothing, and is
  // told from the stamp alone: the file is read whole only when it differs.
  if (!kind) {
    const std::optional<QString> folder = folderOf(notesFile);
    if (!folder)
      return {};
    const std::vector<State> states = history(*folder);
    if (!states.empty() && states.back().stamp == notesfile::FileStamp::of(opened.value().info()))
      return {};
  }
  auto notes = readNotes(opened.value());
  if (!notes)
    return notes.error();
  // Another program that changed the file while it was read: the next
  // listing records it.
  if (changedSinceOpened(opened.value()))
    return {};
  return record(notesFile, notes.value(), kind, nullptr);
}

// The notes after an own change, from the newest state, which must be of the
// file as the change found it, and the records the change wrote; nothing
// where that cannot be told for certain. file is the file after the change.
struct Edited {
  FileNotes notes;
  std::vector<RecordId> brought;  // the notes it holds that the state before lacked
};

std::optional<Edited> edited(State& newest, const notesfile::FileStamp& before, const OwnChange& change,
                             const notesfile::RecordFile& file) {
  const notesfile::FileStamp after = notesfile::FileStamp::of(file.info());
  // In place, on the very file the state is of: a file renamed into the
  // path meanwhile (an engine's, or a delete that rewrote it) is read whole.
  if (!(newest.stamp == before) || after.device != before.device || after.inode != before.inode)
    return std::nullopt;
  // A position is a place among the notes only where every record holds one.
  const qint64 records = notesfile::recordCount(before.size);
  if (qint64(newest.count) != records || !readNotesOf(newest))
    return std::nullopt;
  char record[notesfile::layout::kRecordSize];
  const auto readNote = [&](qint64 position) {
    if (position < 1)
      return false;
    auto got = file.readAt(notesfile::recordOffset(position), record, notesfile::layout::kRecordSize);
    if (!got || got.value() <= 0)
      return false;
    std::memset(record + got.value(), 0, notesfile::layout::kRecordSize - static_cast<std::size_t>(got.value()));
    return notesfile::recordNum(record) > 0;
  };
  Edited done;
  FileNotes& notes = done.notes;
  notes.ids = newest.ids;
  notes.marks = newest.marks;
  notes.stamp = after;
  const qint64 now = notesfile::recordCount(after.size);
  const auto index = static_cast<std::size_t>(change.position - 1);
  switch (change.kind) {
    case OwnChange::Kind::Added:
      if (now <= records)
        return std::nullopt;
      for (qint64 position = records + 1; position <= now; ++position) {
        if (!readNote(position))
          return std::nullopt;
        notes.ids.push_back(recordIdentity(record));
        notes.marks.push_back(noteMark(record));
        done.brought.push_back(notes.ids.back());
      }
      break;
    case OwnChange::Kind::Replaced:
      if (now != records || change.position > records || !readNote(change.position))
        return std::nullopt;
      // (A note replaced by its very bytes brings nothing.)
      if (const RecordId id = recordIdentity(record); id != notes.ids[index])
        done.brought.push_back(id);
      notes.ids[index] = recordIdentity(record);
      notes.marks[index] = noteMark(record);
      break;
    case OwnChange::Kind::Deleted:
      if (now != records - 1 || change.position < 1 || change.position > records)
        return std::nullopt;
      notes.ids.erase(notes.ids.begin() + static_cast<std::ptrdiff_t>(index));
      notes.marks.erase(notes.marks.begin() + static_cast<std::ptrdiff_t>(index));
      break;
  }
  if (changedSinceOpened(file))
    return std::nullopt;
  return done;
}

// Which states a version has come through, newest first.
class Passage {
 public:
  Passage(const FileNotes& version, std::vector<State>& states) : m_version(version), m_states(states) {
    m_ids.insert(version.ids.begin(), version.ids.end());
    m_shown.resize(states.size(), -1);
  }

  bool cameThrough(std::size_t k) {
    for (std::size_t m = m_states.size(); m-- > k;) {
      const State& later = m_states[m];
      const bool fromK = m == k || (isOwn(later.kind) && later.ownRoot <= m_states[k].seq);
      if (fromK && shows(m))
        return true;
    }
    return false;
  }

 private:
  // Whether the version shows that it has come through state m itself.
  bool shows(std::size_t m) {
    if (m_shown[m] >= 0)
      return m_shown[m] == 1;
    State& state = m_states[m];
    bool shown = state.count == m_version.ids.size() && readNotesOf(state) && state.ids == m_version.ids;
    // Notes this program wrote here exist nowhere else before it wrote them.
    // Notes that arrived may be older than their arrival: the version must
    // also have been made after this machine saw them, else it may be one
    // that the arriving file came after (a machine seeing a conflict's two
    // versions for the first time, one after the other).
    const bool madeSince = isOwn(state.kind) || madeAfter(state.recorded);
    if (!shown && state.kind != Kind::SeenBesideCopy && madeSince && readIntroOf(state))
      shown = std::any_of(state.intro.begin(), state.intro.end(), [&](RecordId id) { return m_ids.count(id) > 0; });
    m_shown[m] = shown ? 1 : 0;
    return shown;
  }

  bool madeAfter(qint64 recordedMs) const {
    const qint64 madeMs = qint64(m_version.stamp.modified.tv_sec) * 1000 + m_version.stamp.modified.tv_nsec / 1000000;
    return madeMs >= recordedMs;
  }

  const FileNotes& m_version;
  std::vector<State>& m_states;
  std::unordered_set<RecordId> m_ids;
  std::vector<int> m_shown;
};

}  // namespace

std::optional<QString> folderOf(const QString& notesFile) { return durable::notesFileStateFolder(QStringLiteral("merge"), notesFile); }

durable::Status recordListing(const QString& notesFile) { return recordFile(notesFile, std::nullopt); }

durable::Status recordChange(const QString& notesFile) { return recordFile(notesFile, Kind::Changed); }

durable::Status recordChange(const QString& notesFile, const notesfile::FileStamp& before, const OwnChange& change) {
  const std::optional<QString> folder = folderOf(notesFile);
  if (!folder)
    return {};
  std::optional<Edited> done;
  std::vector<State> states = history(*folder);
  {
    auto opened = notesfile::RecordFile::open(notesFile, notesfile::RecordFile::Access::ReadExisting, kOperation);
    if (!opened)
      return opened.error();
    if (!states.empty())
      done = edited(states.back(), before, change, opened.value());
  }
  if (!done)
    return recordFile(notesFile, Kind::Changed);
  return record(notesFile, done->notes, Kind::Changed, nullptr, &states, &done->brought);
}

durable::Status recordMerge(const QString& notesFile, const FileNotes& merged, const std::vector<RecordId>& copy) {
  return record(notesFile, merged, Kind::Merged, &copy);
}

std::optional<BaseNotes> baseFor(const QString& notesFile, const FileNotes& here, const FileNotes& copy) {
  const std::optional<QString> folder = folderOf(notesFile);
  if (!folder)
    return std::nullopt;
  std::vector<State> states = history(*folder);
  Passage hereCame(here, states);
  Passage copyCame(copy, states);
  for (std::size_t k = states.size(); k-- > 0;) {
    if (hereCame.cameThrough(k) && copyCame.cameThrough(k) && readNotesOf(states[k]))
      return BaseNotes{states[k].ids, states[k].marks};
  }
  return std::nullopt;
}

}  // namespace merge::base
