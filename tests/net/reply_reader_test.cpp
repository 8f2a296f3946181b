// Replies as servers write them, read through a scripted peer.
#include "net/net_fixture.h"
#include "net/scripted_peer.h"

namespace {

class ReplyReader : public NetTest {
protected:
  // Connects the one conversation of the test, so a second call returns the same object on a new
  // connection. EXPECT is used because ASSERT cannot stand in a function that returns a value.
  Conversation *Connect(const ScriptedPeer &peer) {
    EXPECT_TRUE(ConnectConversation(&conv, peer.Address().c_str(), "21", ReplyRule::Numbered));
    return &conv;
  }
  // Catches the conversation of a test that an ASSERT ended early.
  void TearDown() override {
    CloseConversation(&conv);
    NetTest::TearDown();
  }
  Conversation conv;
};

TEST_F(ReplyReader, ContinuationRules) {
  // A reply opened by a code and a hyphen ends at the line with the same code and a space. So "150
  // inner" and "230-b" do not end a 230 reply, and the line count takes in every line read,
  // numbered or not.
  struct Case {
    const char *name;
    std::string server;
    int replyClass;
    const char *lastLine;
    int lines;
  } cases[] = {
      {"one line", "220 Ready\r\n", 2, "220 Ready", 1},
      {"line feed alone ends a line", "220 Ready\n", 2, "220 Ready", 1},
      {"free text inside", "230-Welcome\r\nfree text\r\n230 Done\r\n", 2, "230 Done", 3},
      {"other code inside", "230-Welcome\r\n150 inner\r\n230 Done\r\n", 2, "230 Done", 3},
      {"own code with hyphen inside", "230-a\r\n230-b\r\n230 c\r\n", 2, "230 c", 3},
      {"no number first", "hello there\r\n220 Ready\r\n", 2, "220 Ready", 2},
      {"blank line inside", "211-Status\r\n\r\n211 End\r\n", 2, "211 End", 3},
      {"refusal", "530 Not logged in\r\n", 5, "530 Not logged in", 1},
  };
  for (const Case &c : cases) {
    ScriptedPeer peer({Exchange{c.server, ""}});
    Conversation *s = Connect(peer);
    s->nReplyCode = 0;
    EXPECT_EQ(GetReply(s), c.replyClass) << c.name;
    EXPECT_STREQ(s->szReplyLine, c.lastLine) << c.name;
    EXPECT_EQ(s->nReplyDepth, c.lines) << c.name;
    // The peer's destructor waits for its thread, which reads until the client closes; without
    // this each case would last until the peer's own wait runs out.
    CloseConversation(s);
  }
}

TEST_F(ReplyReader, ALongLineSplitIntoPacketsIsReadInPeeksOf82Bytes) {
  std::string line = "220 " + std::string(196, 'x'); // 200 characters
  // The 202 bytes leave as 67, 67, 67 and 1, so the line feed comes in a packet of its own.
  ScriptedPeer peer({Exchange{line + "\r\n", ""}}, {.piece = 67});
  Conversation *s = Connect(peer);
  EXPECT_EQ(GetReply(s), 2);
  EXPECT_EQ(s->szReplyLine, line);
  // Each peek takes only what has arrived, at most 82 bytes, never past the line end.
  std::vector<std::string> pieces;
  // What follows the closing bracket and one more character is three numbers: bytes peeked, bytes
  // to take and bytes received.
  for (const std::string &logged : LogLines())
    if (logged.rfind("\t\tGetLine: Socket[", 0) == 0)
      pieces.push_back(logged.substr(logged.find(']') + 2));
  ASSERT_FALSE(pieces.empty());
  int total = 0;
  for (const std::string &piece : pieces) {
    unsigned peeked, take, received;
    ASSERT_EQ(sscanf(piece.c_str(), "%u - %u - %u", &peeked, &take, &received), 3) << piece;
    EXPECT_LE(peeked, 82u);
    EXPECT_EQ(take, received);
    total += static_cast<int>(received);
  }
  // The 200 characters and CR LF: no byte was lost or read twice.
  EXPECT_EQ(total, 202);
  CloseConversation(s);
}

TEST_F(ReplyReader, ALineLongerThanTheCeilingIsCut) {
  std::string line = "220 " + std::string(4100, 'y');
  ScriptedPeer peer({Exchange{line + "\r\n", ""}});
  Conversation *s = Connect(peer);
  EXPECT_EQ(GetLine(s), 220);
  // The read that reaches 4014 bytes is the last; the buffer never overflows.
  size_t length = strlen(s->szReplyLine);
  // A read adds at most 82 bytes and the last one starts below 4014, so the length can reach 4013
  // + 82 = 4095.
  EXPECT_GE(length, 4014u);
  EXPECT_LT(length, sizeof s->szReplyLine);
  EXPECT_EQ(line.compare(0, length, s->szReplyLine), 0);
  CloseConversation(s);
}

TEST_F(ReplyReader, WhatFollowsAReplyStaysForTheNextRead) {
  // Both replies leave in one send, so the second is already waiting when the first is read and
  // must not be taken with it.
  ScriptedPeer peer({Exchange{"220 first\r\n331 second\r\n", ""}});
  Conversation *s = Connect(peer);
  EXPECT_EQ(GetReply(s), 2);
  EXPECT_STREQ(s->szReplyLine, "220 first");
  // Otherwise the 220 of the first reply would still stand here when the second read starts.
  s->nReplyCode = 0;
  EXPECT_EQ(GetReply(s), 3);
  EXPECT_STREQ(s->szReplyLine, "331 second");
  CloseConversation(s);
}

TEST_F(ReplyReader, AServerThatClosesInsideAReplyEndsTheRead) {
  ScriptedPeer peer({Exchange{"220-first of many\r\n", ""}}, {.end = PeerEnd::Close});
  Conversation *s = Connect(peer);
  Options.nTimeout = 60; // an end by the time-out would show as 421
  WithMainWindow([&](UiWindow *) {
    // The unfinished reply counts by the code it opened with.
    EXPECT_EQ(GetReply(s), 2);
  });
  EXPECT_EQ(s->nReplyCode, 220);
  EXPECT_FALSE(Logged("\tTimer cancelled blocking call"));
  CloseConversation(s);
}

TEST_F(ReplyReader, ATimeOutTurnsTheAwaitedReplyInto421) {
  // With an empty script the peer accepts, then only reads until the client closes, and never
  // answers.
  ScriptedPeer peer({});
  Conversation *s = Connect(peer);
  Options.nTimeout = 1;
  WithMainWindow([&](UiWindow *) {
    EXPECT_EQ(SendCommand(s, "NOOP"), 4);
  });
  EXPECT_EQ(s->nReplyCode, 421);
  EXPECT_EQ(bCancelled, 0) << "a time-out ends its own exchange, not the run";
  EXPECT_TRUE(Logged("\tTimer cancelled blocking call"));
  CloseConversation(s);
}

TEST_F(ReplyReader, AfterATimeOutNothingMoreIsSentOnThatConnectionAndTheNextOneHasItsOwnTimeOut) {
  // The late answer to the first NOOP would be read as the second's.
  ScriptedPeer peer({{"", "NOOP\r\n"}}, {.again = true});
  Conversation *s = Connect(peer);
  Options.nTimeout = 1;
  WithMainWindow([&](UiWindow *) {
    EXPECT_EQ(SendCommand(s, "NOOP"), 4);
    EXPECT_TRUE(s->bOutOfStep);
    EXPECT_EQ(SendCommand(s, "NOOP"), 0) << "refused at once, not sent";
    // The second wait comes after a time-out has already ended one: its
    // own time-out must still fire.
    Conversation *again = Connect(peer);
    // This is the same object as s, so a 4 instead of the 0 above also shows that a new connection
    // clears the out-of-step mark.
    EXPECT_EQ(SendCommand(again, "NOOP"), 4);
  });
  EXPECT_EQ(CountLogged("\tTimer cancelled blocking call"), 2);
  // ClientLines waits for the peer's thread, which goes on until the client closes, so the
  // conversation has to be closed first.
  CloseConversation(s);
  EXPECT_EQ(peer.ClientLines(), peer.ExpectedClientLines());
}

} // namespace
