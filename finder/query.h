#pragma once

#include <QByteArray>
#include <QList>
#include <QStringView>

namespace finder {

// What the find field asks for: the notes whose title or content holds every
// word of it, each word anywhere in one of the two fields, case and accents
// ignored (see fold.h). Words are split on white space.
class Query {
 public:
  static Query parse(QStringView text);

  // No word at all: every note is shown.
  bool isEmpty() const { return m_words.isEmpty() && !m_impossible; }
  // A word holds a character no note can hold, or only accents.
  bool matchesNothing() const { return m_impossible; }
  // The folded words; a word that another holds is left out, as every note
  // that holds the longer one holds it too.
  const QList<QByteArray>& words() const { return m_words; }

  // True when every note this query matches is also matched by `earlier`, so
  // that only the earlier matches need to be looked at again: each word of
  // the earlier query lies inside a word of this one ("mon" -> "mont",
  // "mont" -> "mont bl"). An earlier query that matched nothing or asked for
  // nothing gives no such set.
  bool narrows(const Query& earlier) const;

 private:
  QList<QByteArray> m_words;
  bool m_impossible = false;
};

}  // namespace finder
