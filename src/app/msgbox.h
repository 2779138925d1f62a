// SPDX-License-Identifier: GPL-3.0-or-later
// The program's message boxes: the toolkit's message dialog with the icon
// and buttons a message asks for (the buttons the toolkit lacks carry our
// labels), in front of the main window. It is the message-box hook of the
// desktop program; texts are CP932, the answer is the button's id.
#pragma once
#include <string>
#include "platform/types.h"

int ShowMessageDialog(const std::string& text, const std::string& caption, UINT type);
