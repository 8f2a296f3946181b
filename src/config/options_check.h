// The configuration check that decides whether online work is allowed.
#pragma once

// 1 when the options allow online work; set by CheckOptions.
extern int bConfigured;

// Checks the user name, login site, mail and news hosts and the download
// directory; shows what is missing and clears bConfigured when any is.
void CheckOptions();
