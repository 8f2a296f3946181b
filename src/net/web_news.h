// Web page retrieval and Usenet posting.
#pragma once

// Fetches one document from host into localFile.
void GetWebPage(const char *host, const char *document, const char *localFile);
// Posts the message file to the newsgroup under subject.
void PostArticle(const char *newsgroup, const char *subject, const char *messageFile);
