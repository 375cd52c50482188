#!/usr/bin/env bash
# Writes cmndata's bash completion from its template, with the lists taken
# from the program itself, so that the completion offers what the program
# takes and nothing else:
#   the subcommands    from its usage lines, "cmndata NAME ..."
#   the options        from its --help, with whether each takes a value
#   which subcommand takes which option: the program is asked, one run each
#                      with no operand, whether it refuses the option there
#   the choices        from the usage, where an option is followed by a|b|c
# Usage: cmndata_words.sh CMNDATA TEMPLATE OUTPUT
set -euo pipefail
cmndata=$1 template=$2 output=$3

help=$("$cmndata" --help)

subcommands=()
while read -r name; do
  [[ " ${subcommands[*]} " == *" $name "* ]] || subcommands+=("$name")
done < <(sed -n -E 's/^(Usage:)? +cmndata ([a-z]+) .*/\2/p' <<<"$help")
((${#subcommands[@]} > 0)) || { echo "$0: no subcommand in the usage of $cmndata" >&2; exit 1; }

# "  -o, --output FILE     write ..." and "      --json            info ...".
options=() valued=() file_valued=() folder_valued=()
option_re='^ {2,6}(-([A-Za-z0-9]), )?--([a-z0-9][a-z0-9-]*)( ([^ ]+))?  '
while IFS= read -r line; do
  [[ $line =~ $option_re ]] || continue
  short=${BASH_REMATCH[2]} long=${BASH_REMATCH[3]} value=${BASH_REMATCH[5]}
  names=("--$long")
  [[ -n $short ]] && names=("-$short" "--$long")
  options+=("${names[*]}")
  if [[ -n $value ]]; then
    valued+=("${names[@]}")
    [[ $value == FILE ]] && file_valued+=("${names[@]}")
    [[ $value == DIR ]] && folder_valued+=("${names[@]}")
  fi
done <<<"$help"
((${#options[@]} > 0)) || { echo "$0: no option in the help of $cmndata" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
declare -A taken
everywhere=()
for option in "${options[@]}"; do
  long=${option##* }
  everyone=1
  for s in "${subcommands[@]}"; do
    args=("$s" "$long")
    [[ " ${valued[*]} " == *" $long "* ]] && args+=(x)
    refusal=$(cd "$scratch" && { "$cmndata" "${args[@]}" </dev/null 2>&1 >/dev/null || true; })
    if [[ $refusal == *"$long does not belong to $s"* ]]; then
      everyone=
    else
      taken[$s]+=" $option"
    fi
  done
  [[ -n $everyone ]] && everywhere+=("$option")
done

quoted() { printf "'%s'" "$*"; }
{
  echo "_cmndata_subcommands=$(quoted "${subcommands[@]}")"
  echo "_cmndata_valued=$(quoted "${valued[@]}")"
  echo "_cmndata_file_valued=$(quoted "${file_valued[@]}")"
  echo "_cmndata_folder_valued=$(quoted "${folder_valued[@]}")"
  echo "_cmndata_everywhere=$(quoted "${everywhere[@]}")"
  echo "_cmndata_options_of() {"
  echo "  case \$1 in"
  for s in "${subcommands[@]}"; do
    these=${taken[$s]:-}
    echo "    $s) echo $(quoted "${these# }") ;;"
  done
  echo "  esac"
  echo "}"
  echo "_cmndata_choices_of() {"
  echo "  case \$1 in"
  # "[--layout wide|long]", "[-f svg|pdf|png|hpgl]": the long name too.
  while read -r name list; do
    for option in "${options[@]}"; do
      [[ " $option " == *" $name "* ]] && echo "    ${option// / | }) echo $(quoted "${list//|/ }") ;;"
    done
  done < <(grep -o -E -- '-[-a-z0-9]+ [a-z0-9]+(\|[a-z0-9]+)+' <<<"$help" | sort -u)
  echo "  esac"
  echo "}"
} >"$scratch/words"

# The template with its marker line replaced by the lists.
{
  sed '/^@CMNDATA_WORDS@$/,$d' "$template"
  cat "$scratch/words"
  sed '1,/^@CMNDATA_WORDS@$/d' "$template"
} >"$output.part"
mv "$output.part" "$output"
