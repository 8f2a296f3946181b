// A scripted server for what no real server can be made to do (a 120
// before the greeting, a reply split into many packets, a close in the
// middle of a reply...). It runs on its own thread on port 21 (or the port
// its options name) of the first free address 127.N.1.x, plays its script
// once and records what the client sent, line by line, with the line ends
// as they came.
#pragma once

#include <string>
#include <thread>
#include <vector>

// One turn: the server sends `server` (nothing when empty), then reads one
// line from the client (none when `client` is empty). The test compares the
// lines read with the `client` column.
struct Exchange {
  std::string server;
  std::string client;
};

enum class PeerEnd {
  Close, // close the connection after the script
  Wait,  // keep it open until the client closes it
};

struct PeerOptions {
  PeerEnd end = PeerEnd::Wait;
  int piece = 0;      // send in pieces of this many bytes, one packet each (0: whole);
                      // FLOOD: one text a packet, every 20 ms
  int delayMs = 0;    // pause before each server text
  int dataPiece = 0;  // data connections: this many bytes every 20 ms (0: at once)
  int sinkRate = 0;   // SINK: read at most this many bytes a second (0: at once)
  int port = 21;      // the port it listens on (25 stands in for a mail host)
  bool again = false; // after the script, take a second connection and play it again
};

class ScriptedPeer {
public:
  ScriptedPeer(std::vector<Exchange> script, PeerOptions options = {});
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer &) = delete;
  ScriptedPeer &operator=(const ScriptedPeer &) = delete;

  const std::string &Address() const { return address_; }
  // The lines the client sent, the port of a PORT command as "*"; waits
  // for the script to end.
  std::vector<std::string> ClientLines();
  // The client column of the script (twice with `again`), for comparison.
  std::vector<std::string> ExpectedClientLines() const;
  // Bytes read by SINK turns; waits for the script to end.
  long SunkBytes();

private:
  void Play();
  // One connection's script; false when the client went away early.
  bool PlayConnection();
  // Server texts with a prefix act on a data connection to the client's
  // last PORT instead: "DATA:bytes" sends the bytes and closes; "STALL:bytes"
  // sends them and then sends nothing more until the client closes;
  // "SINK:" reads what the client sends until it closes. "FLOOD:text" sends
  // text on the control connection again and again until the client closes.
  // "LATE:ms:text" waits ms milliseconds, then plays text.
  // "PASV:text" listens on a port of the peer's address and sends text
  // with "%p" replaced by that port as PASV writes it ("p1,p2") and "%e"
  // by its decimal number; the next data turn takes the client's
  // connection to it instead of connecting to a PORT.
  void OfferPassivePort(std::string text);
  void PlayTurn(const std::string &server);
  int ConnectToPort();
  void SendData(const std::string &data, bool stall);
  void Sink();
  void Flood(const std::string &text);

  std::vector<Exchange> script_;
  PeerOptions options_;
  std::string address_;
  int listener_ = -1;
  int connection_ = -1;
  std::string lastPort_;
  int passive_ = -1;
  std::vector<std::string> received_;
  long sunk_ = 0;
  std::thread thread_;
};
