#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tests of what the package installs beside the programs, run from the build
# tree: packaging_test.sh PART SOURCE_DIR BINARY_DIR VERSION, PART one of
#   programs    --help and --version of both programs (the desktop one
#               without a display)
#   docs        every option of korvel-find --help in both manual pages and
#               both completions; the pages format without a warning; the
#               version in the pages and the metainfo; desktop entry and
#               metainfo valid; every message of korvel-find translated
#   completion  bash completion cases, the method reader against what
#               korvel-find accepts, zsh completion in a pseudo-terminal
set -uo pipefail
part=$1 src=$2 bin=$3 version=$4
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# The script's own folder: every file it writes lies there, and nothing
# outside it is ever removed.
tmp=$(mktemp -d) || { echo "FAIL: mktemp -d failed" >&2; exit 1; }
case "$tmp" in
  /?*) [ -d "$tmp" ] && [ ! -L "$tmp" ] || { echo "FAIL: mktemp -d gave no folder: '$tmp'" >&2; exit 1; } ;;
  *) echo "FAIL: mktemp -d gave no absolute path: '$tmp'" >&2; exit 1 ;;
esac
# Removes a file or tree strictly inside $tmp (or $tmp itself at the end);
# refuses an empty or relative path, a . or .. part, or any other place.
remove_tree() {
    case "/$1/" in
      */./* | */../*) echo "FAIL: refusing to remove '$1'" >&2; return 1 ;;
    esac
    case "$1" in
      "$tmp" | "$tmp"/?*) rm -rf -- "$1" ;;
      *) echo "FAIL: refusing to remove '$1': not in $tmp" >&2; return 1 ;;
    esac
}
trap 'remove_tree "$tmp"' EXIT

# Runs a command; sets $out, $err and $status.
run() {
    out=$("$@" 2>"$tmp/err")
    status=$?
    err=$(cat "$tmp/err")
}

test_programs() {
    run "$bin/korvel-find" --version
    [ "$status:$out:$err" = "0:korvel-find (Korvel) $version:" ] || fail "korvel-find --version: $status '$out' '$err'"
    run "$bin/korvel-find" --help
    [[ $status = 0 && $out == usage:\ korvel-find* && $out == *--version* ]] || fail "korvel-find --help: $status"
    [ -x "$bin/korvel" ] || return 0
    # No display: the answer must come before the toolkit starts.
    local nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY)
    run "${nodisplay[@]}" "$bin/korvel" --version
    [ "$status:$out:$err" = "0:korvel (Korvel) $version:" ] || fail "korvel --version: $status '$out' '$err'"
    local opt
    for opt in --help -h; do
        run "${nodisplay[@]}" "$bin/korvel" "$opt"
        [[ $status = 0 && -z $err && $out == usage:\ korvel\ \[TAGFILE\]* && $out == *--version* ]] ||
            fail "korvel $opt: $status '$err'"
    done
}

# The options of korvel-find --help, one a line.
help_options() {
    "$bin/korvel-find" --help | grep -E '^  +-' | grep -oE '(^|[ ,])--?[a-zA-Z][-a-zA-Z]*' | tr -d ' ,' | sort -u
}

test_docs() {
    local opts page file
    opts=$(help_options)
    [ "$(echo "$opts" | wc -l)" -ge 30 ] || fail "too few options read from --help: $opts"
    # Manual pages: each option as a roff word (\- for every hyphen).
    for page in "$src"/data/man/en/korvel-find.1 "$src"/data/man/ja/korvel-find.1; do
        for o in $opts; do
            grep -qF -- "${o//-/\\-}" "$page" || fail "${page#"$src"/} does not describe $o"
        done
    done
    for file in "$src"/data/completion/korvel-find.bash "$src"/data/completion/_korvel-find; do
        for o in $opts; do
            grep -qE -- "(^|[^-a-z])$o([^-a-z]|$)" "$file" || fail "${file#"$src"/} does not complete $o"
        done
    done
    for page in "$src"/data/man/*/*.1; do
        LC_ALL=C.UTF-8 groff -t -man -ww -z -Tutf8 -K utf8 "$page" 2>"$tmp/groff" || fail "groff failed on $page"
        [ ! -s "$tmp/groff" ] || fail "${page#"$src"/}: $(cat "$tmp/groff")"
        grep -q "^\.TH .* \"Korvel $version\"" "$page" || fail "${page#"$src"/} does not name version $version"
    done
    # Every message of korvel-find's has its Japanese form (msgcmp counts an
    # untranslated one as missing), and the catalog is where the build-tree
    # program looks for it.
    xgettext --from-code=UTF-8 --keyword=Tr --keyword=N_ -L C++ -o "$tmp/korvel-find.pot" "$src"/src/cli/*.cpp \
        2>"$tmp/xgettext" || fail "xgettext: $(cat "$tmp/xgettext")"
    msgcmp "$src/po/ja.po" "$tmp/korvel-find.pot" 2>"$tmp/msgcmp" || fail "po/ja.po: $(cat "$tmp/msgcmp")"
    [ -s "$bin/locale/ja/LC_MESSAGES/korvel-find.mo" ] || fail "no catalog in $bin/locale"
    local meta=$src/data/org.korvel.Korvel.metainfo.xml
    grep -q "<release version=\"$version\"" "$meta" || fail "the metainfo has no release $version"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$src/data/korvel.desktop" || fail "desktop entry"
    fi
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net "$meta" >"$tmp/as" 2>&1 || fail "metainfo: $(cat "$tmp/as")"
    fi
}

# One bash completion: the words of the line, the last one being completed;
# prints the replies one a line.
bash_complete() {
    LC_ALL=C.UTF-8 bash -c 'source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _korvel_find 2>/dev/null
             printf "%s\n" "${COMPREPLY[@]}"' "$src/data/completion/korvel-find.bash" korvel-find "$@"
}

test_completion() {
    local home=$tmp/home other=$tmp/other
    mkdir -p "$home" "$other" "$tmp/cwd/sub" "$tmp/cwd/sole"
    touch "$tmp/cwd/sfile" "$tmp/cwd/a.tax"
    # The profile as a user's editor may leave it: a byte order mark, CRLF,
    # names in mixed case, a comment, a repeated key (the first counts),
    # spaces around values, a gap that ends the list.
    printf '\357\273\277[strspec]\r\nFindStrSel = 1\r\n;FindStrEnt0=Commented\r\nfindstrent0 = 甲 乙 \r\n' >"$home/KORVEL.INI"
    printf 'FindStrEnt0=Repeated\r\nFINDSTRENT1=Plain\r\nFindStrEnt3=AfterGap\r\n[Other]\r\nFindStrEnt2=Elsewhere\r\n' \
        >>"$home/KORVEL.INI"
    printf '[StrSpec]\nFindStrSel=-1\nFindStrEnt0=Ignored\n' >"$other/KORVEL.INI"

    # words | expected replies (";" between them)
    local cases=(
        "--ig|--ignore-case;--ignore-width;--ignore-space;--ignore-linebreak"
        "--ver|--version"
        "-d |tree;list;path;file"
        "--display = p|path"
        "--display =|tree;list;path;file"
        "-M |甲\\ 乙;Plain"
        "-M P|Plain"
        "--profile $other -M |デフォルト;ファジー"
        "--profile = $tmp/nowhere -M |デフォルト;ファジー"
        "--kinds sys,h|sys,hidden"
        "--kinds d|doc"
        "s|"
        "keyword s|sfile;sole;sub"
        "keyword sub s|sfile;sole;sub"
        "--names-only s|sfile;sole;sub"
        "-r -t *.txt keyword s|sfile;sole;sub"
        "--from 95/07/09 9:05 s|"
        "--from 95/07/09 9:05 keyword s|sfile;sole;sub"
        "-- -r s|sfile;sole;sub"
        "--files0-from s|sfile;sole;sub"
        "--files-from - s|"
        "--load-tag a.tax s|"
        "--save-tag s|sfile;sole;sub"
        "--profile s|sole;sub"
        "--max-lines |"
    )
    local c words want got
    for c in "${cases[@]}"; do
        words=${c%%|*} want=${c#*|}
        local -a w
        read -ra w <<<"$words"
        [[ $words == *" " ]] && w+=("")
        got=$(cd "$tmp/cwd" && KORVEL_HOME=$home bash_complete "${w[@]}" | sort | paste -sd';' -)
        want=$(tr ';' '\n' <<<"$want" | sort | paste -sd';' -)
        [ "$got" = "$want" ] || fail "bash completion of '$words': got '$got', want '$want'"
    done
    # Without KORVEL_HOME the profile is the one under XDG_CONFIG_HOME, else
    # under ~/.config.
    mkdir -p "$tmp/xdg/korvel" "$tmp/user/.config/korvel"
    printf '[StrSpec]\nFindStrSel=0\nFindStrEnt0=FromXdg\n' >"$tmp/xdg/korvel/KORVEL.INI"
    printf '[StrSpec]\nFindStrSel=0\nFindStrEnt0=FromHome\n' >"$tmp/user/.config/korvel/KORVEL.INI"
    got=$(unset KORVEL_HOME; XDG_CONFIG_HOME=$tmp/xdg bash_complete -M "")
    [ "$got" = FromXdg ] || fail "completion with XDG_CONFIG_HOME: $got"
    got=$(unset KORVEL_HOME XDG_CONFIG_HOME; HOME=$tmp/user bash_complete -M "")
    [ "$got" = FromHome ] || fail "completion with HOME: $got"

    # The reader lists exactly the methods korvel-find accepts.
    local name
    while IFS= read -r name; do
        run "$bin/korvel-find" --profile "$home" --no-summary -M "$name" x "$tmp/cwd"
        [ "$status" -le 1 ] || fail "korvel-find refuses the listed method '$name': $err"
    done < <(awk -f "$src/data/completion/korvel-methods.awk" "$home/KORVEL.INI")
    for name in Commented Repeated AfterGap Elsewhere; do
        run "$bin/korvel-find" --profile "$home" --no-summary -M "$name" x "$tmp/cwd"
        [ "$status" = 2 ] || fail "korvel-find accepts the unlisted method '$name'"
    done
    while IFS= read -r name; do
        run "$bin/korvel-find" --profile "$other" --no-summary -M "$name" x "$tmp/cwd"
        [ "$status" -le 1 ] || fail "korvel-find refuses the default method '$name': $err"
    done < <(awk -f "$src/data/completion/korvel-methods.awk" "$other/KORVEL.INI")

    if command -v zsh >/dev/null; then
        KORVEL_HOME=$home timeout 60 zsh -f "$src/tests/packaging/zsh_completion.zsh" "$src/data/completion" "$other" ||
            fail "zsh completion"
    fi
}

case $part in
    programs) test_programs ;;
    docs) test_docs ;;
    completion) test_completion ;;
    *) echo "unknown part $part" >&2; exit 2 ;;
esac
[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "all passed"
