// SPDX-License-Identifier: GPL-3.0-or-later
// The mail reader: a .eml file (one message) or an mbox file (messages, each
// beginning after a line that starts with "From "), read through GMime,
// which is loaded the first time a mail is read.
#pragma once
#include "doctext/doctext.h"

// Reads the mail or mbox file open on fd (kind DocKind::Mail or Mbox; a
// readable, seekable regular file, left open) into the sink. For each
// message: its Subject, From, To, Cc and Date, one line each ("Subject:
// ..."), encoded words decoded; then its parts in order: text/plain as
// lines, in its charset; of a multipart/alternative only the text/plain part
// when it has one; a message/rfc822 part read as a mail (to limits.nMaxDepth
// levels); text/html handed to sink.Attachment under a name ending in
// ".html"; every other part with a file name handed to sink.Attachment with
// its decoded bytes (at most limits.cbMaxPart each). The lines of an mbox's
// N-th message carry the label "mail N"; a .eml's none.
//
// Results: Ok; Stopped (the sink said stop); TooLarge (text past
// cbMaxText, parts past nMaxParts in one mail or one mbox, nesting past
// nMaxDepth, an attachment past cbMaxPart, or a mail whose headers or
// boundaries alone pass what a mail of that many parts holds: what came
// before is read); Encrypted (a part is encrypted: the rest is read);
// Corrupt (no mail in the file); NoLibrary (GMime missing); Failed (a read
// error).
DocOutcome ReadMail(int fd, DocKind kind, const DocLimits& limits, CDocSink& sink);
