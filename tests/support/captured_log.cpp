#include "support/captured_log.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>

using namespace Nimbra500;

struct CapturedLog::Sink : LogSink {
  void Write(const Record& record) override {
    const std::lock_guard lock(mutex);
    records.push_back(record);
    written.notify_all();
  }

  std::size_t CountLocked(Kind kind, std::string_view part) const {
    return std::ranges::count_if(records, [&](const Record& record) {
      return record.kind == kind &&
             (record.message.contains(part) || record.expression.contains(part));
    });
  }

  std::mutex mutex;
  std::condition_variable written;
  std::vector<Record> records;
};

CapturedLog::CapturedLog(std::int32_t traceThreshold)
    : m_sink(std::make_shared<Sink>()),
      m_previousSink(SetLogSink(m_sink)),
      m_previousThreshold(SetTraceThreshold(traceThreshold)) {}

CapturedLog::~CapturedLog() {
  SetTraceThreshold(m_previousThreshold);
  SetLogSink(m_previousSink);
}

std::vector<LogRecord> CapturedLog::Records(Kind kind) const {
  const std::lock_guard lock(m_sink->mutex);
  std::vector<Record> found;
  std::ranges::copy_if(m_sink->records, std::back_inserter(found),
                       [kind](const Record& record) { return record.kind == kind; });
  return found;
}

std::vector<std::string> CapturedLog::Messages(Kind kind) const {
  std::vector<std::string> messages;
  for (const Record& record : Records(kind)) messages.emplace_back(record.message.view());
  return messages;
}

std::size_t CapturedLog::Count(Kind kind, std::string_view part) const {
  const std::lock_guard lock(m_sink->mutex);
  return m_sink->CountLocked(kind, part);
}

bool CapturedLog::WaitFor(Kind kind, std::string_view part, std::size_t count) const {
  std::unique_lock lock(m_sink->mutex);
  return m_sink->written.wait_for(lock, std::chrono::minutes(1),
                                  [&] { return m_sink->CountLocked(kind, part) >= count; });
}

void CapturedLog::Clear() {
  const std::lock_guard lock(m_sink->mutex);
  m_sink->records.clear();
}
