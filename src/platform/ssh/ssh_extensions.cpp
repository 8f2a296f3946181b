// Requests of the server's extensions that the library does not send: the
// rename that replaces its target (posix-rename@openssh.com) and the
// server's limits (limits@openssh.com). A channel of the session's own
// carries them: the file transfer protocol's version exchange, then one
// request and its answer at a time.
#include "platform/ssh/ssh_state.h"

#include <cstdint>
#include <string>

namespace {

constexpr uint8_t kInit = 1;
constexpr uint8_t kVersion = 2;
constexpr uint8_t kStatus = 101;
constexpr uint8_t kExtended = 200;
constexpr uint8_t kExtendedReply = 201;
constexpr uint32_t kProtocolVersion = 3;
// An answer to a rename is a few dozen bytes; anything far larger is no answer.
constexpr uint32_t kLargestAnswer = 64 * 1024;

void PutNumber(std::string &out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutString(std::string &out, const std::string &text) {
  PutNumber(out, static_cast<uint32_t>(text.size()));
  out += text;
}

uint32_t NumberAt(const std::string &in, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<uint8_t>(in[at + i]);
  return value;
}

bool WritePacket(ssh_channel channel, uint8_t type, const std::string &payload) {
  std::string packet;
  PutNumber(packet, static_cast<uint32_t>(payload.size() + 1));
  packet.push_back(static_cast<char>(type));
  packet += payload;
  return ssh_channel_write(channel, packet.data(), static_cast<uint32_t>(packet.size())) ==
         static_cast<int>(packet.size());
}

bool ReadExactly(ssh_channel channel, std::string &into, uint32_t count) {
  into.assign(count, '\0');
  uint32_t done = 0;
  while (done < count) {
    int got = ssh_channel_read(channel, into.data() + done, count - done, 0);
    if (got <= 0)
      return false;
    done += static_cast<uint32_t>(got);
  }
  return true;
}

// One answer: its type and what follows the type.
bool ReadPacket(ssh_channel channel, uint8_t *type, std::string &payload) {
  std::string length;
  if (!ReadExactly(channel, length, 4))
    return false;
  uint32_t size = NumberAt(length, 0);
  if (size < 1 || size > kLargestAnswer || !ReadExactly(channel, payload, size))
    return false;
  *type = static_cast<uint8_t>(payload[0]);
  payload.erase(0, 1);
  return true;
}

ssh_channel OpenExtensionChannel(ssh_session session) {
  ssh_channel channel = ssh_channel_new(session);
  if (channel == nullptr)
    return nullptr;
  std::string version;
  PutNumber(version, kProtocolVersion);
  uint8_t type = 0;
  std::string answer;
  if (ssh_channel_open_session(channel) == SSH_OK &&
      ssh_channel_request_subsystem(channel, "sftp") == SSH_OK &&
      WritePacket(channel, kInit, version) && ReadPacket(channel, &type, answer) &&
      type == kVersion)
    return channel;
  ssh_channel_free(channel);
  return nullptr;
}

} // namespace

// Sends one extended request on the channel (opened on first use) and
// reads its answer; false, with the channel given up, when the answer is
// not the one to this request.
bool AskExtension(SshState *state, const std::string &name, const std::string &arguments,
                  uint8_t *type, std::string &answer) {
  if (state->extensions == nullptr)
    state->extensions = OpenExtensionChannel(state->session);
  if (state->extensions == nullptr)
    return false;
  uint32_t id = ++state->extensionRequests;
  std::string request;
  PutNumber(request, id);
  PutString(request, name);
  request += arguments;
  if (!WritePacket(state->extensions, kExtended, request) ||
      !ReadPacket(state->extensions, type, answer) || answer.size() < 4 || NumberAt(answer, 0) != id) {
    // Out of step with the server: a later request opens a new channel.
    ssh_channel_free(state->extensions);
    state->extensions = nullptr;
    return false;
  }
  return true;
}

bool ReplacingRename(SshState *state, const std::string &from, const std::string &to) {
  std::string arguments;
  PutString(arguments, from);
  PutString(arguments, to);
  uint8_t type = 0;
  std::string answer;
  return AskExtension(state, "posix-rename@openssh.com", arguments, &type, answer) &&
         type == kStatus && answer.size() >= 8 && NumberAt(answer, 4) == 0;
}

uint64_t ServerReadLimit(SshState *state) {
  uint8_t type = 0;
  std::string answer;
  // id, then the packet, read, write and open-handle limits, 64 bits each.
  if (!AskExtension(state, "limits@openssh.com", "", &type, answer) || type != kExtendedReply ||
      answer.size() < 4 + 4 * 8)
    return 0;
  return (static_cast<uint64_t>(NumberAt(answer, 12)) << 32) | NumberAt(answer, 16);
}
