// Runs a function on a thread with a 1 MB stack (where the platform lets
// the stack size be chosen; elsewhere on a plain thread), for tests that
// check deep inputs cannot overflow a small stack.
#pragma once

#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define TFH_TEST_PTHREAD 1
#endif

namespace testsupport {

template <class F>
void onSmallStack(F fn) {
#if TFH_TEST_PTHREAD
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1024 * 1024);
  pthread_t th;
  auto thunk = [](void* p) -> void* {
    (*static_cast<F*>(p))();
    return nullptr;
  };
  const bool started = pthread_create(&th, &attr, thunk, &fn) == 0;
  pthread_attr_destroy(&attr);
  if (started) {
    pthread_join(th, nullptr);
    return;
  }
#endif
  std::thread t(fn);
  t.join();
}

}  // namespace testsupport
