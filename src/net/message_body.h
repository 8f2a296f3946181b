// The body of a mail message or a news article as it goes on the wire: the
// same bytes for both.
#pragma once

#include <cstdio>

struct Conversation;

enum class BodyResult { Sent, SendFailed, ReadFailed };

// Sends the file as the file has it, with every line end (line feed, CR
// LF, or a lone carriage return) as CR LF and a full stop that starts a
// line doubled, so that no line of the text can end it early; then the end
// marker CR LF "." CR LF. The number of lines into *lines. Nothing ends
// the body when a read or a send failed: the server then drops it.
BodyResult SendMessageBody(Conversation *conv, FILE *file, int *lines);

// The wire form of length bytes of a body that starts at a line start,
// into out (room for 2 * length bytes); its length. For the tests of the
// wire format.
int EncodeBodyText(const char *in, size_t length, char *out);
