# The local backend as scripts/run starts it, for the scripts that run the application against it (sourced,
# not run): the Cloud Firestore emulator, the Firebase Authentication emulator and tarvo-backend-standin, each
# on a free loopback port, project demo-tarvo-planner, state and logs in one folder.
#
#   local_backend_start <state-dir> <build-dir> [stand-in options...]
#       writes <state-dir>/backend.json and exports what the application needs to reach the backend
#       (TARVO_BACKEND_CONFIG, TARVO_FIREBASE_*, FIRESTORE_EMULATOR_HOST, FIREBASE_AUTH_EMULATOR_HOST,
#       TARVO_BACKEND_STANDIN_HOST, TARVO_GOOGLE_STANDIN_HOST, TARVO_WEBSITE_BASE); returns 1 when a part
#       did not start (its start output is shown). Messages start with the calling script's name.
#   local_backend_stop <state-dir>
#       stops whatever of it runs (safe to call at any time, also when nothing was started).

local_backend_stop() {
  tools/emulators/backend-standin stop "$1" >/dev/null 2>&1 || true
  tools/emulators/auth-emulator stop "$1" >/dev/null 2>&1 || true
  tools/emulators/firestore-emulator stop "$1" >/dev/null 2>&1 || true
}

local_backend_start() {
  local state_dir=$1 build_dir=$2
  shift 2
  local me project=demo-tarvo-planner
  me=$(basename "$0")
  mkdir -p "$state_dir"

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
  tools/emulators/firestore-emulator start "$state_dir" >"$state_dir/start-firestore.txt" 2>&1 &
  firestore_job=$!
  tools/emulators/auth-emulator start "$state_dir" "$project" >"$state_dir/start-auth.txt" 2>&1 &
  auth_job=$!
  wait "$firestore_job" || { cat "$state_dir/start-firestore.txt" >&2; failed=1; }
  wait "$auth_job" || { cat "$state_dir/start-auth.txt" >&2; failed=1; }
  if [ "$failed" -ne 0 ]; then
    echo "$me: the local backend did not start" >&2
    return 1
  fi
  if ! tools/emulators/backend-standin start "$state_dir" "$build_dir/bin/tarvo-backend-standin" "$project" "$@" \
       >"$state_dir/start-standin.txt" 2>&1; then
    cat "$state_dir/start-standin.txt" >&2
    echo "$me: the local backend did not start" >&2
    return 1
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
