// Plays either end of a scenario, as its standard input tells it, one line for each answer:
//
//   serve <scenario>                      the reference of a new servant
//   call <scenario> <reference> <times>   "ok", or what went wrong
//
// Whoever receives a value compares it with the sample that it has built itself.

#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

#include "samples.h"

namespace peer {
namespace {

using Long = IN_CORBA(Long);
using Object = IN_CORBA(Object_ptr);
using Event = IN_VEK(VEKEvent);
using EventPtr = IN_VEK(VEKEvent_ptr);
using Iterator = IN_MODULE(VEKi, InfoObjectWireIterator_WPN4);
using IteratorPtr = IN_MODULE(VEKi, InfoObjectWireIterator_WPN4_ptr);
using Objects = IN_MODULE(VEKi, InfoWireObjects);
using OctetSequence = IN_VEK(SeqOctet);

constexpr Long kBatchSize = 1000;
constexpr Long kFiftyMegabytes = 105'000;
constexpr IN_CORBA(LongLong) kChannelId = -0x0102030405060708;

// From a servant only a system exception reaches the caller, so the reason is shown here too.
void Require(bool holds, const char* what) {
  if (holds) return;
  std::cerr << "wrong " << what << std::endl;
  throw std::runtime_error(std::string("wrong ") + what);
}

template <class T>
void RequireSame(const T& received, const T& sample, const char* what) {
  Require(Encode(received) == Encode(sample), what);
}

template <class T>
const T& Extract(const Any& any) {
  const T* value = nullptr;
  Require(any >>= value, typeid(T).name());
  return *value;
}

template <class T>
T ExtractSimple(const Any& any) {
  T value{};
  Require(any >>= value, "simple type in an any");
  return value;
}

// Anys are not compared as octets, because omniORB leaves the padding of type codes unset.
void RequireSampleProperties(const IN_VEK(SeqProperty) & received) {
  const auto sample = Properties();
  Require(received.length() == sample.length(), "number of properties");
  for (IN_CORBA(ULong) i = 0; i < sample.length(); ++i) {
    const IN_CORBA(TypeCode_var) type = received[i].value.type(), own = sample[i].value.type();
    Require(type->equal(own) && received[i].flag == sample[i].flag, "type or flag of a property");
    if (own->kind() == IN_CORBA(tk_struct)) {
      RequireSame(Extract<IN_VEK(nameValuePair)>(received[i].value), Pair(), "record in an any");
    } else if (own->kind() == IN_CORBA(tk_enum)) {
      Require(ExtractSimple<IN_VEK(severity)>(received[i].value) == IN_VEK(sev_fatal), "enum");
    } else {
      RequireSame(received[i], sample[i], "property");
    }
  }
}

template <class T>
T* OnHeap(T value) {
  return new T(std::move(value));
}

class BatchServant : public SKELETON(VEKs, Batch) {
  void Process(const peer::Batch::BatchInStream& requests,
               OUT_OF_MODULE(VEKs, Batch::BatchOutStream) replies) override {
    RequireSame(requests, Requests(), "requests");
    replies = OnHeap(Replies());
  }
  void free() override {}
};

class IteratorServant : public SKELETON(VEKi, InfoObjectWireIterator_WPN4) {
  WChar* getQueryString() override { return Wide(kBeyondBmp); }
  bool moreData() override { throw Refusal(); }
  void free() override {}

  Long getNextBatch(OUT_OF_MODULE(VEKi, InfoWireObjects) objects, bool& more) override {
    objects = OnHeap(ObjectsWithProperties());
    more = true;
    return -1;
  }

  // The argument is taken for the number of objects wanted.
  Long getNextBatchEx3(Long count, OUT_OF_MODULE(VEKi, InfoWireObjects3) objects,
                       bool& more) override {
    objects = count == kBatchSize ? OnHeap(m_batch) : OnHeap(ObjectsWithText(count));
    more = true;
    return count;
  }

  Long getNextBatch_WPN4(Long version, OUT_OF_MODULE(VEKi, InfoWireObjects_WPN4) objects,
                         bool& more) override {
    objects = OnHeap(ObjectsWithOctets());
    more = false;
    return version;
  }

