/*
 * Keeps the maximum level and the logger pointer in process-wide atomics; Emit tests only the
 * pointer, so the level check is the caller's job.
 */
#include "shell/core/logging.h"

#include <atomic>

namespace shell::log {
namespace {
std::atomic<Level> g_max_level{Level::Off};
std::atomic<Logger*> g_logger{nullptr};
}  // namespace

void SetLogger(Logger* logger) { g_logger.store(logger); }
void SetMaxLevel(Level level) { g_max_level.store(level); }
Level MaxLevel() { return g_max_level.load(std::memory_order_relaxed); }

void Emit(const Record& record) {
  if (Logger* logger = g_logger.load()) logger->Log(record);
}

}  // namespace shell::log
