/*
 * Checks that a log context travels with a call as a service context and comes back with the
 * reply. The first tests send scripts through one or two Peer servers, where "mark=" appends to
 * the context and "context" returns it. The last two drive a TraceInterceptor directly, with
 * request objects made by hand, to pin down the bytes it writes and accepts.
 */
#include "fixture.h"
#include "platform/base/logger.h"
#include "support/loopback.h"
#include "veklibhelper/TraceInterceptor.h"

namespace {

using namespace PortableInterceptor;
using testing::ElementsAre;

// The request and the reply carry the context under different ids, so the tests look each up by
// its own.
constexpr IOP_ServiceId kRequestId = 4096;
constexpr IOP_ServiceId kReplyId = 4097;

std::string Context() { return ToSAnsiString(SLogger::GetLogContext()).c_str(); }

// Turns a reply or an exception into text, so that one comparison covers normal and failing calls.
std::string Outcome(Store* store, const std::string& script) {
  try {
    return Command(store, script.c_str());
  } catch (const CORBA_Exception& exception) {
    return exception._type_id();
  }
}

TEST(TraceContext, GoesThroughTwoServersAndBackOnEveryKindOfReply) {
  const Host host;
  Peer first;
  Peer second;
  const OBObjVar<Store> store = StoreAt(first.reference);
  // The first server appends "/ö" and passes the rest on to the second, which appends "/日本" and
  // then runs the ending.
  const std::string route = "mark=/ö " + second.Via() + "mark=/日本 ";

  // Each length ends the reply's contexts at another alignment.
  for (std::string start = "😀"; start.size() < 21; start += 'x') {
    // The start grows from 4 to 20 bytes and the route adds 10, so the returned context is 14 to
    // 30 bytes long.
    const std::string whole = start + "/ö/日本";
    const std::pair<const char*, std::string> endings[] = {
        {"context", whole}, {"refuse", Refused::_OB_id}, {"forbid", CORBA_NO_PERMISSION::_OB_id}};
    for (const auto& [ending, outcome] : endings) {
      // Set again for each ending, because the previous reply has left the longer context in
      // place.
      SLogger::SetLogContext(ToSWCharString(start));
      EXPECT_EQ(Outcome(store, route + ending), outcome);
      EXPECT_EQ(Context(), whole) << ending;
    }
  }

  // Nothing of those calls sticks to the servers' threads.
  SLogger::SetLogContext({});
  EXPECT_EQ(Outcome(store, second.Via() + "context"), "");
}

TEST(TraceContext, IsNeitherSentNorReadWithoutInterceptors) {
  Peer usual;
  Peer without({"-nointerceptors"});
  // Here the mark is never sent; in the next line it is sent, but the receiver does not read it.
  EXPECT_EQ(without.process.Ask("mark=a " + usual.Via() + "context"), "");
  EXPECT_EQ(usual.process.Ask("mark=b " + without.Via() + "context"), "");
}

TEST(TraceContext, ACallThatGetsNoReplyIsClosedToo) {
  const Host host;
  // The temporary Peer ends with this statement, leaving a reference to a server that is gone.
  const std::string gone = Peer().reference;
  const test_support::LoopbackListener deaf;
  SLogger::SetLogContext(u"job");
  CapturedLog log;

  EXPECT_THROW(StoreAt(gone)->run("x"), CORBA_TRANSIENT);
  EXPECT_EQ(log.Count(CapturedLog::Kind::kTrace, "no context back"), 1u);
  // A oneway post to a listener that never answers must be closed like the failed call, raising
  // the count from 1 to 2.
  StoreAt("corbaloc::1.2@127.0.0.1:" + std::to_string(deaf.Port()) + "/key")->post(1);
  EXPECT_EQ(log.Count(CapturedLog::Kind::kTrace, "no context back"), 2u);
  EXPECT_EQ(Context(), "job");
}

TEST(TraceInterceptor, WritesUtf8WithATerminatorUnderItsTwoIds) {
  const OBObjVar<TraceInterceptor> interceptor = new TraceInterceptor;
  ClientRequestInfo request("run");
  ServerRequestInfo reply("run");
  interceptor->send_request(request);
  interceptor->send_reply(reply);
  // An empty context adds no entry at all, rather than one with empty data.
  EXPECT_EQ(request._OB_requestContexts().length() + reply._OB_replyContexts().length(), 0u);

  SLogger::SetLogContext(u"aé");
  interceptor->send_request(request);
  interceptor->send_exception(reply);
  for (const IOP_ServiceContext* context : {request.get_request_service_context(kRequestId),
                                            reply.get_reply_service_context(kReplyId)}) {
    ASSERT_TRUE(context);
    // 61 is "a", c3a9 is "é" in UTF-8, and 00 is the terminator.
    EXPECT_EQ(OBOctetsToAscii(context->context_data), "61c3a900");
  }
}

TEST(TraceInterceptor, ReadsAPeersDataUpToItsFirstZeroOrItsEnd) {
  const OBObjVar<TraceInterceptor> interceptor = new TraceInterceptor;
  // No terminator gives all of "ab", a zero cuts "610062" down to "a", and the invalid byte ff
  // becomes U+FFFD.
  for (const auto& [data, text] : {std::pair{"6162", "ab"}, {"610062", "a"}, {"61ff", "a\uFFFD"}}) {
    ServerRequestInfo request("run");
    request._OB_requestContexts().append({kRequestId, Octets(data)});
    interceptor->receive_request(request);
    EXPECT_EQ(Context(), text);
    interceptor->send_reply(request);

    // A different value first, so that the check below sees what the reply brought and not what
    // the request left.
    SLogger::SetLogContext(u"own");
    ClientRequestInfo call("run");
    call._OB_replyContexts().append({kReplyId, Octets(data)});
    interceptor->receive_reply(call);
    EXPECT_EQ(Context(), text);
  }

  CapturedLog log;
  ClientRequestInfo call("run");
  // An entry that is present but has no bytes is reported by an assertion, unlike an absent one.
  call._OB_replyContexts().append({kReplyId, {}});
  interceptor->receive_other(call);
  EXPECT_THAT(log.Assertions(), ElementsAre("Calling from receive_other,  service context id "
                                            "exists, but actual data is NULL!"));
}

}  // namespace
