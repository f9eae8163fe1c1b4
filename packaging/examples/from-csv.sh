#!/bin/sh
# Turns a spreadsheet's CSV export of the substitution plan into the two files that
# ravelmoor-post reads, today.json and nextday.json, in PLAN_DIR (default ../plan).
#
#   from-csv.sh EXPORT.csv [PLAN_DIR]
#
# The export has a header line naming its columns, in English or German, in any case:
#   day (Tag), hour (Stunde), class (Klasse), representative (Vertreter), teacher (Lehrer),
#   subject (Fach), room (Raum), note (Hinweis)
# "day" is required; its value "heute" or "morgen" puts the row into today's or the next
# day's list; other rows are skipped. A missing column leaves its value empty. The separator
# is "," or ";", whichever the header line holds more of; a field in double quotes may hold
# the separator, line breaks and doubled quotes. A file that is not valid UTF-8 is read as
# Windows-1252. Both files are replaced by a rename each, so a reader never sees half a file.
# When no row is for today or the next day, nothing is written and the status is 1.
#
# Post them afterwards (or let the package's ravelmoor.path do it):
#   cd /var/lib/ravelmoor/work && ravelmoor-post ../plan/today.json ../plan/nextday.json
set -eu
me=from-csv.sh

if [ "$#" -lt 1 ] || [ "$#" -gt 2 ]; then
  echo "usage: $me EXPORT.csv [PLAN_DIR]" >&2
  exit 2
fi
csv=$1
dir=${2:-../plan}
if [ ! -f "$csv" ] || [ ! -r "$csv" ]; then
  echo "$me: cannot read $csv" >&2
  exit 1
fi

# Readable by the group of the plan directory (the bot's user), by nobody else.
umask 027
tmp=$(mktemp -d "$dir/.from-csv.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

if iconv -f UTF-8 -t UTF-8 "$csv" >"$tmp/export" 2>/dev/null; then
  :
elif iconv -f WINDOWS-1252 -t UTF-8 "$csv" >"$tmp/export" 2>/dev/null; then
  :
else
  echo "$me: $csv is neither UTF-8 nor Windows-1252 text" >&2
  exit 1
fi

# Bytewise (LC_ALL=C): only ASCII quotes and separators matter, UTF-8 passes through.
LC_ALL=C awk -v me="$me" -v name="$csv" -v today="$tmp/today.json" \
  -v nextday="$tmp/nextday.json" '
BEGIN {
  split("day hour class representative teacher subject room note", keys, " ")
  split("tag stunde klasse vertreter lehrer fach raum hinweis", german, " ")
  for (k = 1; k <= 8; k++) { alias[keys[k]] = keys[k]; alias[german[k]] = keys[k] }
  for (i = 1; i < 32; i++) esc[sprintf("%c", i)] = sprintf("\\u%04x", i)
  esc["\n"] = "\\n"; esc["\r"] = "\\r"; esc["\t"] = "\\t"
  esc["\""] = "\\\""; esc["\\"] = "\\\\"
  bom = sprintf("%c%c%c", 239, 187, 191)
  list["heute"] = ""; list["morgen"] = ""
}
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
function json(s,    out, i, c) {
  out = ""
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1)
    out = out ((c in esc) ? esc[c] : c)
  }
  return "\"" out "\""
}
# Splits the record that begins with $0 into field[1..n], reading on while a quote is open.
function record(    line, n, f, q, fresh, i, c) {
  line = $0; n = 0; f = ""; q = 0; fresh = 1
  for (;;) {
    for (i = 1; i <= length(line); i++) {
      c = substr(line, i, 1)
      if (q) {
        if (c != "\"") f = f c
        else if (substr(line, i + 1, 1) == "\"") { f = f "\""; i++ }
        else q = 0
      } else if (c == "\"" && fresh) { q = 1; fresh = 0 }
      else if (c == sep) { field[++n] = f; f = ""; fresh = 1 }
      else { f = f c; fresh = 0 }
    }
    if (!q || (getline line) <= 0) break
    sub(/\r$/, "", line)
    f = f "\n"
  }
  field[++n] = f
  return n
}
{ sub(/\r$/, "") }
NR == 1 {
  if (substr($0, 1, 3) == bom) $0 = substr($0, 4)
  header = $0; gsub(/"[^"]*"/, "", header)
  commas = gsub(/,/, "", header); semicolons = gsub(/;/, "", header)
  sep = semicolons > commas ? ";" : ","
  n = record()
  for (i = 1; i <= n; i++) {
    h = tolower(trim(field[i]))
    if ((h in alias) && !(alias[h] in col)) col[alias[h]] = i
  }
  if (!("day" in col)) {
    printf "%s: %s has no column day (Tag) in its header line\n", me, name > "/dev/stderr"
    failed = 1; exit 1
  }
  next
}
{
  n = record()
  day = tolower(trim(field[col["day"]]))
  if (!(day in list)) next
  entry = ""
  for (k = 2; k <= 8; k++) {
    v = (keys[k] in col) && col[keys[k]] <= n ? field[col[keys[k]]] : ""
    entry = entry (k > 2 ? "," : "") json(keys[k]) ":" json(v)
  }
  list[day] = list[day] (list[day] == "" ? "" : ",") "{" entry "}"
  rows++
}
END {
  if (failed) exit 1
  if (!rows) {
    printf "%s: no row of %s is for heute or morgen\n", me, name > "/dev/stderr"
    exit 1
  }
  print "[" list["heute"] "]" > today
  print "[" list["morgen"] "]" > nextday
}' "$tmp/export"

mv -f "$tmp/nextday.json" "$dir/nextday.json"
mv -f "$tmp/today.json" "$dir/today.json"
