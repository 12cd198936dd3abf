# The local backend as scripts/run starts it, for the scripts that run the application against it (sourced,
# not run): the Cloud Firestore emulator, the Firebase Authentication emulator and tarvo-backend-standin, each
# on a free loopback port, project demo-tarvo-planner, state and logs in one folder.
#
#   local_backend_start <state-dir> <build-dir> [--keep [--fresh]] [stand-in options...]
#       writes <state-dir>/backend.json and exports what the application needs to reach the backend
#       (TARVO_BACKEND_CONFIG, TARVO_FIREBASE_*, FIRESTORE_EMULATOR_HOST, FIREBASE_AUTH_EMULATOR_HOST,
#       TARVO_BACKEND_STANDIN_HOST, TARVO_GOOGLE_STANDIN_HOST, TARVO_WEBSITE_BASE); returns 1 when a part
#       did not start (its start output is shown). Messages start with the calling script's name.
#       With --keep the backend's data (accounts, documents, deletion requests, the stand-in's Google
#       accounts, events and tokens) is kept in <state-dir>/saved: what the last run saved is loaded at start,
#       saved again every $TARVO_LOCAL_BACKEND_SAVE_INTERVAL seconds (default 180) while it runs and at a
#       clean stop (each completed periodic save adds a line "saved <time>" to <state-dir>/saver.log). --fresh
#       starts empty instead, dropping what was saved. Without --keep every start is empty.
#   local_backend_stop <state-dir>
#       saves the data (when started with --keep) and stops whatever of it runs (safe to call at any time,
#       also when nothing was started).
#   local_backend_save <state-dir>
#       saves the data of the running backend now (started with --keep).

# A save cut short between its two renames left the last export as firestore.old.
local_backend_recover_firestore() {
  if [ ! -d "$1/firestore" ] && [ -d "$1/firestore.old" ]; then mv "$1/firestore.old" "$1/firestore"; fi
}

# The Firestore documents go to a new export beside the last one, which is replaced only once the new one
# is complete (a failure or a kill half-way keeps the last).
local_backend_save_firestore() {
  local state_dir=$1 saved=$1/saved
  local_backend_recover_firestore "$saved"
  [ -f "$state_dir/firestore.env" ] || return 1
  rm -rf "$saved/firestore.new"
  if tools/emulators/firestore-emulator export "$state_dir" demo-tarvo-planner "$saved/firestore.new" >/dev/null; then
    rm -rf "$saved/firestore.old"
    if [ -d "$saved/firestore" ]; then mv "$saved/firestore" "$saved/firestore.old"; fi
    mv "$saved/firestore.new" "$saved/firestore"
    rm -rf "$saved/firestore.old"
  else
    rm -rf "$saved/firestore.new"
    return 1
  fi
}

local_backend_save() {
  local state_dir=$1
  [ -f "$state_dir/saved/.keep" ] || return 0
  local status=0
  local_backend_save_firestore "$state_dir" || status=1
  tools/emulators/auth-emulator export "$state_dir" "$state_dir/saved/auth" >/dev/null || status=1
  return "$status"
}

local_backend_stop() {
  local state_dir=$1 pid
  # The periodic save first, so that it does not run into the last one.
  if [ -s "$state_dir/saver.pid" ]; then
    pid=$(cat "$state_dir/saver.pid")
    kill -TERM -- "-$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
    rm -f "$state_dir/saver.pid"
  fi
  # The documents are exported here, while their emulator surely runs; the accounts emulator (started with
  # --keep) exports the accounts as it is stopped, and the stand-in saves its own as it stops.
  if [ -f "$state_dir/saved/.keep" ] && [ -f "$state_dir/firestore.env" ]; then
    local_backend_save_firestore "$state_dir" >/dev/null 2>&1 || echo "$(basename "$0"): the documents of the local backend could not be saved; the last saved ones stay" >&2
  fi
  tools/emulators/backend-standin stop "$1" >/dev/null 2>&1 || true
  tools/emulators/auth-emulator stop "$1" >/dev/null 2>&1 || echo "$(basename "$0"): the accounts of the local backend could not be saved; the last saved ones stay" >&2
  tools/emulators/firestore-emulator stop "$1" >/dev/null 2>&1 || true
}

