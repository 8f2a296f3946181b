// The body writer of the mail and news clients.
#include "net/message_body.h"

#include "net/conversation.h"

#include <cstring>

namespace {

constexpr size_t BODY_BLOCK = 65536;
char abBodyBlock[BODY_BLOCK];
char abWireBlock[2 * BODY_BLOCK + 8];

// Carries the body's lines to the wire, block by block.
class BodyEncoder {
public:
  // Encodes length bytes into out (room for 2 * length bytes); returns the
  // encoded length.
  int Encode(const char *in, size_t length, char *out) {
    int used = 0;
    for (size_t at = 0; at < length; ++at) {
      char c = in[at];
      bool afterCarriageReturn = afterCarriageReturn_;
      afterCarriageReturn_ = false;
      if (c == '\n' && afterCarriageReturn)
        continue;
      if (c == '\r' || c == '\n') {
        out[used++] = '\r';
        out[used++] = '\n';
        atLineStart_ = true;
        afterCarriageReturn_ = c == '\r';
        ++lines_;
        continue;
      }
      if (atLineStart_ && c == '.')
        out[used++] = '.';
      out[used++] = c;
      atLineStart_ = false;
    }
    return used;
  }

  // Lines sent, a last one without its line end included.
  int Lines() const { return atLineStart_ ? lines_ : lines_ + 1; }

private:
  bool atLineStart_ = true;
  bool afterCarriageReturn_ = false;
  int lines_ = 0;
};

// Each block has the user's time-out as its own limit: a long message on a
// slow link is not cut short, a link that stops moving is.
bool SendBlock(Conversation *conv, const char *block, int length) {
  StartExchange(conv);
  bool sent = SendBytes(conv, block, length);
  EndExchange(conv);
  return sent;
}

} // namespace

int EncodeBodyText(const char *in, size_t length, char *out) {
  BodyEncoder encoder;
  return encoder.Encode(in, length, out);
}

BodyResult SendMessageBody(Conversation *conv, FILE *file, int *lines) {
  static const char marker[] = "\r\n.\r\n";
  BodyEncoder encoder;
  *lines = 0;
  for (;;) {
    size_t read = fread(abBodyBlock, 1, sizeof abBodyBlock, file);
    int length = encoder.Encode(abBodyBlock, read, abWireBlock);
    bool last = read < sizeof abBodyBlock;
    if (last && ferror(file) != 0)
      return BodyResult::ReadFailed;
    // The end marker goes with the last block: one write less.
    if (last) {
      memcpy(abWireBlock + length, marker, sizeof marker - 1);
      length += static_cast<int>(sizeof marker - 1);
    }
    if (length > 0 && !SendBlock(conv, abWireBlock, length))
      return BodyResult::SendFailed;
    if (last) {
      *lines = encoder.Lines();
      return BodyResult::Sent;
    }
  }
}
