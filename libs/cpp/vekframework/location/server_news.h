#pragma once

// What a handler knows of each server: the newest word that it heard of it, dated by the moment
// the question that brought the word was asked. A load lets the cache go while it asks, and other
// threads learn things meanwhile; a word older than what is known changes nothing, so nothing a
// load read before its wait can put back what another caller learnt during it.

#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>

#include "platform/base/containers.h"
#include "platform/base/mutex.h"
#include "platform/base/string.h"
#include "vekframework/QBSet.h"
#include "vekframework/server_bags.h"

namespace Veklibhelper500 {

// One tick of a handler's clock. The order tells which of two questions was asked later, also
// while the wall clock stands still; the wall time tells how old a silence is.
struct NewsStamp {
  std::uint64_t order = 0;
  std::int32_t at = 0;  // Wrapping milliseconds, as ZQ_SERVER_TIMESTAMP.
};

// A server's newest word: how it last fared when asked (it answered, it failed, it let the time
// pass), and when it was last dropped from the cache. A directory naming it says nothing of its
// health, and so never ends a failure; it only comes too late if the server was dropped after the
// directory was asked. A value type: the registry below guards the shared ones.
class ServerWord {
 public:
  enum class Said : std::uint8_t { kNothing, kAnswered, kFailed, kSilent };

  // Takes what the server said to a question asked at `asked`, unless a word of a later question
  // is known; of two words of one question, the later heard holds. A failure leaves a silence as it
  // is: only an answer ends it. Returns whether it was taken.
  bool Hear(Said said, NewsStamp asked);
  void HearDropped(NewsStamp asked);

  // Whether the directory's answer to a request made at `asked` is older than the server's drop,
  // and must not bring it back.
  bool KeepsOut(NewsStamp asked) const { return m_dropped && asked.order < m_dropped->order; }

  // Failed or silent: it stays out of use until it answers a question asked after that.
  bool IsFailed() const { return m_health == Said::kFailed || m_health == Said::kSilent; }
  // Marked silent less than `lapse` milliseconds before `now`.
  bool IsSilent(std::int32_t now, std::uint32_t lapse) const;
  // A lapsed silence is still a failure, but no mark.
  void Lapse(std::int32_t now, std::uint32_t lapse);

  bool IsMarked() const { return m_health == Said::kSilent; }
  Said Health() const { return m_health; }
  // Where its mark stands among the handler's questions, later ones higher.
  std::uint64_t Since() const { return m_mark.order; }
  // Whether every word that it holds is older than `order`.
  bool IsOlderThan(std::uint64_t order) const;

 private:
  Said m_health = Said::kNothing;
  NewsStamp m_healthAsked;  // Of the newest word of its health.
  NewsStamp m_mark;         // When it was marked silent last.
  std::optional<NewsStamp> m_dropped;
};

// The newest word of each server of a handler, by a key that `KeyOf` makes from its ZQ_SERVER. Any
// thread may call; its mutex is held across no call. Handlers that share a cache share it too.
class ServerNews {
 public:
  using Said = ServerWord::Said;

  static Nimbra500::SWCharString KeyOf(const Nimbra500::SWCharString& server) {
    return server.lowerCased();
  }

  // The next tick, for a question about to be asked.
  NewsStamp Ask() VEK_EXCLUDES(m_mutex);

  // For the length of a scope, a load whose request to the directory is asked at `asked`: the
  // words that it may yet compare with are kept.
  class Load {
   public:
    explicit Load(ServerNews& news);
    ~Load();
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;
    NewsStamp Asked() const { return m_asked; }

   private:
    ServerNews& m_news;
    NewsStamp m_asked;
  };

  // Nothing for an empty key.
  void Hear(const Nimbra500::SWCharString& key, Said said, NewsStamp asked) VEK_EXCLUDES(m_mutex);
  // Dated now: a drop is asked by the caller who makes it.
  void HearDropped(const Nimbra500::SWCharString& key) VEK_EXCLUDES(m_mutex);
  void HearSilent(const Nimbra500::SWCharString& key) VEK_EXCLUDES(m_mutex);
  void HearFailed(const Nimbra500::SWCharString& key) VEK_EXCLUDES(m_mutex);

  ServerWord Of(const Nimbra500::SWCharString& key) const VEK_EXCLUDES(m_mutex);

  std::size_t MarkCount() const VEK_EXCLUDES(m_mutex);

  // Ends the silences older than `lapse`, and forgets the words that no load under way can still
  // compare with, but for the marks that hold and the failures of the servers in `stillFailed`.
  void Tidy(std::int32_t now, std::uint32_t lapse,
            const Nimbra500::ZQSet<Nimbra500::SWCharString>& stillFailed) VEK_EXCLUDES(m_mutex);

 private:
  NewsStamp Tick() VEK_REQUIRES(m_mutex);

  mutable Nimbra500::Mutex m_mutex;
  std::uint64_t m_ticks VEK_GUARDED_BY(m_mutex) = 0;
  std::unordered_map<Nimbra500::SWCharString, ServerWord> m_words VEK_GUARDED_BY(m_mutex);
  // The requests of the loads under way, by their order.
  std::multiset<std::uint64_t> m_loads VEK_GUARDED_BY(m_mutex);
};

// A server that a load fetched, and what the load made of it.
struct LoadRow {
  BagPtr server;
  Nimbra500::SWCharString key = {};  // ServerNews::KeyOf its ZQ_SERVER.
  Nimbra500::SWCharString kind = {};
  QBSetPtr services = nullptr;  // What its factory listed, where the load asked for that.
  ServerWord judged = {};       // Its newest word when the load judged it.
  bool runs = false;            // The directory says it is alive and enabled.
  bool isAnswered = false;      // It answered a question of the load.
  bool isUnasked = false;       // It was to be asked, and the time ran out first.
};

}  // namespace Veklibhelper500
