// What the mail tests share: a program directory with a mail lists file,
// message files written as the Send Mail dialog writes them, and the
// messages the test mail host has stored.
#pragma once

#include "support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

struct StoredMessage {
  std::vector<std::string> envelope; // "MAIL FROM:<...>", "RCPT TO:<...>", ...
  std::string data;                  // as the server received it, full stops undone
};

// Every message the mail host in directory has stored whose envelope
// names recipient (as "RCPT TO:<recipient>").
inline std::vector<StoredMessage> MessagesFor(const std::string &directory,
                                              const std::string &recipient) {
  std::vector<StoredMessage> found;
  std::error_code ignored;
  for (const auto &entry : std::filesystem::directory_iterator(directory, ignored)) {
    if (entry.path().extension() != ".msg")
      continue;
    std::string text = ReadFile(entry.path().string());
    size_t split = text.find("\n\n");
    if (split == std::string::npos)
      continue;
    StoredMessage message;
    message.data = text.substr(split + 2);
    size_t at = 0;
    while (at < split) {
      size_t end = text.find('\n', at);
      message.envelope.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    for (const std::string &line : message.envelope)
      if (line == "RCPT TO:<" + recipient + ">")
        found.push_back(message);
  }
  return found;
}

// The message, subject and recipient files of one message in the Mail
// directory, as the Send Mail dialog leaves them.
inline std::string WriteMessageFiles(const std::string &mailDir, const std::string &base,
                                     const std::string &body, const std::string &subject,
                                     const std::string &recipients) {
  std::filesystem::create_directories(mailDir);
  std::string message = mailDir + "/" + base + ".Txt";
  WriteFile(message, body);
  WriteFile(mailDir + "/" + base + ".sub", subject);
  WriteFile(mailDir + "/" + base + ".rec", recipients);
  return message;
}
