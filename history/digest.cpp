/*
 * Hashes bytes with XXH3 and stores the 128 bits in canonical order, the same on machines of
 * either endianness.
 */
#include "digest.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace history {

QByteArray digest(QByteArrayView bytes) {
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), static_cast<size_t>(bytes.size()));
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  return QByteArray(reinterpret_cast<const char*>(canonical.digest), kDigestSize);
}

}  // namespace history
