#!/usr/bin/env bash
# A throwaway WordPress on loopback for the peer tests: a private MariaDB on a fresh data folder
# (unix socket only), Debian's WordPress served by `php -S` on a free port of 127.0.0.1.
#
# Sourced:   . wordpress_harness.sh; wp_harness_start || exit 1; ...; wp_harness_stop
#            (wp_harness_stop is safe to call more than once; put it in an EXIT trap).
# Executed:  wordpress_harness.sh COMMAND [ARGS...] runs COMMAND with the blog up and the WP_*
#            variables below exported, then takes the blog down (e.g. `wordpress_harness.sh bash`).
#
# After a successful start:
#   WP_URL             http://127.0.0.1:PORT/xmlrpc.php, the XML-RPC endpoint
#   WP_HOME            http://127.0.0.1:PORT (the blog's siteurl and home options)
#   WP_PORT            the port
#   WP_ADMIN           the administrator's login
#   WP_ADMIN_PASSWORD  the administrator's password (random for each start)
#   WP_APP_PASSWORD    an application password of the administrator, in WordPress's spaced form
#                      (the blog's environment type is "local", so they work over loopback HTTP)
#   WP_TMP             the harness's temp folder (database, logs, content folder)
#
# Debian's WordPress reads /etc/wordpress/config-<Host header without port>.php, so the blog is
# addressed as 127.0.0.1 and the harness writes /etc/wordpress/config-127.0.0.1.php; a file that
# was there before is kept aside and put back on stop. Writing there needs root or sudo without a
# password; without either the start fails and says so.
#
# Only the processes started here are stopped, each by its own pid.

WP_HARNESS_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
WP_DOCROOT=/usr/share/wordpress
WP_CONFIG_DIR=/etc/wordpress
WP_CONFIG_FILE="$WP_CONFIG_DIR/config-127.0.0.1.php"
WP_CONFIG_MARK="Written by the Velkarin WordPress test harness"

WP_TMP=""
WP_PORT=""
WP_URL=""
WP_HOME=""
WP_ADMIN="admin"
WP_ADMIN_PASSWORD=""
WP_APP_PASSWORD=""
WP_DB_PID=""
WP_HTTP_PID=""
WP_SUDO=""
WP_CONFIG_WRITTEN=0
WP_LOCK_FD=""

wp_log() { echo "wordpress-harness: $*" >&2; }

wp_random_hex() { od -An -tx1 -N"$1" /dev/urandom | tr -d ' \n'; }

# Prints the ends of the servers' logs: called when something fails.
wp_harness_logs() {
    [ -n "$WP_TMP" ] && [ -d "$WP_TMP" ] || return 0
    local f
    for f in mariadb-install.log mariadbd.err php-server.log wp-install.log; do
        if [ -s "$WP_TMP/$f" ]; then
            echo "----- $f (last 40 lines) -----" >&2
            tail -n 40 "$WP_TMP/$f" >&2
        fi
    done
    echo "----- end of logs -----" >&2
}

wp_fail() {
    wp_log "FAILED: $*"
    wp_harness_logs
    return 1
}

