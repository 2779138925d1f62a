// SPDX-License-Identifier: GPL-3.0-or-later
// Opening results and starting the editor on the desktop. A result row opens
// with the application the desktop associates with its file type, or in the
// editor of the options (or the desktop's text editor) at the hit line when
// the editor has a tag-jump parameter. Programs are always started with an
// argument vector, never through a shell, so no file name or setting can
// change what runs.
#pragma once
#include <string>
#include <vector>
#include "platform/types.h"

class CFindList;

// Command 107 (fEditor 0) and 108 (fEditor 1) on the list's selection.
// Failures show message 630.
void OpenResultDocument(CFindList& list, int fEditor);
// Command 109: the editor of the options, or the desktop's text editor,
// with no argument; false when nothing could be started.
bool StartEditor();

// The argument vector that opens a document in a program, with the jump
// parameter and the line when both are given ("/J" and 57 give "/J57").
std::vector<std::string> EditorArgv(const std::string& program, const std::string& param, int32_t line,
                                    const std::string& document);
// The program an editor setting names (an absolute path, or a name found on
// PATH, tried also in lower case and without ".exe"); "" when none runs.
std::string ResolveProgram(const std::string& setting);
