/*
 * Stores the query as typed, parsing it only to test for emptiness.
 */
#include "findstate.h"

#include "query.h"

bool FindState::setQuery(const QString& text) {
  m_query = text;
  m_asks = !finder::Query::parse(text).isEmpty();
  m_problem.clear();
  return m_asks;
}
