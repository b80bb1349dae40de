# bash completion for ipmhost: its commands, the filters it finds, their
# controls after --set and --vary, each command's options, and file names.
# The filters and controls are asked of ipmhost itself (list --tsv,
# info --json), so they are those of the modules it would load.

# Options that take a value: the word after one is no command, filter or file.
_ipmhost_takes_value() {
  case $1 in
    --modules|-o|--out-dir|-s|--set|--preset|--settings-from|--save-preset|--tile|-j|--threads|--level|\
    --quality|--histogram|--pick|--suffix|--format|--depth|--png-compression|--tiff-compression|--vary|\
    --size|--columns) return 0 ;;
  esac
  return 1
}

_ipmhost() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local program=${COMP_WORDS[0]}
  local command= filter= i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if _ipmhost_takes_value "$word"; then
      ((i++))
    elif [[ $word != -* ]]; then
      if [[ -z $command ]]; then command=$word; elif [[ -z $filter ]]; then filter=$word; fi
    fi
  done
  COMPREPLY=()

  case $prev in
    -s|--set|--vary)
      [[ -n $filter ]] || return 0
      local controls
      controls=$("$program" info "$filter" --json 2>/dev/null |
                 sed -n 's/^      "\(name\|alias\)": "\([^"]*\)",$/\2=/p')
      compopt -o nospace 2>/dev/null
      COMPREPLY=($(compgen -W "$controls" -- "$cur"))
      return 0 ;;
    --level) COMPREPLY=($(compgen -W "ANSIC SSE SSE2 ALTIVEC" -- "$cur")); return 0 ;;
    --format) COMPREPLY=($(compgen -W "jpg jpeg png tif tiff pgm ppm pnm" -- "$cur")); return 0 ;;
    --tiff-compression) COMPREPLY=($(compgen -W "none lzw deflate" -- "$cur")); return 0 ;;
    --depth) COMPREPLY=(8); return 0 ;;
    --tile) COMPREPLY=($(compgen -W "auto 0" -- "$cur")); return 0 ;;
    --modules|-o|--out-dir)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur")); return 0 ;;
  esac
  if _ipmhost_takes_value "$prev"; then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
    return 0
  fi

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--help --version --modules --quiet --check" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "list info apply contact-sheet variations help" -- "$cur"))
    fi
    return 0
  fi
  if [[ $cur == -* ]]; then
    local options
    options=$("$program" help "$command" 2>/dev/null | grep -oE -- '--[a-z][a-z-]*' | sort -u)
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return 0
  fi
  case $command in
    help)
      COMPREPLY=($(compgen -W "list info apply contact-sheet variations" -- "$cur"))
      return 0 ;;
    info|apply|variations)
      if [[ -z $filter ]]; then
        # Class names: one word each, as apply takes them.
        local filters
        filters=$("$program" list --tsv 2>/dev/null | cut -f1 | sed 's/.*:://')
        COMPREPLY=($(compgen -W "$filters" -- "$cur"))
        return 0
      fi ;;
  esac
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _ipmhost ipmhost
