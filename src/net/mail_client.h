// Mail steps and special-service requests, sent by SMTP.
#pragma once

// Sends the message file to the recipients named in the ".rec" file beside
// it, with the subject of the ".sub" file beside it. 0 when the mail host
// accepted the message, -1 on any failure (each failure is logged).
int SendMail(const char *host, const char *messageFile);
// Sends the request of a special service (a section of the services file)
// through the user's mail host; true when the mail host took it.
bool RequestService(const char *service);
