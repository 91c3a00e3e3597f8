#!/usr/bin/env bash
# Refreshes the interface catalogues from the sources: new strings are added as unfinished entries, strings
# no longer in the code are dropped. Translate the unfinished entries (Qt Linguist, or by hand in the .ts)
# and commit the .ts; the build makes the .qm files. Line numbers are left out so that a moved string does
# not change the file.
set -euo pipefail
cd "$(dirname "$0")/.."

LUPDATE=${LUPDATE:-}
if [ -z "$LUPDATE" ]; then
  for candidate in lupdate /usr/lib/qt6/bin/lupdate; do
    if command -v "$candidate" >/dev/null 2>&1; then LUPDATE=$candidate; break; fi
  done
fi
[ -n "$LUPDATE" ] || { echo "update-translations: lupdate not found (scripts/install-deps.sh installs qt6-l10n-tools)" >&2; exit 1; }

# src/editor holds no Qt: its texts that the window shows are marked with QEL_TRANSLATABLE (src/text/Translatable.h).
"$LUPDATE" -silent -locations none -no-obsolete -extensions cpp,h -I src -tr-function-alias QT_TRANSLATE_NOOP+=QEL_TRANSLATABLE \
  src/app src/editor -ts translations/qel8manager_ru.ts
echo "update-translations: translations/qel8manager_ru.ts refreshed; translate its unfinished entries:"
grep -c 'type="unfinished"' translations/qel8manager_ru.ts || true
echo "update-translations: qel8ctl's help is translated in translations/qel8ctl_ru.po (msgid = the English text)"
