// Web page retrieval and Usenet posting.
#pragma once

// Fetches one document from host into localFile; true when the page
// arrived whole and took its place.
bool GetWebPage(const char *host, const char *document, const char *localFile);
// Posts the message file to the newsgroup under subject; true when the
// news host took the article.
bool PostArticle(const char *newsgroup, const char *subject, const char *messageFile);
