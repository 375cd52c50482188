// glibc's localeconv() fills one static struct on every call, and cairo asks
// it for the decimal point of every number it writes into a drawing: with
// drawings made on many threads at once, every thread writes the same cache
// line, and plot loses a sixth of its time to that. cmndata never changes its
// locale, so each thread asks glibc once and keeps the answer. Linked into
// the cmndata program only.

#include <dlfcn.h>
#include <locale.h>

#include <mutex>

namespace {

using Localeconv = struct lconv* (*)();

Localeconv glibc_localeconv() {
  static const Localeconv next = reinterpret_cast<Localeconv>(::dlsym(RTLD_NEXT, "localeconv"));
  return next;
}

}  // namespace

extern "C" struct lconv* localeconv() noexcept {
  thread_local struct lconv kept;
  thread_local bool known = false;
  if (!known) {
    // glibc's struct is shared: copied while no other thread refills it.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    if (const Localeconv next = glibc_localeconv()) {
      kept = *next();
    } else {
      // Never so with glibc; the C locale's answer, not a null a caller would follow.
      static char point[] = ".";
      static char none[] = "";
      kept.decimal_point = point;
      kept.thousands_sep = none;
      kept.grouping = none;
    }
    known = true;
  }
  return &kept;
}
