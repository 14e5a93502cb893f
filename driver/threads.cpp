// The helper threads of the Threads option: Threads - 1 of them, started when the
// option changes and kept until it changes again or the engine ends. A search hands
// every helper a copy of the root position and list; each deepens on its own with its
// own record, sharing only the transposition table, until the main thread stops it.
// Helpers never read input or write a line: what they find reaches the main thread
// through the table alone, and their self-checks' failures through a count the main
// thread reports when it stops them.
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/driver.h"

namespace {

struct T_Helper {
  T_Search search;
  T_Bitboard board{};
  T_List root{};
  T_Modern* modern = nullptr;  // the modern search's record, made on first use
  bool modern_search = false;  // the running search is the modern one
  int number = 0;
  u64 searches_done = 0;  // a helper started between searches has none to run
  std::thread thread;
};

// Never destroyed: a process that ends without Threads_end (a fatal message) must not
// run destructors under threads still waiting on them.
struct T_Pool {
  std::mutex mutex;
  std::condition_variable wake;  // a search to start, or the end
  std::condition_variable idle;  // the last running helper finished
  u64 searches = 0;              // searches started: a helper runs each one once
  bool ending = false;
  int running = 0;
  std::vector<std::unique_ptr<T_Helper>> helpers;
};
T_Pool& pool = *new T_Pool;

// Iterative deepening without reports. Odd helpers start one depth further on, so
// that the helpers do not all walk the same iteration in step. The count runs over the
// whole search, for Helpers_nodes.
void Helper_search(T_Helper& h) {
  T_Search& s = h.search;
  for (u8 d = static_cast<u8>(1 + (h.number & 1)); d <= max_depth && !Stopped(s); ++d) {
    if (h.modern_search)
      Modern_aspiration(*h.modern, h.board, d);
    else if (h.board.colour_move == 1)
      Search_root_white<true>(s, h.board, h.root, d);
    else
      Search_root_black<true>(s, h.board, h.root, d);
  }
  s.nodes_shown.store(s.nodes, std::memory_order_relaxed);
}

void Helper_loop(T_Helper* h) {
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    pool.wake.wait(lock, [&] { return pool.ending || pool.searches != h->searches_done; });
    if (pool.ending) return;
    h->searches_done = pool.searches;
    lock.unlock();
    Helper_search(*h);
    lock.lock();
    if (--pool.running == 0) pool.idle.notify_all();
  }
}

}  // namespace

int Threads_count() { return static_cast<int>(pool.helpers.size()) + 1; }

void Threads_set(int count) {
  if (count < 1) count = 1;
  if (count > max_threads) count = max_threads;
  if (count == Threads_count()) return;
  Threads_end();
  std::unique_lock<std::mutex> lock(pool.mutex);
  pool.ending = false;
  pool.helpers.reserve(static_cast<std::size_t>(count - 1));
  for (int i = 1; i < count; ++i) {
    // Out of memory or of threads the system allows: the helpers started so far
    // search, and the engine says how many.
    try {
      auto h = std::make_unique<T_Helper>();
      h->number = i;
      h->searches_done = pool.searches;
      h->search.helper = true;
      h->thread = std::thread(Helper_loop, h.get());
      pool.helpers.push_back(std::move(h));
    } catch (const std::exception& failure) {
      lock.unlock();
      Write_text("info string Threads: ");
      Write_signed(i);
      Write_text(" of ");
      Write_signed(count);
      Write_text(" threads started (the system refused more: ");
      Write_text(failure.what());
      Write_text(")\n");
      return;
    }
  }
}

void Helpers_start(const T_Bitboard& b, const T_List& root, T_Search_choice choice) {
  if (pool.helpers.empty()) return;
  std::lock_guard<std::mutex> lock(pool.mutex);
  for (auto& h : pool.helpers) {
    h->board = b;
    h->root = root;
    Search_reset(h->search, b);
    h->modern_search = choice == T_Search_choice::modern;
    if (h->modern_search) {
      if (!h->modern) h->modern = Modern_create(h->search);
      Modern_start(*h->modern, b, root, root_halfmove_clock);
    }
  }
  pool.running = static_cast<int>(pool.helpers.size());
  ++pool.searches;
  pool.wake.notify_all();
}

void Helpers_stop() {
  if (pool.helpers.empty()) return;
  for (auto& h : pool.helpers) Stop(h->search);
  std::unique_lock<std::mutex> lock(pool.mutex);
  pool.idle.wait(lock, [] { return pool.running == 0; });
  // The helpers' self-check failures, written here by the main thread.
  u64 failures = 0;
  for (auto& h : pool.helpers) {
    failures += h->search.self_check_failures;
    h->search.self_check_failures = 0;
  }
  lock.unlock();
  if (failures == 0) return;
  Write_text("ERROR helper self-checks failed ");
  Write_unsigned(failures);
  Write_text(" times\n");
}

void Helpers_clear_modern() {
  for (auto& h : pool.helpers)
    if (h->modern) Modern_clear_history(*h->modern);
}

u64 Helpers_nodes() {
  u64 nodes = 0;
  for (auto& h : pool.helpers) nodes += h->search.nodes_shown.load(std::memory_order_relaxed);
  return nodes;
}

void Threads_end() {
  if (pool.helpers.empty()) return;
  Helpers_stop();
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.ending = true;
  }
  pool.wake.notify_all();
  for (auto& h : pool.helpers) {
    h->thread.join();
    if (h->modern) Modern_release(h->modern);
  }
  pool.helpers.clear();
}
