# SPDX-License-Identifier: GPL-3.0-or-later
# The search method names of a profile file (KORVEL.INI), one a line, for the
# shell completions of korvel-find. The [StrSpec] section is read as the
# program reads it: section and key names without regard to case, the first
# value of a key counts, values trimmed; the names are FindStrEnt0, 1, ... up
# to the first empty one. With nothing stored, or FindStrSel missing or -1,
# the two default methods.
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t\r]+$/, "", s); return s }
BEGIN { bom = "\357\273\277" }
{ sub(/\r$/, "") }
NR == 1 && index($0, bom) == 1 { $0 = substr($0, length(bom) + 1) }
/^[ \t]*\[/ {
    name = substr(trim($0), 2)
    sub(/\].*/, "", name)
    in_spec = tolower(trim(name)) == "strspec"
    next
}
!in_spec { next }
{
    line = trim($0)
    if (line == "" || substr(line, 1, 1) == ";" || (eq = index(line, "=")) == 0) next
    key = tolower(trim(substr(line, 1, eq - 1)))
    if (key != "" && !(key in value)) value[key] = trim(substr(line, eq + 1))
}
END {
    sel = -1
    if (("findstrsel" in value) && match(value["findstrsel"], /^[+-]?[0-9]+/))
        sel = substr(value["findstrsel"], 1, RLENGTH) + 0
    n = 0
    if (sel != -1)
        for (i = 0; value["findstrent" i] != ""; i++) { print value["findstrent" i]; n++ }
    if (n == 0) { print "デフォルト"; print "ファジー" }
}
