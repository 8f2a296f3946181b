// A scripted web server for answers no real server gives (chunk framing
// cut short, two lengths, an unasked range, a body one byte a second...).
// It runs on its own thread on a free port of the address it is given,
// takes connections one after another, reads each request's head and
// plays the answer its script gives for it; it records every request.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpAnswer {
  std::vector<std::string> pieces; // sent one after another
  int pauseMs = 0;                 // between two pieces
  bool close = false;              // close the connection after the last piece
  bool hold = false;               // send nothing more, keep the connection until the client goes
};

class HttpPeer {
public:
  // script: the answer to the request head (request line and headers);
  // number counts the requests from 0.
  using Script = std::function<HttpAnswer(const std::string &head, int number)>;
  HttpPeer(const std::string &address, Script script);
  ~HttpPeer();
  HttpPeer(const HttpPeer &) = delete;
  HttpPeer &operator=(const HttpPeer &) = delete;

  bool Listening() const { return listener_ >= 0; }
  // host:port as a URL names it (an IPv6 address in brackets).
  const std::string &Site() const { return site_; }
  std::vector<std::string> Requests();
  int Connections();

private:
  void Serve();
  bool ServeConnection(int fd);

  Script script_;
  std::string site_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  int connections_ = 0;
  std::thread thread_;
};

// A one-answer script.
HttpPeer::Script Always(HttpAnswer answer);
