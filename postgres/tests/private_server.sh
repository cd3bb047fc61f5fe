# SPDX-License-Identifier: MIT
# A private PostgreSQL server for the extension's tests and its benchmark,
# started as the GIS path's database test starts one
# (tests/cli/gis/postgres_server.cpp): a cluster made by initdb in a
# scratch folder, listening on a Unix socket there and on no TCP port, with
# one superuser "tolvex" and trust authentication.  PostgreSQL refuses to
# run as root: as root, initdb and the server run as the user postgres, who
# then owns the folder.  The server ends with stop_private_server, or with
# the shell that started it (it gets SIGQUIT, an immediate shutdown, when
# that shell dies).  Debian's postgresql-15 and postgresql-15-postgis-3.
#
#   . postgres/tests/private_server.sh
#   start_private_server FOLDER      # exports PGHOST, PGPORT and PGUSER
#   stop_private_server

pg_bin=/usr/lib/postgresql/15/bin
private_server_pid=""

start_private_server() {
  local folder=$1 needed
  for needed in "$pg_bin/initdb" "$pg_bin/postgres" "$pg_bin/pg_isready" \
                /usr/share/postgresql/15/extension/postgis.control; do
    if [ ! -e "$needed" ]; then
      echo "$needed is missing: install postgresql-15 and postgresql-15-postgis-3" \
           "(scripts/install-deps postgres)" >&2
      return 1
    fi
  done
  mkdir -p "$folder"
  local user=()
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres:postgres "$folder"
    user=(--reuid=postgres --regid=postgres --init-groups)
  fi
  # In the folder: the server's user may not be able to enter the caller's.
  if ! (cd "$folder" && setpriv "${user[@]}" "$pg_bin/initdb" -D "$folder/data" -U tolvex \
          -A trust -E UTF8 --locale=C --no-sync > "$folder/initdb.log" 2>&1); then
    cat "$folder/initdb.log" >&2
    echo "initdb failed in $folder/data" >&2
    return 1
  fi
  (cd "$folder" && exec setpriv "${user[@]}" --pdeathsig=QUIT "$pg_bin/postgres" \
     -D "$folder/data" -k "$folder" -p 5432 -c listen_addresses= -c fsync=off \
     > "$folder/server.log" 2>&1) &
  private_server_pid=$!
  export PGHOST=$folder PGPORT=5432 PGUSER=tolvex
  local tries
  for tries in $(seq 200); do
    if ! kill -0 "$private_server_pid" 2> /dev/null; then
      cat "$folder/server.log" >&2
      echo "the server ended at its start" >&2
      private_server_pid=""
      return 1
    fi
    "$pg_bin/pg_isready" -q -d postgres && return 0
    sleep 0.1
  done
  echo "the server did not start within 20 s; see $folder/server.log" >&2
  return 1
}

stop_private_server() {
  [ -n "$private_server_pid" ] || return 0
  # SIGINT: a fast shutdown, which ends every session.
  kill -INT "$private_server_pid" 2> /dev/null || true
  wait "$private_server_pid" 2> /dev/null || true
  private_server_pid=""
}
