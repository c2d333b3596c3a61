# The start every window probe shares: a scratch folder in $work, removed at
# the end with everything started here; a private X server with its
# accessibility bus; and the program's state (drafts) kept in the scratch
# folder. Sourced by the probe after it has read its arguments.
probe_helpers="$(dirname "${BASH_SOURCE[0]}")"
source "$probe_helpers/xsession.sh"
source "$probe_helpers/accessible.sh"
source "$probe_helpers/notes_window.sh"
work=$(mktemp -d)
trap 'stop_started; rm -rf "$work"' EXIT
start_xvfb
start_accessibility
export XDG_STATE_HOME="$work/state"
drafts="$XDG_STATE_HOME/jotterly/drafts"

# How many drafts of unsaved typing are kept.
kept_drafts() { find "$drafts" -type f -name "*.draft" 2>/dev/null | wc -l; }
