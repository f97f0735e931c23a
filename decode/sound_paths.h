// Where a sound file named in the playlist is opened. A name is found relative to the working
// directory, as it always was; a name found nowhere there is looked up in the playlist's folder,
// so a scene plays from whatever directory the program is started in. Only the file opened
// changes: the bank and every message keep the name as the playlist writes it. Set and read on
// the main thread while trees grow.
#pragma once

#include <string>

// The folder of the playlist at path: "" when it lies in the working directory.
std::string playlistFolder(const std::string& path);

// Names the folder searched second; "" searches the working directory only.
void setSoundFolder(const std::string& folder);

// The path to open for the sound file named name: name itself when a file of that name exists,
// when it is absolute, or when no second folder is set or holds it; else the sound folder's file.
std::string soundFilePath(const std::string& name);