local_backend_start() {
  local state_dir=$1 build_dir=$2
  shift 2
  local me project=demo-tarvo-planner keep=0 fresh=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --keep) keep=1; shift ;;
      --fresh) fresh=1; shift ;;
      *) break ;;
    esac
  done
  me=$(basename "$0")
  mkdir -p "$state_dir"
  local saved=$state_dir/saved
  local firestore_options=() auth_options=() standin_options=()
  rm -f "$saved/.keep"
  if [ "$keep" = 1 ]; then
    if [ "$fresh" = 1 ]; then
      rm -rf "$saved"
      echo "$me: the local backend starts empty (--fresh-backend); the data of earlier runs was dropped"
    elif [ -e "$saved/firestore" ] || [ -e "$saved/firestore.old" ] || [ -e "$saved/auth" ] || [ -e "$saved/google-standin.json" ]; then
      echo "$me: the local backend starts with the data saved by the last run ($saved)"
    else
      echo "$me: the local backend starts empty: no run has saved data in $saved yet"
    fi
    mkdir -p "$saved"
    local_backend_recover_firestore "$saved"
    if [ -d "$saved/firestore" ] && [ -n "$(find "$saved/firestore" -name '*.overall_export_metadata' -print -quit)" ]; then
      firestore_options=(--import "$saved/firestore")
    fi
    auth_options=(--keep "$saved/auth")
    standin_options=(--state-file "$saved/google-standin.json"
                     --save-interval "${TARVO_LOCAL_BACKEND_SAVE_INTERVAL:-180}")
  fi

  # The local backend's own settings, for the stand-in and the application: the user's backend.json (which
  # may name another project, or not be readable at all) is not read. The emulators accept any key and app
  # id; the project id is the one they are started with.
  cat >"$state_dir/backend.json" <<JSON
{"firebase": {"projectId": "$project", "apiKey": "demo-api-key", "appId": "1:000000000000:ios:0000000000000000"}}
JSON
  export TARVO_BACKEND_CONFIG="$state_dir/backend.json"
  export TARVO_FIREBASE_PROJECT_ID=$project
  export TARVO_FIREBASE_API_KEY=demo-api-key
  export TARVO_FIREBASE_APP_ID=1:000000000000:ios:0000000000000000

  local started ready firestore_job auth_job failed=0
  started=$(date +%s%N)
  echo "$me: starting the local backend (logs in $state_dir)"
  # The two emulators start side by side; the stand-in needs both.
  tools/emulators/firestore-emulator start "$state_dir" "${firestore_options[@]}" \
    >"$state_dir/start-firestore.txt" 2>&1 &
  firestore_job=$!
  tools/emulators/auth-emulator start "$state_dir" "$project" "${auth_options[@]}" >"$state_dir/start-auth.txt" 2>&1 &
  auth_job=$!
  wait "$firestore_job" || { cat "$state_dir/start-firestore.txt" >&2; failed=1; }
  wait "$auth_job" || { cat "$state_dir/start-auth.txt" >&2; failed=1; }
  if [ "$failed" -ne 0 ]; then
    echo "$me: the local backend did not start" >&2
    return 1
  fi
  if ! tools/emulators/backend-standin start "$state_dir" "$build_dir/bin/tarvo-backend-standin" "$project" \
       "${standin_options[@]}" "$@" \
       >"$state_dir/start-standin.txt" 2>&1; then
    cat "$state_dir/start-standin.txt" >&2
    echo "$me: the local backend did not start" >&2
    return 1
  fi
  if [ "$keep" = 1 ]; then
    # From here on a stop saves, and a saver saves every few minutes (a kill keeps what it saved last).
    touch "$saved/.keep"
    local interval=${TARVO_LOCAL_BACKEND_SAVE_INTERVAL:-180}
    (exec setsid bash -c 'for fd in $(ls /proc/$$/fd); do [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done
       echo $$ >"$1/saver.pid"; . scripts/lib/local-backend.sh
       while sleep "$2"; do
         if local_backend_save "$1"; then echo "saved $(date -u +%FT%TZ)"
         else echo "saving the local backend failed; the last saved data stays"; fi
       done' \
       saver "$state_dir" "$interval") >"$state_dir/saver.log" 2>&1 </dev/null &
  fi
  ready=$(date +%s%N)
  printf '%s: local backend ready in %d.%01d s\n' "$me" $(( (ready - started) / 1000000000 )) \
    $(( (ready - started) / 100000000 % 10 ))

  FIRESTORE_EMULATOR_HOST=$(sed -n 's/^FIRESTORE_EMULATOR_HOST=//p' "$state_dir/firestore.env")
  FIREBASE_AUTH_EMULATOR_HOST=$(sed -n 's/^FIREBASE_AUTH_EMULATOR_HOST=//p' "$state_dir/auth.env")
  TARVO_BACKEND_STANDIN_HOST=$(sed -n 's/^TARVO_BACKEND_STANDIN_HOST=//p' "$state_dir/standin.env")
  export FIRESTORE_EMULATOR_HOST FIREBASE_AUTH_EMULATOR_HOST TARVO_BACKEND_STANDIN_HOST
  # Google sign-in and the calendar export talk to the stand-in's Google endpoints.
  export TARVO_GOOGLE_STANDIN_HOST=${TARVO_GOOGLE_STANDIN_HOST:-$TARVO_BACKEND_STANDIN_HOST}
  # The website pages (user guide, developer page, terms, privacy) come from the stand-in too.
  export TARVO_WEBSITE_BASE=${TARVO_WEBSITE_BASE:-http://$TARVO_BACKEND_STANDIN_HOST/site/}
  echo "$me: Firestore $FIRESTORE_EMULATOR_HOST, Authentication $FIREBASE_AUTH_EMULATOR_HOST, backend and Google $TARVO_BACKEND_STANDIN_HOST"
}
