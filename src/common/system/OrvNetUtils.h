// Host, address and port helpers.
// Threading: every function is reentrant and keeps no state.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

/// Makes a host safe to be followed by ":port": host names and IPv4
/// addresses (with or without a port), the empty text and texts that begin
/// with "[" pass unchanged; anything else is taken for an IPv6 address and
/// put in square brackets.
std::string addIPv6Brackets(std::string host);

/// True when nothing answers on the TCP port of the host. The test is a plain
/// TCP connect with a time-out of 250 ms: a refused or unanswered connect
/// means free, an accepted one means used (logged as "already used"). Any
/// other failure (a host that does not resolve, a network error) cannot tell
/// and gives false with a line saying why. TLS listeners are found the same
/// way, so `secure` changes nothing, and no TLS setting is touched. A port
/// below 1024 for a user other than root gives false without any traffic.
/// Failure lines are critical with `critical`, errors otherwise. Blocks for
/// at most about the time-out plus name resolution.
bool isPortAvailable(uint16_t port, const std::string& host, bool secure, bool critical);

/// The address without the password of its user information (the user name
/// stays): what log lines, the connect dialog and the configuration file may
/// show. An address without a password passes unchanged; one that cannot be
/// parsed passes only when it has no "@", else "(unreadable address)".
std::string urlWithoutPassword(const std::string& url);

}  // namespace orv
