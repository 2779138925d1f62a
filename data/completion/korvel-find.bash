# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for korvel-find                           -*- shell-script -*-

# The search method names of the profile in directory $1, one a line. The
# reader is shared with the zsh completion: installed in share/korvel beside
# share/bash-completion, or in the source tree beside this file.
_korvel_find_methods()
{
    local here=${BASH_SOURCE[0]%/*} reader ini=$1/KORVEL.INI
    for reader in "$here/../../korvel/korvel-methods.awk" "$here/korvel-methods.awk"; do
        [[ -r $reader ]] && break
    done
    [[ -r $ini ]] || ini=/dev/null
    awk -f "$reader" "$ini" 2>/dev/null
}

# The program directory: --profile on the line, else as the program finds it.
_korvel_find_profile_dir()
{
    local i dir
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == --profile ]]; then
            dir=${COMP_WORDS[i + 1]}
            [[ $dir == = ]] && dir=${COMP_WORDS[i + 2]}
            # Only a leading ~/ is expanded: the words are never evaluated.
            [[ $dir == "~/"* ]] && dir=$HOME/${dir#"~/"}
            printf '%s\n' "$dir"
            return
        fi
    done
    if [[ -n ${KORVEL_HOME-} ]]; then
        printf '%s\n' "$KORVEL_HOME"
    elif [[ ${XDG_CONFIG_HOME-} == /* ]]; then
        printf '%s\n' "$XDG_CONFIG_HOME/korvel"
    else
        printf '%s\n' "$HOME/.config/korvel"
    fi
}

_korvel_find()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local cword=$COMP_CWORD
    # "--name=value": bash splits at "=", so the option stands two words back.
    if [[ $cur == = ]]; then
        prev=${COMP_WORDS[cword - 1]}
        cur=
    elif [[ $prev == = ]] && ((cword >= 2)); then
        prev=${COMP_WORDS[cword - 2]}
    fi
    COMPREPLY=()

    case $prev in
        -d | --display)
            COMPREPLY=($(compgen -W 'tree list path file' -- "$cur"))
            return ;;
        --format)
            COMPREPLY=($(compgen -W 'tree grep vimgrep json null' -- "$cur"))
            return ;;
        --encoding)
            COMPREPLY=($(compgen -W 'auto sjis utf8 eucjp utf16le utf16be jis' -- "$cur"))
            return ;;
        --color | --colour)
            COMPREPLY=($(compgen -W 'auto always never' -- "$cur"))
            return ;;
        -M | --method)
            local name dir
            dir=$(_korvel_find_profile_dir)
            while IFS= read -r name; do
                [[ $name == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
            done < <(_korvel_find_methods "$dir")
            return ;;
        --kinds)
            local head= last=$cur
            if [[ $cur == *,* ]]; then
                head=${cur%,*},
                last=${cur##*,}
            fi
            COMPREPLY=($(compgen -P "$head" -W 'sys hidden prog doc other' -- "$last"))
            compopt -o nospace 2>/dev/null
            return ;;
        --profile)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        --narrow | --load-tag | --save-tag | --files-from | --files0-from)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        -j | --jobs)
            COMPREPLY=($(compgen -W '0 1 2 4 8' -- "$cur"))
            return ;;
        -t | --types | --from | --to | --other | --max-lines | --max-rows)
            return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-t --types -r --subdir -a --archives -e --expr --names-only
            --kinds --from --to --narrow --files-from --files0-from --encoding -j --jobs -M --method -i --ignore-case
            --ignore-width --ignore-space --ignore-linebreak -w --word --other
            --english --format -d --display --offsets --lines --no-text --max-lines --max-rows
            --save-tag --load-tag --profile --sjis --color --colour -0 --null -l --files-with-matches -L --files-without-match -c --count
            -H --with-filename --no-filename -m --max-count -q --quiet --no-summary --hidden
            -h --help --version' -- "$cur"))
        return
    fi

    # The arguments: KEYWORD then files and directories; with --names-only
    # only files and directories; with --load-tag none.
    local i word names_only= load_tag= args=0 options_end=
    for ((i = 1; i < cword; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $options_end ]]; then
            ((args++))
            continue
        fi
        case $word in
            --) options_end=1 ;;
            --names-only) names_only=1 ;;
            --load-tag) load_tag=1; ((i++)) ;;
            --from | --to)
                # A date, then an optional time.
                ((i++))
                [[ ${COMP_WORDS[i]} == = ]] && ((i++))
                [[ ${COMP_WORDS[i + 1]} =~ ^[0-9]*:[0-9:]*$ ]] && ((i++)) ;;
            -t | --types | --kinds | --narrow | --files-from | --files0-from | -M | --method | --other | --format | -d | --display | \
            --max-lines | --max-rows | --save-tag | --profile | --encoding | -j | --jobs | --color | --colour | \
            -m | --max-count)
                ((i++))
                [[ ${COMP_WORDS[i]} == = ]] && ((i++)) ;;
            =) ((i++)) ;;
            -*) ;;
            *) ((args++)) ;;
        esac
    done
    [[ -n $load_tag ]] && return
    if [[ -n $names_only ]] || ((args >= 1)); then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -F _korvel_find korvel-find
