// The body of a mail message and of a news article on the wire: both
// clients send their file through the one body writer, so one table
// covers both.
#include "net/message_body.h"
#include "config/stdio_file.h"
#include "net/net_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listener on a free port of 127.0.0.1 that takes one connection and
// keeps what arrives.
class Sink {
public:
  Sink() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    bind(listener_, reinterpret_cast<sockaddr *>(&at), length);
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<sockaddr *>(&at), &length);
    port_ = ntohs(at.sin_port);
  }
  ~Sink() { close(listener_); }
  std::string Site() const { return "127.0.0.1:" + std::to_string(port_); }
  // Everything the client sent until it closed.
  std::string Received() {
    int connection = accept(listener_, nullptr, nullptr);
    std::string all;
    char buffer[4096];
    for (ssize_t got; (got = recv(connection, buffer, sizeof buffer, 0)) > 0;)
      all.append(buffer, static_cast<size_t>(got));
    close(connection);
    return all;
  }

private:
  int listener_ = -1;
  uint16_t port_ = 0;
};

using MessageBody = NetTest;

TEST_F(MessageBody, LineEndsLeadingFullStopsAndTheEndMarker) {
  struct Case {
    const char *name;
    std::string file;
    std::string wire;
    int lines;
  } cases[] = {
      {"empty", "", "\r\n.\r\n", 0},
      {"one line with its end", "a\n", "a\r\n\r\n.\r\n", 1},
      {"last line without an end", "a\nb", "a\r\nb\r\n.\r\n", 2},
      {"a full stop starts a line", "a\n.b\n", "a\r\n..b\r\n\r\n.\r\n", 2},
      {"a lone full stop line", ".\n", "..\r\n\r\n.\r\n", 1},
      {"a full stop inside a line stays", "a.b\n", "a.b\r\n\r\n.\r\n", 1},
      {"CR LF stays one line end", "a\r\nb\r\n", "a\r\nb\r\n\r\n.\r\n", 2},
      {"a lone CR ends a line", "a\rb\n", "a\r\nb\r\n\r\n.\r\n", 2},
      {"a full stop after a lone CR", "a\r.b", "a\r\n..b\r\n.\r\n", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path path = dir / "body.txt";
    WriteFile(path, c.file);
    Sink sink;
    Conversation conv;
    ASSERT_TRUE(ConnectConversation(&conv, sink.Site().c_str(), "25", ReplyRule::Numbered));
    StdioFile file(fopen(path.c_str(), "rb"));
    int lines = -1;
    EXPECT_EQ(SendMessageBody(&conv, file.get(), &lines), BodyResult::Sent);
    CloseConversation(&conv);
    EXPECT_EQ(sink.Received(), c.wire);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(MessageBody, ABodyLongerThanOneBlockKeepsItsDoubledStopsAcrossTheBlockEdge) {
  // A line end as the last byte of the first block, a full stop as the
  // first of the next.
  std::string file = std::string(65535, 'x') + "\n.y\n";
  Sink sink;
  Conversation conv;
  ASSERT_TRUE(ConnectConversation(&conv, sink.Site().c_str(), "25", ReplyRule::Numbered));
  std::filesystem::path path = dir / "long.txt";
  WriteFile(path, file);
  StdioFile body(fopen(path.c_str(), "rb"));
  int lines = 0;
  EXPECT_EQ(SendMessageBody(&conv, body.get(), &lines), BodyResult::Sent);
  CloseConversation(&conv);
  EXPECT_EQ(sink.Received(), std::string(65535, 'x') + "\r\n..y\r\n\r\n.\r\n");
  EXPECT_EQ(lines, 2);
}

} // namespace
