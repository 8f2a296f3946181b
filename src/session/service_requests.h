// Special-service requests of Special steps.
#pragma once

// Sends the request of a special service (a section of the services file)
// through the user's mail host; true when the mail host took it.
bool RequestService(const char *service);
