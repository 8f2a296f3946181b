// Service, protocol and host databases. Host names are resolved on a helper
// thread, because a resolver that does not answer would otherwise freeze
// the window for its whole time-out.
#include "platform/sockets/blocking_wait.h"
#include "platform/sockets/sockets.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Consulted by SockServicePort alone; protocol and host look-ups go on when it is off.
bool useServiceDatabase = true;

// What the helper thread hands back; it outlives an abandoned wait.
struct HostLookup {
  std::string host;
  int family = AF_INET;
  // Set after addresses is filled. The waiting thread reads addresses only once it has seen true
  // here, so the list needs no lock.
  std::atomic<bool> done{false};
  std::vector<SockAddress> addresses;
};

// IPv4 is turned into a host-order number, while IPv6 keeps its 16 bytes in network order. The
// port stays 0 for the caller to fill in.
SockAddress FromAddrInfo(const addrinfo &entry) {
  SockAddress address{SOCK_FAMILY_IPV4, 0, 0, {}};
  if (entry.ai_family == AF_INET6) {
    address.family = SOCK_FAMILY_IPV6;
    memcpy(address.address6, &reinterpret_cast<const sockaddr_in6 *>(entry.ai_addr)->sin6_addr,
           sizeof address.address6);
  } else {
    address.address = ntohl(reinterpret_cast<const sockaddr_in *>(entry.ai_addr)->sin_addr.s_addr);
  }
  return address;
}

void ResolveOnHelper(const std::shared_ptr<HostLookup> &lookup) {
  addrinfo hints{};
  hints.ai_family = lookup->family;
  // Without a socket type getaddrinfo would list the same address once for each type. A failed
  // look-up just leaves addresses empty, which Resolve reports.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *results = nullptr;
  if (getaddrinfo(lookup->host.c_str(), nullptr, &hints, &results) == 0)
    for (const addrinfo *entry = results; entry != nullptr; entry = entry->ai_next)
      if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6)
        lookup->addresses.push_back(FromAddrInfo(*entry));
  if (results != nullptr)
    freeaddrinfo(results);
}

// The look-up on a helper thread; false when the wait did not end by it.
// A resolver that never answers is left behind when the limit passes.
bool Resolve(const std::shared_ptr<HostLookup> &lookup, int64_t limit) {
  int waited = WaitForWork([&] { return lookup->done.load(); },
                           [lookup](std::function<void()> wake) {
                             // The thread holds its own share of lookup, so it can finish after
                             // the caller has given up. done must be set before wake: WaitForWork
                             // checks it once woken and would report EINTR if it were still false.
                             std::thread([lookup, wake] {
                               ResolveOnHelper(lookup);
                               lookup->done = true;
                               wake();
                             }).detach();
                           },
                           limit);
  if (waited < 0 || lookup->addresses.empty()) {
    // errno already tells a cancel apart; an unknown name has no errno.
    if (waited == 0)
      errno = ENOENT;
    return false;
  }
  return true;
}

} // namespace

uint16_t SockServicePort(const char *service, const char *protocol) {
  if (!useServiceDatabase)
    return 0;
  servent entry{};
  servent *result = nullptr;
  char buffer[1024];
  // An unknown service can return 0 with a null result, so both are tested. An entry too large for
  // buffer also counts as unknown.
  if (getservbyname_r(service, protocol, &entry, buffer, sizeof buffer, &result) != 0 ||
      result == nullptr)
    return 0;
  // s_port is an int holding a 16-bit value in network order, so it is narrowed before the swap:
  // on a little-endian machine port 21 arrives as 0x1500.
  return ntohs(static_cast<uint16_t>(result->s_port));
}

void SockUseServiceDatabase(bool use) { useServiceDatabase = use; }

// Failure is -1 because 0 is a valid protocol number.
int SockProtocolNumber(const char *protocol) {
  protoent entry{};
  protoent *result = nullptr;
  char buffer[1024];
  if (getprotobyname_r(protocol, &entry, buffer, sizeof buffer, &result) != 0 ||
      result == nullptr)
    return -1;
  return result->p_proto;
}

bool SockResolveHost(const char *host, uint32_t *address) {
  auto lookup = std::make_shared<HostLookup>();
  lookup->host = host;
  // The limit of 0 waits until the resolver answers or a cancel comes. The default family AF_INET
  // makes the first entry IPv4, and Resolve succeeds only with at least one entry.
  if (!Resolve(lookup, 0))
    return false;
  *address = lookup->addresses.front().address;
  return true;
}

int SockResolveHostAll(const char *host, SockAddress *addresses, int max, int64_t limit) {
  auto lookup = std::make_shared<HostLookup>();
  lookup->host = host;
  lookup->family = AF_UNSPEC;
  // Only a time-out gives -1; a cancel and an unknown name both give 0. Addresses beyond max are
  // dropped.
  if (!Resolve(lookup, limit))
    return errno == ETIMEDOUT ? -1 : 0;
  int count = 0;
  for (const SockAddress &address : lookup->addresses)
    if (count < max)
      addresses[count++] = address;
  return count;
}

bool SockParseNumeric(const char *text, SockAddress *address) {
  *address = SockAddress{SOCK_FAMILY_IPV4, 0, 0, {}};
  in6_addr parsed6{};
  if (inet_pton(AF_INET6, text, &parsed6) == 1) {
    address->family = SOCK_FAMILY_IPV6;
    memcpy(address->address6, &parsed6, sizeof address->address6);
    return true;
  }
  // The family set at the top already says IPv4, so only the number is filled in.
  return SockParseAddress(text, &address->address);
}

void SockFormatNumeric(const SockAddress &address, char *text, size_t size) {
  if (address.family != SOCK_FAMILY_IPV6) {
    SockFormatAddress(address.address, text, size);
    return;
  }
  char buffer[INET6_ADDRSTRLEN] = "";
  inet_ntop(AF_INET6, address.address6, buffer, sizeof buffer);
  snprintf(text, size, "%s", buffer);
}

bool SockParseAddress(const char *text, uint32_t *address) {
  in_addr parsed{};
  // inet_aton also takes short forms: "10.1" puts 1 into the low 24 bits and gives 0x0A000001.
  if (inet_aton(text, &parsed) == 0)
    return false;
  *address = ntohl(parsed.s_addr);
  return true;
}

void SockFormatAddress(uint32_t address, char *text, size_t size) {
  // Expects host order, highest byte first: 0x0A000102 prints the parts 10, 0, 1 and 2.
  snprintf(text, size, "%u.%u.%u.%u", (address >> 24) & 255, (address >> 16) & 255,
           (address >> 8) & 255, address & 255);
}
