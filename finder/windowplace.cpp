/*
 * Reserves address space once, maps each requested file part at the same aligned address inside
 * it, and unmaps the whole stretch in the destructor.
 */
#include "windowplace.h"

#include "sysio.h"

#include <cstdint>

namespace finder {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

}  // namespace

WindowPlace::WindowPlace(std::size_t size)
    : m_base(static_cast<char*>(durable::sysio::reserveAddresses(size + kHugePage))), m_reserved(size + kHugePage) {}

WindowPlace::~WindowPlace() {
  if (m_base)
    durable::sysio::unmap(m_base, m_reserved);
}

const char* WindowPlace::map(int fd, qint64 offset, std::size_t size) {
  const auto base = reinterpret_cast<std::uintptr_t>(m_base);
  // A base at 5 MiB moves up to 6 MiB and an aligned one stays; the extra kHugePage reserved
  // covers the shift.
  char* start = m_base + ((kHugePage - base % kHugePage) % kHugePage);
  return static_cast<const char*>(durable::sysio::mapReadOnlyAt(start, size, fd, static_cast<off_t>(offset)));
}

}  // namespace finder
