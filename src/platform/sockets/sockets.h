// Blocking IPv4 and IPv6 sockets for the program's network clients. A call that has
// to wait runs the user interface's event loop meanwhile, so windows stay
// alive and timers fire; a handler that runs during the wait can cancel the
// call, which then fails at once. Errors are the system's errno values.
#pragma once

#include <cstddef>
#include <cstdint>

// 16-bit handles; kNoSocket (all bits set) is "no socket".
using SocketHandle = uint16_t;
constexpr SocketHandle kNoSocket = 0xFFFF;

// Address family and socket kinds, with the numbers the program's
// callers use.
constexpr uint16_t SOCK_FAMILY_IPV4 = 2;
constexpr uint16_t SOCK_FAMILY_IPV6 = 23;
constexpr int SOCK_KIND_STREAM = 1;
constexpr int SOCK_KIND_DATAGRAM = 2;
// Receive flag: look at waiting data without taking it.
constexpr int SOCK_PEEK = 2;
// Socket option level and the one option the program sets.
constexpr int SOCK_LEVEL_SOCKET = 0xFFFF;
constexpr int SOCK_OPTION_OOBINLINE = 0x0100;
// Shutdown directions.
constexpr int SOCK_SHUT_BOTH = 2;

// An endpoint. IPv4 in host byte order (127.0.0.1 is 0x7F000001); IPv6
// in address6, in network byte order, with the family SOCK_FAMILY_IPV6.
struct SockAddress {
  uint16_t family;
  uint16_t port;
  uint32_t address;
  uint8_t address6[16];
};

// The most addresses a look-up hands back.
constexpr int SOCK_MAX_ADDRESSES = 16;
// Room for the text of any address of either family.
constexpr size_t SOCK_ADDRESS_TEXT = 48;

// The error number of the last failed call (errno values; EINTR for a
// cancelled call, EINPROGRESS for a call made while another one waits).
int SockLastError();

// Closes every socket still open; calls after it work again.
void SockCleanup();

// Service database: the port of a service name for a protocol, or 0 when
// the database does not know it.
uint16_t SockServicePort(const char *service, const char *protocol);
// For tests: behave as a system whose service database is empty.
void SockUseServiceDatabase(bool use);
// Protocol database: the number of a protocol name, or -1.
int SockProtocolNumber(const char *protocol);
// Resolves a host name to its first IPv4 address; the look-up runs on a
// helper thread while the event loop runs. False when the name is unknown
// or the call was cancelled (the look-up is then abandoned).
bool SockResolveHost(const char *host, uint32_t *address);
// Every address of a host name (or numeric address of either family), in
// the resolver's order, into addresses (port 0); their count, 0 when the
// name is unknown or the call was cancelled, -1 when the resolver had not
// answered within limit milliseconds (0: no limit).
int SockResolveHostAll(const char *host, SockAddress *addresses, int max, int64_t limit);
// Dotted IPv4 text to an address; false when the text is not one.
bool SockParseAddress(const char *text, uint32_t *address);
// Numeric text of either family (dotted IPv4, or an IPv6 literal without
// brackets) to an address with port 0; false when the text is neither.
bool SockParseNumeric(const char *text, SockAddress *address);
// The dotted form of an address into text (at least 16 bytes).
void SockFormatAddress(uint32_t address, char *text, size_t size);
// The numeric text of an address of either family (at least
// SOCK_ADDRESS_TEXT bytes), without brackets or port.
void SockFormatNumeric(const SockAddress &address, char *text, size_t size);
// This machine's own name as the system knows it; "" when it has none.
void SockMachineName(char *text, size_t size);

// A call that waits takes a limit in milliseconds (0: none) for that call
// alone; when it passes, the call fails with ETIMEDOUT.

SocketHandle SockCreate(int kind, int protocol, uint16_t family = SOCK_FAMILY_IPV4);
// Each returns 0 on success, -1 on failure.
int SockConnect(SocketHandle s, const SockAddress &peer, int64_t limit = 0);
int SockBind(SocketHandle s, const SockAddress &local);
int SockListen(SocketHandle s, int backlog);
int SockLocalAddress(SocketHandle s, SockAddress *local);
int SockPeerAddress(SocketHandle s, SockAddress *peer);
// A value of length 2 is taken as a 16-bit integer, the size the
// program's flags have.
int SockSetOption(SocketHandle s, int level, int option, const void *value, int length);
int SockShutdown(SocketHandle s, int how);
int SockClose(SocketHandle s);
// Waits for a connection; kNoSocket on failure.
SocketHandle SockAccept(SocketHandle s, SockAddress *peer, int64_t limit = 0);
// Sends at least one byte of data (waiting until the socket takes some);
// returns the count taken, or -1.
int SockSend(SocketHandle s, const void *data, int length, int64_t limit = 0);
// Receives what is there (waiting until something is), up to length bytes;
// 0 when the peer has closed, -1 on failure.
int SockRecv(SocketHandle s, void *buffer, int length, int flags, int64_t limit = 0);
// Ends the sending side and waits until the peer has acknowledged every
// byte sent: data taken by SockSend may still be on its way. Fails with
// ETIMEDOUT when nothing more is acknowledged for idleLimit milliseconds
// (0: no limit), EINTR when cancelled.
int SockDrain(SocketHandle s, int64_t idleLimit);

// Whether a call is waiting, and the cancel of that call (a handler that
// runs during the wait calls it). False when no call was waiting.
bool SockIsBlocking();
bool SockCancelBlockingCall();

// The system descriptor behind s for the platform's own layers (TLS), or
// -1 when s is not open.
int SockDescriptor(SocketHandle s);
