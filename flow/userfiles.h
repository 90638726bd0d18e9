// Files of older installations: per-user files found in the working folder, moved to the user's folders.
#pragma once

// Each per-user file that older installations kept in the working folder
// (the remembered credentials, the nickname files, the log) is moved, when
// it is a regular file of this user and the user's folder has none of that
// name yet, into the configuration or state folder with mode 0600; a copy
// and removal stand in for a rename across file systems. Every move, and
// every file left because the user's folder already has one, is logged.
// Gives how many files were moved; failures leave the file where it is.
int userFilesAdopt();

// The markers of update scripts that an older installation kept in its data
// folder (folderOf(pathKind::Data), "../data" beside the working folder),
// copied to the marker folder where it has none of that name, so that
// scripts that ran do not run again; copied, not moved, since other working
// folders may share that folder. Logged; gives how many were copied.
int userMarkersAdopt();