# Everything the harness needs, checked up front so that a missing piece is named, not skipped.
wp_check_prerequisites() {
    local missing=()
    WP_MARIADBD="$(command -v mariadbd || true)"
    [ -n "$WP_MARIADBD" ] || { [ -x /usr/sbin/mariadbd ] && WP_MARIADBD=/usr/sbin/mariadbd; }
    [ -n "$WP_MARIADBD" ] || missing+=("mariadbd (package mariadb-server)")
    command -v mariadb-install-db >/dev/null || missing+=("mariadb-install-db (package mariadb-server)")
    command -v mariadb >/dev/null || missing+=("mariadb (package mariadb-client)")
    command -v php >/dev/null || missing+=("php (package php-cli)")
    command -v curl >/dev/null || missing+=("curl")
    command -v flock >/dev/null || missing+=("flock (package util-linux)")
    [ -f "$WP_DOCROOT/wp-config.php" ] || missing+=("$WP_DOCROOT (package wordpress)")
    if command -v php >/dev/null; then
        php -r 'exit(extension_loaded("mysqli") ? 0 : 1);' || missing+=("PHP's mysqli (package php-mysql)")
        # WordPress's XML-RPC server parses requests with PHP's XML extension.
        php -r 'exit(extension_loaded("xml") && extension_loaded("simplexml") ? 0 : 1);' ||
            missing+=("PHP's XML extension (package php-xml)")
    fi
    if [ ${#missing[@]} -gt 0 ]; then
        wp_log "missing: ${missing[*]} — run scripts/install-deps"
        return 1
    fi
    if [ -w "$WP_CONFIG_DIR" ]; then
        WP_SUDO=""
    elif [ "$(id -u)" -eq 0 ]; then
        WP_SUDO=""
    elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        WP_SUDO="sudo -n"
    else
        wp_log "cannot write $WP_CONFIG_FILE: run the test as root or give this user sudo without a password"
        return 1
    fi
    if [ ! -d "$WP_CONFIG_DIR" ]; then
        $WP_SUDO mkdir -p "$WP_CONFIG_DIR" || { wp_log "cannot create $WP_CONFIG_DIR"; return 1; }
    fi
}

wp_free_port() {
    php -r '$s = stream_socket_server("tcp://127.0.0.1:0"); $n = stream_socket_get_name($s, false);
            echo substr($n, strrpos($n, ":") + 1);'
}

# True once the process has exited (bash collects its finished children by itself).
wp_gone() { ! kill -0 "$1" 2>/dev/null; }

# Stops one process we started: TERM, a bounded wait, then KILL.
wp_stop_pid() {
    local pid="$1" what="$2" seconds="$3" i
    [ -n "$pid" ] || return 0
    if ! wp_gone "$pid"; then
        kill -TERM "$pid" 2>/dev/null
        for ((i = 0; i < seconds * 5; i++)); do
            wp_gone "$pid" && break
            sleep 0.2
        done
        if ! wp_gone "$pid"; then
            wp_log "$what (pid $pid) did not stop within ${seconds} s; killing it"
            kill -KILL "$pid" 2>/dev/null
        fi
    fi
    wait "$pid" 2>/dev/null || true
}

wp_start_database() {
    local sock="$WP_TMP/mysqld.sock" user_opts=() i
    # mariadbd refuses to run as root unless told to.
    [ "$(id -u)" -eq 0 ] && user_opts=(--user=root)
    # Small InnoDB files: the default log file alone is 96 MB.
    local size_opts=(--innodb-log-file-size=8M --innodb-buffer-pool-size=32M)
    if ! mariadb-install-db --no-defaults --datadir="$WP_TMP/db" "${user_opts[@]}" \
        --auth-root-authentication-method=socket --auth-root-socket-user="$(id -un)" --skip-test-db "${size_opts[@]}" \
        >"$WP_TMP/mariadb-install.log" 2>&1; then
        wp_fail "mariadb-install-db could not create a data folder"
        return 1
    fi
    "$WP_MARIADBD" --no-defaults --datadir="$WP_TMP/db" --socket="$sock" --skip-networking \
        --pid-file="$WP_TMP/mariadbd.pid" --log-error="$WP_TMP/mariadbd.err" "${user_opts[@]}" \
        "${size_opts[@]}" >>"$WP_TMP/mariadbd.err" 2>&1 </dev/null {WP_LOCK_FD}>&- &
    WP_DB_PID=$!
    for ((i = 0; i < 120; i++)); do
        if wp_gone "$WP_DB_PID"; then
            wp_fail "mariadbd exited while starting"
            return 1
        fi
        if [ -S "$sock" ] && wp_sql -e 'SELECT 1' >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.5
    done
    wp_fail "mariadbd did not answer on $sock within 60 s"
}

# The install made an all-privilege account for the OS user running it, reached by socket
# (named explicitly: the install would otherwise take it from $USER, which sudo and su may keep).
wp_sql() { mariadb --no-defaults --socket="$WP_TMP/mysqld.sock" -u "$(id -un)" "$@"; }

wp_write_config() {
    local db_password="$1" config="$WP_TMP/config.php" key
    {
        echo "<?php"
        echo "// $WP_CONFIG_MARK (pid $$); removed when the harness stops."
        echo "define('DB_NAME', 'wordpress_peer');"
        echo "define('DB_USER', 'wordpress_peer');"
        echo "define('DB_PASSWORD', '$db_password');"
        echo "define('DB_HOST', 'localhost:$WP_TMP/mysqld.sock');"
        echo "define('DB_CHARSET', 'utf8mb4');"
        echo "define('WP_CONTENT_DIR', '$WP_TMP/wp-content');"
        # php -S answers one request at a time: no cron requests back to itself, nothing outside.
        echo "define('DISABLE_WP_CRON', true);"
        echo "define('WP_HTTP_BLOCK_EXTERNAL', true);"
        echo "define('AUTOMATIC_UPDATER_DISABLED', true);"
        # Application passwords work only over HTTPS or on a local environment.
        echo "define('WP_ENVIRONMENT_TYPE', 'local');"
        for key in AUTH_KEY SECURE_AUTH_KEY LOGGED_IN_KEY NONCE_KEY AUTH_SALT SECURE_AUTH_SALT LOGGED_IN_SALT NONCE_SALT; do
            echo "define('$key', '$(wp_random_hex 32)');"
        done
        echo "\$table_prefix = 'wp_';"
    } >"$config"
    mkdir -p "$WP_TMP/wp-content"

    if [ -e "$WP_CONFIG_FILE" ]; then
        if grep -q "$WP_CONFIG_MARK" "$WP_CONFIG_FILE" 2>/dev/null; then
            # Left behind by a run that was killed before it could clean up: ours, not the user's.
            wp_log "replacing a stale $WP_CONFIG_FILE left by an earlier run"
        else
            $WP_SUDO cp -p "$WP_CONFIG_FILE" "$WP_TMP/config-backup.php" ||
                { wp_log "cannot keep a copy of the existing $WP_CONFIG_FILE"; return 1; }
        fi
    fi
    WP_CONFIG_WRITTEN=1
    $WP_SUDO install -m 644 "$config" "$WP_CONFIG_FILE" || { wp_log "cannot write $WP_CONFIG_FILE"; return 1; }
}

wp_restore_config() {
    [ "$WP_CONFIG_WRITTEN" = 1 ] || return 0
    WP_CONFIG_WRITTEN=0
    if [ -f "$WP_TMP/config-backup.php" ]; then
        $WP_SUDO cp -p "$WP_TMP/config-backup.php" "$WP_CONFIG_FILE" ||
            wp_log "could not put back $WP_CONFIG_FILE; its copy is $WP_TMP/config-backup.php"
    elif grep -q "$WP_CONFIG_MARK (pid $$)" "$WP_CONFIG_FILE" 2>/dev/null; then
        $WP_SUDO rm -f "$WP_CONFIG_FILE"
    fi
}

# Starts php -S on a free port; a port taken between choosing and binding gets another try.
wp_start_http() {
    local attempt i code
    for ((attempt = 0; attempt < 5; attempt++)); do
        WP_PORT="$(wp_free_port)"
        [ -n "$WP_PORT" ] || { wp_fail "could not find a free port"; return 1; }
        php -S "127.0.0.1:$WP_PORT" -t "$WP_DOCROOT" "$WP_HARNESS_DIR/wp_router.php" >>"$WP_TMP/php-server.log" 2>&1 </dev/null {WP_LOCK_FD}>&- &
        WP_HTTP_PID=$!
        for ((i = 0; i < 60; i++)); do
            wp_gone "$WP_HTTP_PID" && break
            code="$(curl -s --noproxy '*' -o /dev/null -w '%{http_code}' --max-time 5 "http://127.0.0.1:$WP_PORT/readme.html" || true)"
            if [ "$code" = 200 ]; then
                WP_HOME="http://127.0.0.1:$WP_PORT"
                WP_URL="$WP_HOME/xmlrpc.php"
                return 0
            fi
            sleep 0.5
        done
        if wp_gone "$WP_HTTP_PID"; then
            wait "$WP_HTTP_PID" 2>/dev/null
            WP_HTTP_PID=""
            wp_log "php -S could not serve port $WP_PORT; trying another"
            continue
        fi
        wp_fail "php -S on port $WP_PORT did not answer within 30 s"
        return 1
    done
    wp_fail "php -S could not bind a port in 5 attempts"
}

# Proves the XML-RPC endpoint answers a call, not just that the port is open.
wp_check_xmlrpc() {
    local answer
    answer="$(curl -s --noproxy '*' --max-time 30 -H 'Content-Type: text/xml' \
        --data '<?xml version="1.0"?><methodCall><methodName>demo.sayHello</methodName><params></params></methodCall>' \
        "$WP_URL")"
    case "$answer" in
        *"<string>Hello!</string>"*) return 0 ;;
    esac
    wp_fail "the blog's XML-RPC endpoint $WP_URL does not answer demo.sayHello; it said: ${answer:0:500}"
}

wp_harness_start() {
    wp_check_prerequisites || return 1

    # Runs share the config file's name: one at a time, whichever user runs them. The lock is on
    # the config folder itself, which every user can open.
    exec {WP_LOCK_FD}<"$WP_CONFIG_DIR" || { wp_log "cannot open $WP_CONFIG_DIR to lock it"; return 1; }
    if ! flock -w 240 "$WP_LOCK_FD"; then
        wp_log "another WordPress peer run has held the lock on $WP_CONFIG_DIR for 240 s"
        return 1
    fi

    local base="${TMPDIR:-/tmp}"
    # A unix socket's path must fit in 108 bytes.
    [ ${#base} -gt 60 ] && base=/tmp
    WP_TMP="$(mktemp -d "$base/velkarin-wp.XXXXXX")" || { wp_log "cannot make a temp folder"; return 1; }
    local started=$SECONDS

    wp_start_database || return 1
    local db_password
    db_password="$(wp_random_hex 12)"
    wp_sql -e "CREATE DATABASE wordpress_peer CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
               CREATE USER 'wordpress_peer'@'localhost' IDENTIFIED BY '$db_password';
               GRANT ALL PRIVILEGES ON wordpress_peer.* TO 'wordpress_peer'@'localhost';" ||
        { wp_fail "could not create the database and its user"; return 1; }

    wp_write_config "$db_password" || { wp_fail "could not write the WordPress config"; return 1; }
    wp_start_http || return 1

    WP_ADMIN_PASSWORD="$(wp_random_hex 10)"
    if ! php "$WP_HARNESS_DIR/wp_tool.php" install "127.0.0.1:$WP_PORT" "Velkarin peer blog" \
        "$WP_ADMIN" "$WP_ADMIN_PASSWORD" >"$WP_TMP/wp-install.log" 2>&1; then
        wp_fail "the WordPress install failed"
        return 1
    fi
    wp_check_xmlrpc || return 1
    WP_APP_PASSWORD="$(php "$WP_HARNESS_DIR/wp_tool.php" app-password "127.0.0.1:$WP_PORT" "$WP_ADMIN" 2>>"$WP_TMP/wp-install.log")" ||
        { wp_fail "could not create an application password"; return 1; }
    wp_log "WordPress is up at $WP_URL ($((SECONDS - started)) s)"
}

wp_harness_stop() {
    wp_stop_pid "$WP_HTTP_PID" "php -S" 10
    WP_HTTP_PID=""
    wp_stop_pid "$WP_DB_PID" "mariadbd" 30
    WP_DB_PID=""
    wp_restore_config
    if [ -n "$WP_TMP" ] && [ -d "$WP_TMP" ]; then
        rm -rf "$WP_TMP"
    fi
    WP_TMP=""
    if [ -n "$WP_LOCK_FD" ]; then
        exec {WP_LOCK_FD}>&-
        WP_LOCK_FD=""
    fi
    return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    if [ $# -eq 0 ]; then
        echo "usage: $0 COMMAND [ARGS...]  (runs COMMAND with a throwaway WordPress up)" >&2
        exit 2
    fi
    trap wp_harness_stop EXIT
    trap 'exit 130' INT TERM
    wp_harness_start || exit 1
    export WP_URL WP_HOME WP_PORT WP_ADMIN WP_ADMIN_PASSWORD WP_APP_PASSWORD WP_TMP
    "$@"
    exit $?
fi
