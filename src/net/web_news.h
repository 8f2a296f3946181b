// Web page retrieval and Usenet posting.
#pragma once

#include "config/accounts.h"

#include <cstddef>

// The web settings the session reads before each WWW step: the proxy
// ("" the environment's http_proxy, https_proxy and no_proxy; "none"; or a
// proxy's URL) and the most seconds one page may take (0: no limit).
constexpr size_t WEB_PROXY_SIZE = 260;
extern char szWebProxy[WEB_PROXY_SIZE];
extern int nWebTransferLimit;

// The account the next PostArticle uses (port, protection, login), as the
// session read it from the settings.
extern NewsAccount newsAccount;

// Fetches one document from host into localFile; true when the page
// arrived whole and took its place.
bool GetWebPage(const char *host, const char *document, const char *localFile);
// Posts the message file to the newsgroup under subject on the options'
// news host (":port" when not on newsAccount's port), protected and logged
// in as newsAccount says; true when the news host took the article.
bool PostArticle(const char *newsgroup, const char *subject, const char *messageFile);
// Removes the page files a stopped run left beside the pages it wrote in
// directory; only the program's own temporary page files, never a
// download's part.
void RemoveLeftoverPages(const char *directory);
