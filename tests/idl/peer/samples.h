#pragma once

// Values that both ends of a call can build for themselves, each with its own generated types.
// Neighbouring fields differ, so that a slip in order or padding shows.

#include <utility>

#include "mapping.h"

namespace peer {

using Any = IN_CORBA(Any);
using Batch = IN_MODULE(VEKs, Batch);
using BatchError = IN_MODULE(VEKi, InfoStore)::BatchError;
using Abuse = IN_VEK(vek_abuse);

inline constexpr std::u16string_view kBeyondBmp = u"caf\u00E9 \u4E16 \U0001F600";

template <class Sequence, class Element>
void Append(Sequence& sequence, Element element) {
  sequence.length(sequence.length() + 1);
  sequence[sequence.length() - 1] = std::move(element);
}

template <class Sequence, class... Elements>
Sequence SequenceOf(Elements... elements) {
  Sequence sequence;
  (Append(sequence, std::move(elements)), ...);
  return sequence;
}

inline auto Names() {
  return SequenceOf<IN_VEK(SeqNames)>(Wide(u"a"), Wide(u""), Wide(kBeyondBmp));
}

// An odd number of them, so that what follows needs padding.
inline auto Octets(int first) { return SequenceOf<IN_VEK(SeqOctet)>(first, 0, 0xFF); }

inline IN_VEK(nameValuePair) Pair() {
  IN_VEK(nameValuePair) pair;
  pair.name = Wide(u"key");
  pair.value = Wide(kBeyondBmp);
  return pair;
}

template <class Value>
IN_VEK(property)
Property(std::u16string_view name, const Value& value) {
  IN_VEK(property) property;
  property.name = Wide(name);
  property.value <<= value;
  property.flag = 0x10003;
  return property;
}

inline auto Properties() {
  return SequenceOf<IN_VEK(SeqProperty)>(
      Property(u"short", IN_CORBA(Short){-2}), Property(u"double", 0.1),
      Property(u"flag", Any::from_boolean(true)), Property(u"big", IN_CORBA(LongLong){-1} << 40),
      Property(u"text", WideText(Wide(kBeyondBmp)).in()), Property(u"record", Pair()),
      Property(u"enum", IN_VEK(sev_fatal)), Property(u"nothing", Any()));
}

template <class Record>
Record WireObject(IN_CORBA(ULong) id) {
  Record object;
  object.uid = id;
  object.parentId = 0xFFFFFFF0;
  object.name = Wide(kBeyondBmp);
  object.objType = 0x8001;
  object.options = 3;
  if constexpr (requires { object.lastTimeStamp; }) object.lastTimeStamp = 4;
  return object;
}

inline auto ObjectsWithProperties() {
  auto object = WireObject<IN_MODULE(VEKi, info_wire_ob)>(1);
  object.propBag = Properties();
  Append(object.processingInfo, Property(u"last", IN_CORBA(ULong){9}));
  return SequenceOf<IN_MODULE(VEKi, InfoWireObjects)>(object, object);
}

// Each takes about 500 octets. Narrow text is not translated, whether or not it is UTF-8.
inline auto ObjectsWithText(IN_CORBA(ULong) count) {
  const std::string bag = "3\xC3\xA9\xFF" + std::string(440, 'p');
  IN_MODULE(VEKi, InfoWireObjects3) objects;
  objects.length(count);
  for (IN_CORBA(ULong) i = 0; i < count; ++i) {
    objects[i] = WireObject<IN_MODULE(VEKi, info_wire_ob3)>(i);
    objects[i].propBag = bag.c_str();
    objects[i].scheduleInfo = IN_CORBA(string_dup)("");
    objects[i].processingInfo = IN_CORBA(string_dup)("2:");
  }
  return objects;
}

inline auto ObjectsWithOctets() {
  auto object = WireObject<IN_MODULE(VEKi, info_wire_ob_wpn4)>(1);
  object.propBag = Octets(1);
  object.processingInfo = Octets(2);
  return SequenceOf<IN_MODULE(VEKi, InfoWireObjects_WPN4)>(object, object);
}

// Fills whichever of the rights batch's fields a record has.
template <class Record>
Record Rights() {
  Record record;
#define FILL(field, value) \
  if constexpr (requires { record.field; }) record.field = value
  FILL(RightID, 1);
  FILL(GroupID, Wide(u"group"));
  FILL(ObjectID, Wide(kBeyondBmp));
  FILL(ObjectType, Wide(u"type"));
  FILL(Grant, true);
  FILL(RightValue, 2);
  FILL(RightString, Wide(u"right"));
  FILL(CallType, Batch::RemoveRightInTAG);
  FILL(Index, 3);
  FILL(Reason, 4);
  FILL(MinRight, 5);
  FILL(MaxRight, 6);
  FILL(AggregateParentObject, true);
  FILL(AggregateParentGroup, false);
  FILL(Principals, SequenceOf<IN_VEK(SeqNVPair)>(Pair()));
  FILL(Progids, Names());
  FILL(Denied, true);
  FILL(PrincipalID, Wide(u"who"));
  FILL(Allowed, true);
  FILL(Value, 7);
#undef FILL
  if constexpr (requires { record.Right.length(); }) {
    record.Right = Names();
  } else if constexpr (requires { record.Right; }) {
    record.Right = 1;
  }
  if constexpr (requires { record.Elements; }) {
    const auto element = Rights<std::remove_cvref_t<decltype(record.Elements[0])>>();
    Append(record.Elements, element);
    Append(record.Elements, element);
  }
  return record;
}

template <class Chunk, class Record>
Chunk ChunkOf(void (Chunk::*set)(const Record&)) {
  Chunk chunk;
  (chunk.*set)(Rights<Record>());
  return chunk;
}

// One chunk for each branch, in the order of the tags.
inline auto Requests() {
  using In = Batch::BatchInChunk;
  return SequenceOf<Batch::BatchInStream>(
      ChunkOf(&In::LoadCacheBool), ChunkOf(&In::LoadCacheDWord), ChunkOf(&In::LoadCacheString),
      ChunkOf(&In::AdmLoadCacheBool), ChunkOf(&In::AdmLoadCacheDWord),
      ChunkOf(&In::AdmLoadCacheString), ChunkOf(&In::GrantRightBool), ChunkOf(&In::GrantRightDWord),
      ChunkOf(&In::GrantRightString), ChunkOf(&In::RemoveRight), ChunkOf(&In::GetPrincipals),
      ChunkOf(&In::GetProgIdsWithCustomRights), ChunkOf(&In::CheckExplicitRightDeny),
      ChunkOf(&In::AdmLoadCacheExplicitBool), ChunkOf(&In::AdmLoadCacheExplicitDWord));
}

inline auto Replies() {
  using Out = Batch::BatchOutChunk;
  return SequenceOf<Batch::BatchOutStream>(
      ChunkOf(&Out::CallFailure), ChunkOf(&Out::RightInfo), ChunkOf(&Out::LoadCacheBool),
      ChunkOf(&Out::LoadCacheDWord), ChunkOf(&Out::LoadCacheString), ChunkOf(&Out::AdmRightInfo),
      ChunkOf(&Out::AdmLoadCacheBool), ChunkOf(&Out::AdmLoadCacheDWord),
      ChunkOf(&Out::AdmLoadCacheString), ChunkOf(&Out::Principals), ChunkOf(&Out::Progids),
      ChunkOf(&Out::Denied), ChunkOf(&Out::ExplicitBool), ChunkOf(&Out::ExplicitDWord));
}

inline BatchError PartialFailure() {
  BatchError error;
  Append(error.failedItems, 11);
  Append(error.failureCodes, -5);
  return error;
}

inline Abuse Refusal() {
  IN_VEK(message_union) message, argument;
  message.msgId({42039, 1});
  argument.msgString(Wide(kBeyondBmp));
  Any supplement;
  supplement <<= PartialFailure();
  return {10521, SequenceOf<IN_VEK(MessageSeq)>(message, argument),
          WideText(Wide(u"try <other>")).in(), supplement};
}

// Between them, these hold every kind of type code that the IDL has.
inline auto TypeCodes() {
  const auto share = [](IN_CORBA(TypeCode_ptr) type) {
    return IN_CORBA(TypeCode)::_duplicate(type);
  };
  return SequenceOf<IN_VEK(SeqTypeCode)>(
      share(TYPE_CODE(VEKi, InfoWireObjects)), share(TYPE_CODE(VEKi, InfoWireObjectsBatch3)),
      share(TYPE_CODE(VEKi, InfoWireObjectsBatch_WPN4)), share(TYPE_CODE(VEKi, InfoWireObjectIDs)),
      share(TYPE_CODE(VEKi, InfoObjectWireIteratorBatch3)), share(TYPE_CODE(VEKs, ERRCODE)),
      share(NESTED_TYPE_CODE(VEKi, InfoStore, BatchError)),
      share(NESTED_TYPE_CODE(VEKs, Batch, BatchInStream)),
      share(NESTED_TYPE_CODE(VEKs, Batch, BatchOutStream)), share(kAbuseType));
}

}  // namespace peer
