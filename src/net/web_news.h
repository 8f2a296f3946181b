// Web page retrieval and Usenet posting.
#pragma once

#include "config/accounts.h"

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
