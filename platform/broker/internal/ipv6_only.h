#pragma once

namespace broker {

// omniORB's listener on "::" takes IPv4 connections as well. An endpoint of this transport is a
// plain one that does not.
inline constexpr char kIpv6OnlyTransport[] = "v6only";

// Once, before omniORB starts.
void AddIpv6OnlyTransport();

}  // namespace broker
