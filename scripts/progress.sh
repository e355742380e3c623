# shellcheck shell=sh
# sh progress.sh TERMINAL: copies standard input to standard output line by line, and shows each
# line in place on TERMINAL, cut to its width, so that a build or a test run at a terminal says
# in one line where it is; the line is wiped at the end, and at Ctrl-C. Where TERMINAL cannot be
# opened, it only copies.
size=$(stty size <"$1" 2>/dev/null) || size=""
case ${size#* } in
  "" | *[!0-9]* | 0) width=79 ;;
  *) width=$((${size#* } - 1)) ;;
esac
{ exec 3>>"$1"; } 2>/dev/null || exec 3>/dev/null
wipe() { printf '\r\033[K' >&3 2>/dev/null; }
trap 'wipe; exit 130' INT
trap 'wipe; exit 143' TERM
tab=$(printf '\t')
shown=""
while IFS= read -r line || [ -n "$line" ]; do
  printf '%s\n' "$line"
  # A tab is wider than the one byte that the cut counts.
  case $line in
    *"$tab"*) line=$(printf '%s' "$line" | tr '\t' ' ') ;;
  esac
  printf "\\r%.${width}s\\033[K" "$line" >&3 2>/dev/null
  shown=yes
done
[ -z "$shown" ] || wipe
exit 0
