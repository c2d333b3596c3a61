#include "diskqueue.h"

DiskQueue& DiskQueue::instance() {
  static DiskQueue queue;
  return queue;
}

DiskQueue::DiskQueue() {
  // One thread, never let go of: jobs keep their order, and a job never
  // waits for a thread to be made.
  m_pool.setMaxThreadCount(1);
  m_pool.setExpiryTimeout(-1);
  m_pool.setObjectName(QStringLiteral("disk"));
}

void DiskQueue::waitForIdle() { m_pool.waitForDone(); }
