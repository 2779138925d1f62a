// The screenshot script: with KORVEL_SCREENSHOTS set to a folder, the program
// runs a fixed sequence once it has started (a search through the find
// dialog, the result list in tree and list mode, the file condition dialog
// and the search log), saves a PNG picture of each window into the folder
// and exits. KORVEL_SHOT_AREA (a host folder), KORVEL_SHOT_KEYWORD and
// KORVEL_SHOT_FILES give the search. Used by scripts/screenshots.
#pragma once

// Starts the script when the environment asks for it; true when it runs.
bool StartScreenshotScript();
