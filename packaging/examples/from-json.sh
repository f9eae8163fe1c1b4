#!/bin/sh
# Posts the plan from two JSON files, each an array of entries:
#   [{"hour":"3","class":"7b","representative":"TZ","teacher":"RW",
#     "subject":"Mathe","room":"B12","note":"Buch & Heft"}]
# A missing file leaves its day out ("-").
# Usage (from the directory beside ravelmoor/config.yaml): from-json.sh today.json nextday.json
set -eu
arg() { if [ -s "$1" ]; then base64 -w0 "$1"; else printf -- -; fi; }
exec ravelmoor "$(arg "$1")" "$(arg "$2")"
