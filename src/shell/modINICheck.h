#pragma once

#include <QString>

// Moves an older settings folder into place.
namespace modINICheck {

// When the folder `folderName` is not yet in use in the user's
// application-data folder but exists in the user's preferences (config)
// folder, copies it there with everything in it. The old folder stays.
// Never raises; every failure is dropped, and a failed copy is tried again
// at the next start.
void CheckINILocation(const QString& folderName);

// The same between two given parent folders; true when a copy was put in
// place.
bool MigrateFolder(const QString& folderName, const QString& dataParent, const QString& oldParent);

} // namespace modINICheck
