#!/usr/bin/env bash
# Checks shared by the peer test scripts: counted failures and the blog's posts as wp_tool.php
# lists them. Sourced after wordpress_harness.sh; needs HERE (this folder).

failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

expect_eq() {  # what actual expected
    if [ "$2" != "$3" ]; then
        fail "$1"$'\n'"  expected: $3"$'\n'"  actual:   $2"
    fi
}

expect_contains() {  # what text needle
    case "$2" in
        *"$3"*) ;;
        *) fail "$1: \"$3\" not found in:"$'\n'"$2" ;;
    esac
}

expect_not_contains() {  # what text needle
    case "$2" in
        *"$3"*) fail "$1: \"$3\" found in:"$'\n'"$2" ;;
    esac
}

# The blog's posts (drafts too) through wp.getPosts, as wp_tool.php prints them.
blog_posts() { php "$HERE/wp_tool.php" posts "$WP_URL" "$WP_ADMIN" "$WP_ADMIN_PASSWORD"; }
post_ids() { blog_posts | sed -n 's/^post_id=//p' | sort -n; }
# FIELD of the post with ID, from the output of blog_posts.
post_field() {
    awk -v id="$2" -v field="$3" '
        /^post_id=/ { current = substr($0, 9) }
        current == id && index($0, field "=") == 1 { print substr($0, length(field) + 2); exit }' <<<"$1"
}

new_category() {
    php "$HERE/wp_tool.php" new-category "$WP_URL" "$WP_ADMIN" "$WP_ADMIN_PASSWORD" "$1" ||
        { echo "FAIL: could not create the category \"$1\" on the blog" >&2; exit 1; }
}

# Service settings that send every outside source to a closed loopback port, into folder $1.
write_quiet_settings() {
    cat >"$1/velkarin.toml" <<'TOML'
[driver]
feed_address = "http://127.0.0.1:1/?mode=rss"

[sources]
extra_feed_address = "http://127.0.0.1:1/index.rdf"
yahoo_blog_search_host = "http://127.0.0.1:1"
amazon_host = "http://127.0.0.1:1"
rakuten_host = "http://127.0.0.1:1"
youtube_home = "http://127.0.0.1:1/?gl=JP&hl=ja"

[seesaa]
account_host = "http://127.0.0.1:1"
blog_host = "http://127.0.0.1:1"

[http]
connect_timeout_s = 5
timeout_s = 60
TOML
}

# The start every peer script shares: no proxy may catch the loopback blog, the blog comes up, a
# temporary application folder $APP with quiet settings is made, and the blog goes down (with its
# logs after a failed check) when the script ends. $1 names the temporary folder.
TEST_TMP=""
peer_cleanup() {
    # A harness failure has shown the logs already; a failed check shows them here.
    if [ "$failures" -ne 0 ]; then wp_harness_logs; fi
    wp_harness_stop
    [ -n "$TEST_TMP" ] && rm -rf "$TEST_TMP"
}
peer_test_start() {
    unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
    export no_proxy='*'
    trap peer_cleanup EXIT
    trap 'exit 130' INT TERM
    [ -x "$CLI" ] || { echo "FAIL: $CLI is not an executable" >&2; exit 1; }
    wp_harness_start || exit 1
    TEST_TMP="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")" || exit 1
    APP="$TEST_TMP/app"
    mkdir -p "$APP"
    write_quiet_settings "$APP"
}
