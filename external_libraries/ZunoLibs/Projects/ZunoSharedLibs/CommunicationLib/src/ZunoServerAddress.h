#pragma once

/// The IPv6 address of the web-interface server in the vehicle network: the first HTTP server
/// of every service listens on it, and the WebSocket connection manager uses it as its own.
/// In this build it is the IPv6 loopback address "::1".
extern const char* const TQ_ZUNO_SERVER_IP;
