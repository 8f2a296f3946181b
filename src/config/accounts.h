// The user's accounts on mail and news servers (sections "Mail" and "News"
// of the main settings file) and the keys their passwords are kept under.
// Passwords themselves are never in the program's files.
#pragma once

#include <cstddef>
#include <cstdint>

// The keyring's service name for every password of the program.
constexpr const char *PASSWORD_SERVICE = "Tavrolin";
constexpr size_t PASSWORD_SIZE = 256;
constexpr size_t ACCOUNT_USER_SIZE = 128;
constexpr size_t ACCOUNT_PORT_SIZE = 8;
constexpr size_t PASSWORD_KEY_SIZE = 512;

// How a connection is protected. ByPort: what the port in use implies.
enum class LinkSecurity : int16_t { ByPort, None, StartTls, Tls };

struct MailAccount {
  char szSender[128] = "";                 // "" for szUsername@szLoginSite
  char szPort[ACCOUNT_PORT_SIZE] = "25";
  LinkSecurity security = LinkSecurity::ByPort;
  char szUser[ACCOUNT_USER_SIZE] = "";     // "" for no login
};

struct NewsAccount {
  char szPort[ACCOUNT_PORT_SIZE] = "119";
  LinkSecurity security = LinkSecurity::ByPort;
  char szUser[ACCOUNT_USER_SIZE] = "";
};

void ReadMailAccount(MailAccount *account);
bool WriteMailAccount(const MailAccount &account);
void ReadNewsAccount(NewsAccount *account);
bool WriteNewsAccount(const NewsAccount &account);

// "None", "STARTTLS" or "TLS"; "" for ByPort.
const char *SecurityName(LinkSecurity security);
LinkSecurity SecurityFromName(const char *name);
// chosen, or for ByPort what port implies: mail STARTTLS on 587 and TLS on
// 465, news TLS on 563, otherwise none.
LinkSecurity MailSecurity(LinkSecurity chosen, long port);
LinkSecurity NewsSecurity(LinkSecurity chosen, long port);

// "scheme://user@host[:port]", an IPv6 host in brackets: the key a
// password is kept under in the keyring, and how the log names an account.
void FormatPasswordKey(const char *scheme, const char *user, const char *host, const char *port,
                       char *buffer, size_t size);
// The port a key names: "" for the protocol's standard one, which keys of
// mail and news accounts leave out.
const char *KeyPort(const char *port, const char *standard);
