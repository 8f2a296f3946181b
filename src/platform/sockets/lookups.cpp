// Service, protocol and host databases. Host names are resolved on a helper
// thread, because a resolver that does not answer would otherwise freeze
// the window for its whole time-out.
#include "platform/sockets/blocking_wait.h"
#include "platform/sockets/sockets.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <netdb.h>
#include <string>
#include <thread>

namespace {

bool useServiceDatabase = true;

// What the helper thread hands back; it outlives an abandoned wait.
struct HostLookup {
  std::string host;
  std::atomic<bool> done{false};
  bool found = false;
  uint32_t address = 0;
};

void ResolveOnHelper(const std::shared_ptr<HostLookup> &lookup) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *results = nullptr;
  if (getaddrinfo(lookup->host.c_str(), nullptr, &hints, &results) == 0 && results != nullptr) {
    const auto *first = reinterpret_cast<const sockaddr_in *>(results->ai_addr);
    lookup->address = ntohl(first->sin_addr.s_addr);
    lookup->found = true;
  }
  if (results != nullptr)
    freeaddrinfo(results);
}

} // namespace

uint16_t SockServicePort(const char *service, const char *protocol) {
  if (!useServiceDatabase)
    return 0;
  servent entry{};
  servent *result = nullptr;
  char buffer[1024];
  if (getservbyname_r(service, protocol, &entry, buffer, sizeof buffer, &result) != 0 ||
      result == nullptr)
    return 0;
  return ntohs(static_cast<uint16_t>(result->s_port));
}

void SockUseServiceDatabase(bool use) { useServiceDatabase = use; }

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
  int waited = WaitForWork([&] { return lookup->done.load(); },
                           [lookup](std::function<void()> wake) {
                             std::thread([lookup, wake] {
                               ResolveOnHelper(lookup);
                               lookup->done = true;
                               wake();
                             }).detach();
                           });
  if (waited < 0 || !lookup->found) {
    // errno already tells a cancel apart; an unknown name has no errno.
    if (waited == 0)
      errno = ENOENT;
    return false;
  }
  *address = lookup->address;
  return true;
}

bool SockParseAddress(const char *text, uint32_t *address) {
  in_addr parsed{};
  if (inet_aton(text, &parsed) == 0)
    return false;
  *address = ntohl(parsed.s_addr);
  return true;
}

void SockFormatAddress(uint32_t address, char *text, size_t size) {
  snprintf(text, size, "%u.%u.%u.%u", (address >> 24) & 255, (address >> 16) & 255,
           (address >> 8) & 255, address & 255);
}
