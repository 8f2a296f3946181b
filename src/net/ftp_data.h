// FTP data transfers: the data connection, made passively (EPSV, PASV) or
// actively (the server connects back to a port announced with PORT or
// EPRT), and the copy between it and a local file, with statistics for the
// progress window.
#pragma once

#include "platform/sockets/sockets.h"

struct Conversation;

#include <cstdint>

extern SocketHandle listen_skt; // listening for the current transfer's data connection
extern SocketHandle data_skt;   // the accepted data connection
extern SockAddress saDataPeer;  // where the server connected from
extern int64_t lRestartOffset;  // where the running download started in its file (0: whole)
// The size the last transfer command's preliminary reply announced ("150
// Opening ... (1234 bytes)"), -1 when it named none.
extern int64_t lAnnouncedSize;
extern char cTransferType;      // type last sent on this control connection, '\0' for none

// How data connections are made: the "Transfer Mode" the session reads
// from the settings and sets here before it connects.
constexpr int16_t TRANSFER_AUTO = 0;    // EPSV, then PASV, then PORT; what worked is kept
constexpr int16_t TRANSFER_PASSIVE = 1; // EPSV, then PASV, never PORT
constexpr int16_t TRANSFER_ACTIVE = 2;  // PORT (EPRT over IPv6) alone
extern int16_t nTransferMode;
// A new control connection starts without knowing what its server accepts
// (data connections, MDTM) or tells (sizes in preliminary replies).
void ForgetDataMethod();
// Whether this connection's server named the size in a transfer's
// preliminary reply, so that nobody needs to ask it with SIZE first.
bool FtpAnnouncesSizes();

// A listening socket announced to the server with PORT or EPRT, or kNoSocket.
SocketHandle OpenDataPort(Conversation *ctrl);
// The command's data into / from the local file; the class of the final
// reply when the data connection was made, else 0; 4 also when the server
// said 2 but the data did not go across whole. type: 'I', 'A' or 'L'.
// FtpGet with offset > 0 asks the server with REST to send from offset on
// and adds to the file; when REST is not answered 350 the file is written
// whole.
int FtpGet(Conversation *ctrl, const char *command, const char *path, char type,
           int64_t offset = 0);
int FtpPut(Conversation *ctrl, const char *command, const char *path, char type);
// The size of a file on the server by SIZE, or -1 when the server does not
// tell it. Sets the binary type.
int64_t FtpFileSize(Conversation *ctrl, const char *name);
// The modification time of a file on the server by MDTM, as its 14 digits
// YYYYMMDDHHMMSS into date; false (date empty) when the server does not
// tell it.
constexpr size_t FILE_DATE_SIZE = 16;
bool FtpFileDate(Conversation *ctrl, const char *name, char (&date)[FILE_DATE_SIZE]);
// The copy itself; 1 when it ran (the statistics line was written), else 0.
int SendFileData(SocketHandle s, const char *path);
int ReceiveFileData(SocketHandle s, const char *path);
