// The mail sender of Mail steps and special-service requests: SMTP.
#pragma once

#include "config/accounts.h"

#include <cstddef>

// The account the next SendMail uses (sender, port, protection, login),
// as the session read it from the settings.
extern MailAccount mailAccount;

// The mail address of a member of the user's address book into address;
// "" when the book has no such member.
using MemberAddressLookup = void (*)(const char *member, char *address, size_t size);

// Sends the message file to the recipients named in the ".rec" file beside
// it (address book members, found by lookup, or addresses as they are),
// with the subject of the ".sub" file beside it, through host (a name or
// an address, with ":port" when not on mailAccount's port), protected and
// logged in as mailAccount says. 0 when the mail host
// accepted the message, -1 on any failure (each failure is logged).
int SendMail(const char *host, const char *messageFile, MemberAddressLookup lookup);
