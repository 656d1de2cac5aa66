/*
 * Keeps the latest word on each server, ordered by when the question was asked and not by when the
 * answer came. A caller takes a stamp from Ask or a Load before its request and hands it to Hear
 * with the result, so a late answer to an old question cannot displace newer news. One mutex
 * guards the words, the counter and the loads under way, whose oldest stamp tells Tidy what it may
 * forget.
 */
#include "vekframework/location/server_news.h"

#include <algorithm>
#include <iterator>

#include "vekframework/location/server_state.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

// Wrapping stamps: the age is their difference modulo 2^32.
bool HasLapsed(std::int32_t since, std::int32_t now, std::uint32_t lapse) {
  return static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(since) > lapse;
}

}  // namespace

bool ServerWord::Hear(Said said, NewsStamp asked) {
  // Equal orders pass, so the later of two reports on one question wins. After an answer to
  // question 5, one to question 3 is dropped.
  if (said == Said::kNothing || asked.order < m_healthAsked.order) return false;
  m_healthAsked = asked;
  // A failure is no answer: a silent server that fails again is silent still, since its mark.
  if (said == Said::kFailed && m_health == Said::kSilent) return true;
  // Only a report of silence moves the mark, so repeated failures do not prolong it.
  if (said == Said::kSilent) m_mark = asked;
  m_health = said;
  return true;
}

void ServerWord::HearDropped(NewsStamp asked) {
  if (!m_dropped || m_dropped->order <= asked.order) m_dropped = asked;
}

bool ServerWord::IsSilent(std::int32_t now, std::uint32_t lapse) const {
  return IsMarked() && !HasLapsed(m_mark.at, now, lapse);
}

void ServerWord::Lapse(std::int32_t now, std::uint32_t lapse) {
  // The lapsed mark turns into a plain failure, but the order of the question stays, so the word
  // looks no newer to a load.
  if (IsMarked() && HasLapsed(m_mark.at, now, lapse)) m_health = Said::kFailed;
}

bool ServerWord::IsOlderThan(std::uint64_t order) const {
  return m_healthAsked.order < order && (!m_dropped || m_dropped->order < order);
}

// Callers hold `m_mutex`, which keeps each order unique and rising.
NewsStamp ServerNews::Tick() { return {++m_ticks, CurrentStamp()}; }

NewsStamp ServerNews::Ask() {
  const std::lock_guard guard(m_mutex);
  return Tick();
}

ServerNews::Load::Load(ServerNews& news) : m_news(news) {
  const std::lock_guard guard(m_news.m_mutex);
  // Stamp and entry are made under one lock, so Tidy cannot run between them and discard a word
  // that this load still needs.
  m_asked = m_news.Tick();
  m_news.m_loads.insert(m_asked.order);
}

ServerNews::Load::~Load() {
  const std::lock_guard guard(m_news.m_mutex);
  m_news.m_loads.erase(m_news.m_loads.find(m_asked.order));
}

void ServerNews::Hear(const SWCharString& key, Said said, NewsStamp asked) {
  if (key.empty()) return;
  const std::lock_guard guard(m_mutex);
  m_words[key].Hear(said, asked);
}

void ServerNews::HearDropped(const SWCharString& key) {
  if (key.empty()) return;
  const std::lock_guard guard(m_mutex);
  m_words[key].HearDropped(Tick());
}

void ServerNews::HearSilent(const SWCharString& key) {
  if (key.empty()) return;
  const std::lock_guard guard(m_mutex);
  // The stamp is taken now, so this outranks the answer to any question asked earlier, even one
  // that is still to come.
  m_words[key].Hear(Said::kSilent, Tick());
}

void ServerNews::HearFailed(const SWCharString& key) {
  if (key.empty()) return;
  const std::lock_guard guard(m_mutex);
  m_words[key].Hear(Said::kFailed, Tick());
}

ServerWord ServerNews::Of(const SWCharString& key) const {
  const std::lock_guard guard(m_mutex);
  if (m_words.empty()) return {};
  const auto found = m_words.find(key);
  // A copy, which the caller can read without the lock.
  return found == m_words.end() ? ServerWord() : found->second;
}

std::size_t ServerNews::MarkCount() const {
  const std::lock_guard guard(m_mutex);
  return static_cast<std::size_t>(
      std::ranges::count_if(m_words, [](const auto& word) { return word.second.IsMarked(); }));
}

void ServerNews::Tidy(std::int32_t now, std::uint32_t lapse,
                      const ZQSet<SWCharString>& stillFailed) {
  const std::lock_guard guard(m_mutex);
  // A word that every load under way asked after can tell none of them anything.
  const std::uint64_t oldestLoad = m_loads.empty() ? m_ticks + 1 : *m_loads.begin();
  for (auto each = m_words.begin(); each != m_words.end();) {
    ServerWord& word = each->second;
    // Comes before the test below, where a lapsed mark must count as a failure and stay only if
    // `stillFailed` names it or a load needs it.
    word.Lapse(now, lapse);
    // With loads stamped 7 and 9, a word last heard at 6 may go and one at 7 stays. Without loads
    // the limit lies above every order given out, so age keeps no word.
    const bool isKept = word.IsMarked() || !word.IsOlderThan(oldestLoad) ||
                        (word.IsFailed() && stillFailed.contains(each->first));
    each = isKept ? std::next(each) : m_words.erase(each);
  }
}

}  // namespace Veklibhelper500