  const IN_MODULE(VEKi, InfoWireObjects3) m_batch = ObjectsWithText(kBatchSize);
};

// Expects constructed values inside anys, where the two mappings name some types differently.
class ListenerServant : public SKELETON(VEKi, InfoCollectionListener) {
  void push(Long, const Objects& objects) override {
    const auto& bag = objects[0].propBag;
    RequireSampleProperties(Extract<IN_VEK(SeqProperty)>(bag[0].value));
    RequireSame(Extract<Batch::BatchOutStream>(bag[1].value), Replies(), "unions in an any");
    RequireSame(Extract<IN_VEK(SeqNames)>(bag[2].value), Names(), "names in an any");

    const auto& received = Extract<IN_VEK(SeqTypeCode)>(bag[3].value);
    const auto own = TypeCodes();
    Require(received.length() == own.length(), "number of type codes");
    for (IN_CORBA(ULong) i = 0; i < own.length(); ++i) {
      Require(received[i]->equal(own[i]), "type code");
    }

    EventPtr event = nullptr;
    Require((bag[4].value >>= event) && event->timecode() == 7, "reference in an any");
  }
  void free() override {}
};

class ChannelServant : public SKELETON(VEKcc, ConfChannel) {
  void Create(const OctetSequence& parameters, const OctetSequence& key, const OctetSequence& party,
              OUT_OF_VEK(SeqOctet) serverKey, OUT_OF_VEK(SeqOctet) serverParty,
              IN_CORBA(LongLong) & channelId) override {
    RequireSame(parameters, Octets(1), "parameters");
    serverKey = OnHeap(party);
    serverParty = OnHeap(key);
    channelId = kChannelId;
  }
};

template <Long Timecode>
class EventServant : public EventSkeleton {
  Long timecode() override { return Timecode; }
  EventPtr parent() override {
    if constexpr (Timecode > 7) return Publish<EventServant<Timecode - 1>>();
    return Event::_nil();
  }
};

// With no reply to carry its verdict, it writes a line.
class PingerServant : public PingerSkeleton {
  void Ping(Long) override {}
  void PingEx(const SeqSessionIds& ids) override {
    const bool isSample = ids.length() == 1 && ids[0].in() == WideString(kBeyondBmp);
    std::cout << (isSample ? "pinged" : "wrong ids") << std::endl;
  }
};

void CallUnions(IN_MODULE(VEKs, Batch_ptr) batch) {
  Batch::BatchOutStream_var replies;
  batch->Process(Requests(), replies.out());
  RequireSame(replies.in(), Replies(), "replies");
}

void CallRecords(IteratorPtr iterator) {
  bool more = false;
  IN_MODULE(VEKi, InfoWireObjects_var) first;
  Require(iterator->getNextBatch(first.out(), more) == -1 && more, "first result");
  auto sample = ObjectsWithProperties();
  for (IN_CORBA(ULong) i = 0; i < first->length(); ++i) {
    RequireSampleProperties(first[i].propBag);
    first[i].propBag.length(0);
    sample[i].propBag.length(0);
  }
  RequireSame(first.in(), sample, "objects with properties");

  IN_MODULE(VEKi, InfoWireObjects_WPN4_var) second;
  Require(iterator->getNextBatch_WPN4(1400, second.out(), more) == 1400 && !more, "second result");
  RequireSame(second.in(), ObjectsWithOctets(), "objects with octets");

  Require(WideText(iterator->getQueryString()).in() == WideString(kBeyondBmp), "wide text");
}

auto ReadBatch(IteratorPtr iterator, Long count) {
  bool more = false;
  IN_MODULE(VEKi, InfoWireObjects3_var) objects;
  iterator->getNextBatchEx3(count, objects.out(), more);
  Require(more && static_cast<Long>(objects->length()) == count, "batch");
  return objects._retn();
}

void CallBatch(IteratorPtr iterator) {
  IN_MODULE(VEKi, InfoWireObjects3_var) objects = ReadBatch(iterator, kBatchSize);
}

void CallHugeBatch(IteratorPtr iterator) {
  IN_MODULE(VEKi, InfoWireObjects3_var) objects = ReadBatch(iterator, kFiftyMegabytes);
  const auto sample = Encode(ObjectsWithText(kFiftyMegabytes));
  Require(sample.size() > 50'000'000 && Encode(objects.in()) == sample, "objects with text");
}

void CallRefused(IteratorPtr iterator) {
  try {
    iterator->moreData();
  } catch (const Abuse& abuse) {
    const Abuse sample = Refusal();
    Require(abuse.errCode == sample.errCode, "code");
    Require(abuse.details.in() == WideString(u"try <other>"), "details");
    RequireSame(abuse.messages, sample.messages, "messages");
    RequireSame(Extract<BatchError>(abuse.supplErrInfo), PartialFailure(), "supplement");
    return;
  }
  Require(false, "success");
}

void CallAnys(IN_MODULE(VEKi, InfoCollectionListener_ptr) listener) {
  const IN_VEK(VEKEvent_var) callback = Publish<EventServant<7>>();
  Objects objects = ObjectsWithProperties();
  objects[0].propBag = SequenceOf<IN_VEK(SeqProperty)>(
      Property(u"bag", Properties()), Property(u"replies", Replies()), Property(u"names", Names()),
      Property(u"types", TypeCodes()), Property(u"callback", callback.in()));
  listener->push(1, objects);
}

void CallChannel(IN_MODULE(VEKcc, ConfChannel_ptr) channel) {
  IN_VEK(SeqOctet_var) key, party;
  IN_CORBA(LongLong) id = 0;
  channel->Create(Octets(1), Octets(2), Octets(3), key.out(), party.out(), id);
  RequireSame(key.in(), Octets(3), "key");
  RequireSame(party.in(), Octets(2), "party");
  Require(id == kChannelId, "channel id");
}

void CallAttributes(EventPtr event) {
  const IN_VEK(VEKEvent_var) parent = event->parent();
  const IN_VEK(VEKEvent_var) grandparent = parent->parent();
  Require(parent->timecode() == 7 && IN_CORBA(is_nil)(grandparent), "parents");
}

void CallSmall(EventPtr event) { Require(event->timecode() == 7, "time code"); }

void CallOneway(PingerEx_ptr pinger) {
  pinger->PingEx(SequenceOf<SeqSessionIds>(Wide(kBeyondBmp)));
}

#ifdef STOCK_MAPPING
// Sends its callers on to a servant of class Target. Our own servers never forward.
template <class Target>
class ForwardingServant : public EventSkeleton {
  Long timecode() override {
    std::cout << "forwarded" << std::endl;
    throw omniORB::LOCATION_FORWARD(Publish<Target>(), false);
  }
  EventPtr parent() override { return Event::_nil(); }
};

class EndlessServant : public ForwardingServant<EndlessServant> {};
#endif

struct Scenario {
  std::function<Object()> serve;
  std::function<void(Object, int times)> call;
};

template <class Servant, class Interface>
Scenario Between(auto* call) {
  return {Publish<Servant>, [call](Object object, int times) {
            auto* narrowed = Interface::_narrow(object);
            const IN_CORBA(Object_var) holder = narrowed;
            Require(!IN_CORBA(is_nil)(narrowed), "interface");
            while (times-- > 0) call(narrowed);
          }};
}

const std::map<std::string, Scenario> kScenarios = {
    {"anys", Between<ListenerServant, IN_MODULE(VEKi, InfoCollectionListener)>(CallAnys)},
    {"attributes", Between<EventServant<8>, Event>(CallAttributes)},
    {"batch", Between<IteratorServant, Iterator>(CallBatch)},
    {"channel", Between<ChannelServant, IN_MODULE(VEKcc, ConfChannel)>(CallChannel)},
    {"huge_batch", Between<IteratorServant, Iterator>(CallHugeBatch)},
    {"oneway", Between<PingerServant, PingerEx>(CallOneway)},
    {"records", Between<IteratorServant, Iterator>(CallRecords)},
    {"refusal", Between<IteratorServant, Iterator>(CallRefused)},
    {"small", Between<EventServant<7>, Event>(CallSmall)},
    {"unions", Between<BatchServant, Batch>(CallUnions)},
#ifdef STOCK_MAPPING
    {"forward", Between<ForwardingServant<EventServant<7>>, Event>(CallSmall)},
    {"endless_forward", Between<EndlessServant, Event>(CallSmall)},
#endif
};

std::string Answer(const std::string& line) try {
  std::string command, name, reference;
  int times = 0;
  std::istringstream(line) >> command >> name >> reference >> times;
  const Scenario& scenario = kScenarios.at(name);
  if (command == "serve") {
    const IN_CORBA(Object_var) servant = scenario.serve();
    return IN_CORBA(String_var)(Orb()->object_to_string(servant)).in();
  }
  const IN_CORBA(Object_var) target = Orb()->string_to_object(reference.c_str());
  scenario.call(target, times);
  return "ok";
} catch (const std::exception& error) {
  return error.what();
#ifdef STOCK_MAPPING
} catch (const CORBA::Exception& error) {
  return error._name();
#endif
}

}  // namespace
}  // namespace peer

int main() {
  for (std::string line; std::getline(std::cin, line);)
    std::cout << peer::Answer(line) << std::endl;
}
