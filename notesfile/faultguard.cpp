#include "faultguard.h"

#include <signal.h>

#include <atomic>
#include <csetjmp>

namespace notesfile::faultguard {
namespace {

struct Guard {
  sigjmp_buf jump;
  const char* begin;
  const char* end;
  // Set by the handler after sigsetjmp and read once it has jumped back, so
  // volatile: only then is its value defined there.
  const void* volatile faultAt;
};

// The guard of the scan this thread runs, if any. The initial-exec model lets
// the handler reach it without a call into the dynamic loader, which is not
// safe inside a signal handler.
thread_local Guard* t_guard __attribute__((tls_model("initial-exec"))) = nullptr;

// What SIGBUS did before the handler was installed.
struct sigaction g_previous {};

// Does for a SIGBUS that is not a guarded scan's what would have been done
// without the handler.
void passOn(int signal, siginfo_t* info, void* context) {
  const struct sigaction& previous = g_previous;
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  // Sent by a program (si_code 0 or below) and ignored before: ignored now.
  const bool sent = info->si_code <= 0;
  if (previous.sa_handler == SIG_IGN && sent)
    return;
  // The default action, which a fault gets even where SIGBUS was ignored: the
  // faulting read runs again as the handler returns and now ends the process,
  // with the true fault in its core dump. A signal that no read will raise
  // again is raised here and arrives as the handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
  if (sent || info->si_code == BUS_MCEERR_AO)
    ::raise(SIGBUS);
}

void onBusError(int signal, siginfo_t* info, void* context) {
  Guard* guard = t_guard;
  const char* at = static_cast<const char*>(info->si_addr);
  // Only a fault the kernel raised for this thread's own read of the guarded
  // range; si_code above 0 tells it from a signal another program sent.
  if (guard && info->si_code > 0 && at >= guard->begin && at < guard->end) {
    t_guard = nullptr;
    guard->faultAt = at;
    siglongjmp(guard->jump, 1);
  }
  passOn(signal, info, context);
}

}  // namespace

bool install() {
  static const int refused = [] {
    struct sigaction handler {};
    handler.sa_sigaction = onBusError;
    // SA_ONSTACK: a program that gave its threads a signal stack for faults
    // that exhaust the stack keeps getting it.
    handler.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&handler.sa_mask);
    return ::sigaction(SIGBUS, &handler, &g_previous) == 0 ? 0 : errno;
  }();
  errno = refused;
  return refused == 0;
}

const void* run(const void* begin, std::size_t size, Scan scan, void* context) {
  Guard guard;
  guard.begin = static_cast<const char*>(begin);
  guard.end = guard.begin + size;
  guard.faultAt = nullptr;
  // Saving the signal mask (the 1) matters: the jump leaves the handler, in
  // which SIGBUS is blocked, and a fault while it stays blocked kills.
  if (sigsetjmp(guard.jump, 1) != 0)
    return guard.faultAt;
  t_guard = &guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  scan(context);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_guard = nullptr;
  return nullptr;
}

}  // namespace notesfile::faultguard
