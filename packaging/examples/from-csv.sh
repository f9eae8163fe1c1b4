#!/bin/sh
# Posts the plan from a CSV export with a header line and the columns
#   day,hour,class,representative,teacher,subject,room,note
# where day is "heute" or "morgen". Needs jq. Fields are split at commas; quoted fields with
# commas inside are not supported by this example.
# Usage (from the directory beside ravelmoor/config.yaml): from-csv.sh plan.csv
set -eu
day() {
  jq -R -s -c --arg day "$2" '
    split("\n") | .[1:] | map(select(length > 0) | sub("\r$"; "") | split(","))
    | map(select(.[0] == $day)
          | {hour: .[1], class: .[2], representative: .[3], teacher: .[4],
             subject: .[5], room: .[6], note: (.[7:] | join(","))})' "$1" | base64 -w0
}
exec ravelmoor "$(day "$1" heute)" "$(day "$1" morgen)"
