#include <gmock/gmock.h>

#include "platform/base/environment.h"
#include "platform/base/socket.h"
#include "platform/broker/properties.h"
#include "support/captured_log.h"
#include "support/fake_resolver.h"
#include "support/loopback.h"
#include "support/own_process.h"
#include "veklibhelper/listening_port_report.h"

namespace {

// It chooses where this process listens, which the broker takes from its first use of the network.
const test_support::OwnProcess kOwnProcess("PortReport.TakesTheBrokersEndpoints");

using namespace Nimbra500;
using namespace Veklibhelper500;
using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;

class PortReport : public testing::Test {
 protected:
  PortReport() {
    resolver.Add("db", {"10.0.0.1", "fd00::1"}, "db.example.com");
    resolver.SetLocalHostName("db");
    report.setServerDisplayName(u"Cache");
  }

  LogRecord Emit(bool isFailing = false) {
    report.emitReport(isFailing);
    return log.Records(CapturedLog::Kind::kEvent).at(m_emitted++);
  }
  std::string EmittedText() { return Emit().message.c_str(); }

  CapturedLog log;
  test_support::FakeResolver resolver;
  ListeningPortReport report{u"Label"};

 private:
  std::size_t m_emitted = 0;
};

TEST_F(PortReport, ListsNamesAndAddressesOnceEach) {
  report.addPortRangeAllocation(true, 6400, 6410);
  report.addPortRangeAllocation(true, 6400, 6410);
  report.addPortAllocation(false, u"localhost", CZQSocket::kIPv6, 80);
  report.addPortAllocation(false, u"nowhere", CZQSocket::kIPv4, 81);

  const LogRecord event = Emit();
  EXPECT_EQ(event.message,
            "Listening ports of Cache\nLabel\n"
            "Listening on: db.example.com:6400 - 6410, db:6400 - 6410\n"
            "Resolved to: 10.0.0.1:6400 - 6410, [fd00::1]:6400 - 6410\n"
            "Could not listen on: [::1]:80, localhost:80, nowhere:81");
  EXPECT_EQ(event.category, 2);
  EXPECT_EQ(event.messageId, 33000u);
  EXPECT_THAT(log.Assertions(), IsEmpty());
}

TEST_F(PortReport, TheLevelFollowsWhatFailed) {
  const ListeningPortReport blank = report;
  report.addPortRangeAllocation(true, 9, 8);
  EXPECT_THAT(EmittedText(), EndsWith("Resolved to: 10.0.0.1:9, [fd00::1]:9"));
  EXPECT_EQ(Emit(true).level, 3);
  report.addPortAllocation(false, 2);
  EXPECT_EQ(Emit(false).level, 2);
  EXPECT_EQ(Emit(true).level, 0);

  report = blank;
  report.addPortAllocation(false, 2);
  EXPECT_EQ(Emit(false).level, 0);
}

TEST_F(PortReport, WhatCannotBeRecordedLeavesItEmpty) {
  report.addPortAllocation(true, u"localhost", 10, 80);
  report.addPortAllocation(CORBA_TRANSIENT());
  report.addPortAllocationFromBOA({});
  report.addPortAllocationFromIOR(u"corbaloc::db:1/key");
  resolver.SetLocalHostName("");
  report.addPortAllocation(true, u"", CZQSocket::kIPv4, 80);

  const LogRecord event = Emit(true);
  EXPECT_EQ(event.message, "Listening ports of Cache\nLabel");
  EXPECT_EQ(event.level, 3);
  EXPECT_THAT(log.Assertions(), ElementsAre("Unrecognized family code. family = 10", "", "",
                                            "There are no port allocations to report."));
}

TEST_F(PortReport, IsOnlyTracedWithoutADisplayName) {
  for (const char16_t* setting : {u"TX_TRACE_PROCESS=Named", u"TX_TRACE_PROCESS="}) {
    SEnv::PutEnv(setting);
    ListeningPortReport fresh;
    fresh.addPortAllocation(true, 80);
    fresh.emitReport(false);
  }
  EXPECT_EQ(log.Count(CapturedLog::Kind::kTrace, "Port Allocation Report: "), 2u);
  EXPECT_THAT(log.Events(), ElementsAre(testing::StartsWith("Listening ports of Named\n")));
}

TEST_F(PortReport, TakesTheBrokersEndpoints) {
  const test_support::ReservedPort port;
  OBProperties::instance()->setProperty("ooc.boa.host", "127.0.0.1");
  OBProperties::instance()->setProperty("ooc.boa.port", std::to_string(port.Port()));
  const CORBA_ORB_var orb = CORBA_ORB_init();
  report.addPortAllocationFromBOA(orb->BOA_init());

  const CORBA_Object_var remote = orb->string_to_object("corbaloc::10.9.9.9:99/key");
  const CORBA_String_var ior = orb->object_to_string(remote);
  report.addPortAllocationFromIOR(ToSWCharString(ior.in()));

  CORBA_COMM_FAILURE failure;
  failure._OB_setEndpoint("db", 7, CZQSocket::kIPv4);
  report.addPortAllocation(failure);

  const std::string endpoints = "10.9.9.9:99, 127.0.0.1:" + std::to_string(port.Port());
  EXPECT_THAT(EmittedText(), EndsWith("Listening on: " + endpoints + "\nResolved to: " + endpoints +
                                      "\nCould not listen on: 10.0.0.1:7, db.example.com:7, db:7"));
}

}  // namespace
