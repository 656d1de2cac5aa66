/*
 * A servant that the client steers by text. The word given to run makes it throw, end its process,
 * block, or report a counter; a word it does not know comes back unchanged, which shows that the
 * server still answers. A blocked call waits on a condition until another call releases it, so the
 * two need different threads, and the counters are atomic for the same reason.
 */
#pragma once

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/broker/orb.h"
#include "store.h"

class StoreServant : public Store_skel {
 public:
  /* Counts the servants of this process, so that a client can ask whether one it let go of was
     destroyed. */
  static inline std::atomic<int> alive{0};

  StoreServant() { ++alive; }
  ~StoreServant() override { --alive; }

  Rows* echo(const Rows& rows, CORBA_Long& count) override {
    count = static_cast<CORBA_Long>(rows.length());
    return new Rows(rows);
  }

  char* run(const char* text) override {
    const std::string command = text;
    if (command == "nil") return nullptr;
    if (command == "refuse") Refuse();
    if (command == "forbid") throw CORBA_NO_PERMISSION("stays here", 77, CORBA_COMPLETED_MAYBE);
    /* A user exception that run does not declare, unlike Refused. */
    if (command == "undeclared") throw CORBA_ORB::InvalidName();
    if (command == "foreign") throw std::runtime_error("not CORBA");
    /* SIGKILL cannot be caught, so no destructor runs and no reply goes out; std::exit still runs
       the exit handlers. */
    if (command == "die") std::raise(SIGKILL);
    if (command == "exit") std::exit(7);
    if (command == "stop") CORBA_BOA::_OB_instance()->deactivate_impl();
    if (command == "disconnect") CORBA_ORB::_OB_instance()->disconnect(this);
    if (command == "block") Block();
    if (command == "release") Unblock();
    /* Commands that neither throw nor end the process fall through to here and are answered with
       their own word, such as "stop". */
    return CORBA_string_dup(Report(command).c_str());
  }

  Store* open(bool kept) override {
    /* The variable holds the new servant until _retn hands it to the caller, so an exception from
       connect does not leak it. */
    OBObjVar<Store> opened = new StoreServant;
    if (kept) CORBA_ORB::_OB_instance()->connect(opened);
    return opened._retn();
  }

  bool visit(Store* other, char*& answer) override {
    answer = other ? other->run("hello") : CORBA_string_dup("nobody");
    return other == this;
  }

  /* The fraction is cut off: 2.5 adds 2. */
  void post(CORBA_Double amount) override { m_posted += static_cast<int>(amount); }

  void Unblock() {
    const std::lock_guard lock(m_mutex);
    /* Nothing sets this back, so after one release a later "block" returns at once. */
    m_open = true;
    m_unblocked.notify_all();
  }

  std::string Report(const std::string& command) const {
    if (command == "alive") return std::to_string(alive);
    if (command == "blocked") return std::to_string(m_blocked);
    if (command == "posted") return std::to_string(m_posted);
    return command;
  }

 private:
  static void Refuse() {
    Refused refused;
    refused.code = 2.5;
    refused.why = u"no \U0001F600";
    throw refused;
  }

  void Block() {
    std::unique_lock lock(m_mutex);
    ++m_blocked;
    /* Waiting gives up the mutex, which lets Unblock and further blocked calls in. The condition
       is tested first, so a release that came earlier is not missed. */
    m_unblocked.wait(lock, [this] { return m_open; });
    --m_blocked;
  }

  std::atomic<int> m_blocked{0};
  std::atomic<int> m_posted{0};
  std::mutex m_mutex;
  std::condition_variable m_unblocked;
  bool m_open = false;
};
