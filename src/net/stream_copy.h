// The copy of an incoming data stream into a local file, shared by FTP
// downloads and web pages: the idle limit, DropOnLow, progress reports, the
// statistics line, and a file written beside its target that takes the
// target's name only when it is whole.
#pragma once

#include "net/transfer_meter.h"
#include "platform/sockets/sockets.h"

#include <cstdint>
#include <cstdio>

struct IncomingStream {
  SocketHandle s = kNoSocket;
  FILE *file = nullptr;       // the file beside the target; null: the data is only counted
  const char *szPath = "";    // its name, for the log
  int64_t lStartOffset = 0;   // bytes already in the file (a resumed download)
  int64_t lExpected = -1;     // bytes the stream carries; -1: until the sender closes
  const char *pending = nullptr; // bytes that came before the stream was handed over
  int nPending = 0;
  // What happened:
  int64_t lReceived = 0;  // bytes of this transfer
  bool bEnded = false;    // the stream ended where it should (its length, or the close)
  bool bStored = false;   // every byte went into the file
  int nRecvError = 0;     // the failed receive's error, 0 when none
  double dSeconds = 0;    // for the statistics line
  double dCps = 0;
};

// Receives the stream into in.file until it ends, stops moving or the run
// is killed. The file stays open for the caller to close with
// FinishIncomingStream, after anything that must happen first (a data
// connection's shutdown).
void ReceiveIncomingStream(IncomingStream &in);
// The same copy for a stream whose blocks another layer hands over (a web
// transfer's): begun, fed block by block, and ended with whether the
// stream ended where it should; then FinishIncomingStream as above.
void BeginIncomingStream(IncomingStream &in, TransferMeter &meter);
// Writes and counts one block; false when the copy ends here (a failed
// write, the meter's limits).
bool FeedIncomingStream(IncomingStream &in, TransferMeter &meter, const char *data, int count);
void EndIncomingStream(IncomingStream &in, TransferMeter &meter, bool complete);
// Closes the file (the end of what was written may only reach the disk
// now), logs the statistics line and returns whether the data arrived and
// was stored whole. No line when the stream failed before its first byte.
bool FinishIncomingStream(IncomingStream &in);

// The log line of a local file that could not be opened (errno's number).
void LogFailedOpen(const char *path);
// Whether the local file at path may be sent, logged when not: a regular
// file the program can read.
bool UploadableFile(const char *path);

// Shows the last figures of an upload and logs its statistics line.
void LogSentData(TransferMeter &meter, bool whole);

// The whole file beside takes the name of target; false (logged) when it
// cannot.
bool PutFileInPlace(const char *beside, const char *target);
