# SPDX-License-Identifier: GPL-3.0-or-later
# The zsh completion of korvel-find, driven in an interactive zsh on a
# pseudo-terminal: zsh_completion.zsh COMPLETION_DIR OTHER_PROFILE_DIR, with
# KORVEL_HOME set to a profile whose methods are "甲 乙" and "Plain" (the
# other profile has only the two default methods). Each case types a line and
# a Tab and waits up to ten seconds for the listed matches.
zmodload zsh/zpty zsh/zselect || exit 2
dir=$1 other=$2
zpty z 'zsh -f -i' || exit 2
zpty -w z "PS1='%% '; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "export LC_ALL=C.UTF-8 KORVEL_HOME=${(q)KORVEL_HOME}; zstyle ':completion:*' list-rows-first true"
# Reads the terminal until its output since the last call matches $1.
out=
wait_for() {
  local chunk deadline=$(( SECONDS + 10 ))
  out=
  while (( SECONDS < deadline )); do
    if zpty -r -t z chunk; then
      out+=$chunk
      [[ $out == $~1 ]] && return 0
    else
      zselect -t 5
    fi
  done
  return 1
}
n=0
# expect LINE PATTERN: types LINE and a Tab, then waits for PATTERN.
expect() {
  (( n++ ))
  zpty -w z "print SYNC_\$(( $n + 1000 ))"
  wait_for "*SYNC_$(( n + 1000 ))*" || { print -r -- "no prompt before: $1"; return 1 }
  zpty -w -n z "$1"$'\t'
  wait_for "$2" || { print -r -- "failed: $1 ${(q)out}"; return 1 }
  zpty -w -n z $'\C-e\C-u'
}
expect 'korvel-find -M ' '(*甲\\ 乙*Plain*|*Plain*甲\\ 乙*)' &&
expect 'korvel-find -M P' '*-M Plain*' &&
expect "korvel-find --profile ${(q)other} -M " '*デフォルト*ファジー*' &&
expect 'korvel-find -d ' '*file*list*path*tree*' &&
expect 'korvel-find --display=' '*file*list*path*tree*' &&
expect 'korvel-find --ignore-l' '*--ignore-linebreak*' &&
expect 'korvel-find --kinds=' '*doc*hidden*other*prog*sys*'
rc=$?
zpty -d z
exit $rc
