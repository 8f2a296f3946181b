// Directory listing capture: a listing fetched by a Refresh step replaces
// everything the file list table holds for that site and directory.
#pragma once

// site and dir are the Refresh step's own texts; listingPath is the file the
// LIST transfer wrote. Lines in the Unix long listing layout and in the
// layout of Windows servers ("01-05-24  10:30AM  <DIR>  name") are stored,
// other lines skipped. A name is the whole rest of its line, spaces and all
// (a link's up to its arrow). A line may be of any length; only its first
// 64 KiB are read, and a name that reaches past them is not stored. The
// replacement is all or nothing: when the listing cannot be read or stored,
// the directory keeps its old entries. True when the new entries are stored.
bool CaptureListing(const char *site, const char *dir, const char *listingPath);

// The same for the listing MLSD wrote: exact sizes, the day of the
// modification time (UTC) and the type from the facts of each line.
bool CaptureMachineListing(const char *site, const char *dir, const char *listingPath);
