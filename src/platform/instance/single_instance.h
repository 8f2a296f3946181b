// One running copy of the program per program directory and user. The
// first copy holds a lock file in the program directory and listens on a
// local socket; a later copy asks it to come to the front and ends.
#pragma once

enum class InstanceClaim {
  First,         // no other copy runs: this one goes on
  EarlierRaised, // another copy runs and has come to the front
  EarlierSilent, // another copy holds the lock but does not answer
};

// Tries to become the running copy for programDir. name (the main window's
// class name) keeps copies of different versions apart.
InstanceClaim ClaimInstance(const char *programDir, const char *name);

// Takes the lock for programDir without a word to a running copy, whose
// window stays where it is: true when no other copy runs and this one now
// holds the lock. Asked again, it tries again.
bool ClaimInstanceQuietly(const char *programDir, const char *name);

// The running copy calls onRaise whenever a later copy asks it to come to
// the front. Needs the event loop.
void ListenForLaterInstances(void (*onRaise)());

// Gives up the lock and the socket (program end).
void ReleaseInstance();
