// SPDX-License-Identifier: GPL-3.0-or-later
// The program's additions to the toolkit's style sheet (tight tool bar
// buttons), applied to the screen once per process.
#pragma once

void ApplyToolkitStyle();
