// Mail steps and special-service requests.
#pragma once

// Sends the message file to every member of its mailing list over SMTP.
void SendMail(const char *host, const char *messageFile);
// Sends the request of a special service (a section of the services file).
void RequestService(const char *service);
