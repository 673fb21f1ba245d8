#!/usr/bin/env bash
# velkarin-cli against a real WordPress on loopback: posts an article and reads it back through
# the blog's own XML-RPC; lists the categories; a wrong password and a missing category leave
# nothing on the blog.
#
# usage: wordpress_peer_test.sh PATH/TO/velkarin-cli
set -u

CLI="${1:?usage: $0 PATH/TO/velkarin-cli}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/wordpress_harness.sh"
. "$HERE/peer_checks.sh"

# Every source host points at a closed loopback port: the run must not reach the internet, and
# the sources fail fast and contribute nothing.
peer_test_start velkarin-peer-test

# The decoys sort around the target: one holds its name, the other is a prefix of it, so a match
# on part of a name picks the wrong one.
new_category "My Tech & Life" >/dev/null
TARGET_ID="$(new_category "Tech & Life")"
new_category "Tech" >/dev/null

export VELKARIN_PASSWORD="$WP_ADMIN_PASSWORD"

# --- the category list -------------------------------------------------------------------------
echo "== velkarin-cli categories"
cats_out="$("$CLI" --app-dir "$APP" -q categories --url "$WP_URL" --login "$WP_ADMIN" 2>"$TEST_TMP/cats.err")"
rc=$?
expect_eq "categories: exit code (stderr: $(cat "$TEST_TMP/cats.err"))" "$rc" 0
expect_eq "categories: the names, one a line, \"&\" plain" "$cats_out" \
    "$(printf '%s\n' "My Tech & Life" "Tech" "Tech & Life" "Uncategorized")"
if [ -f "$APP/catelist.txt" ]; then
    catelist="$(iconv -f CP932 -t UTF-8 "$APP/catelist.txt" | tr -d '\r')"
    expect_contains "catelist.txt" "$catelist" $'\nTech & Life\n'
    expect_not_contains "catelist.txt" "$catelist" "&amp;"
else
    fail "categories: no catelist.txt in the application folder"
fi

# --- a post ------------------------------------------------------------------------------------
echo "== velkarin-cli post"
TITLE="森鷗外の「舞姫」を読む & 感想 <2>"
printf '%s\n%s\n%s' "一行目：こんにちは" "二行目 & <b>太字</b>" "三行目 ]]> おわり" >"$TEST_TMP/body.txt"
EXPECTED_CONTENT="一行目：こんにちは<br>二行目 & <b>太字</b><br>三行目 ]]> おわり"

ids_before="$(post_ids)"
"$CLI" --app-dir "$APP" post --url "$WP_URL" --login "$WP_ADMIN" --blog-title "Velkarin peer blog" \
    --title "$TITLE" --category "Tech & Life" --body-file "$TEST_TMP/body.txt" \
    >"$TEST_TMP/post.out" 2>"$TEST_TMP/post.err"
rc=$?
expect_eq "post: exit code (stderr: $(cat "$TEST_TMP/post.err"))" "$rc" 0
expect_contains "post: stdout" "$(cat "$TEST_TMP/post.out")" "投稿が完了しました！"

posts="$(blog_posts)"
new_ids="$(comm -13 <(echo "$ids_before") <(sed -n 's/^post_id=//p' <<<"$posts" | sort -n))"
if [ "$(grep -c . <<<"$new_ids")" -ne 1 ]; then
    fail "post: expected exactly one new post on the blog, found: [${new_ids//$'\n'/ }]"$'\n'"$posts"
else
    id="$new_ids"
    expect_eq "post $id: status" "$(post_field "$posts" "$id" post_status)" "publish"
    expect_eq "post $id: title" "$(post_field "$posts" "$id" post_title)" "$TITLE"
    expect_eq "post $id: content (lines joined by <br>)" "$(post_field "$posts" "$id" post_content)" \
        "$EXPECTED_CONTENT"
    expect_eq "post $id: categories (only \"Tech & Life\", id $TARGET_ID; names: $(post_field "$posts" "$id" category_names))" \
        "$(post_field "$posts" "$id" category_ids)" "$TARGET_ID"
    # The post read back (metaWeblog.getPost) gives the article's address: printed and kept.
    expect_eq "post $id: the address printed" "$(sed -n 2p "$TEST_TMP/post.out")" "$WP_HOME/?p=$id"
    expect_contains "post $id: the address in the history" "$("$CLI" --app-dir "$APP" history --json --limit 1)" \
        "\"address\": \"$WP_HOME/?p=$id\""
fi
if [ -f "$APP/xxx.txt" ]; then
    expect_not_contains "post log xxx.txt holds the password" "$(cat "$APP/xxx.txt")" "$WP_ADMIN_PASSWORD"
else
    fail "post: no post log xxx.txt in the application folder"
fi

# --- control characters XML cannot carry ---------------------------------------------------------
echo "== velkarin-cli post with control characters in the title and body"
# NUL, U+0001 and the vertical tab of pasted text: sent as they are, WordPress answers "parse error.
# not well formed" for the whole request.
printf 'a\0b\001c\vd\te' >"$TEST_TMP/ctl-body.txt"
ids_before="$(post_ids)"
"$CLI" --app-dir "$APP" post --url "$WP_URL" --login "$WP_ADMIN" --blog-title "Velkarin peer blog" \
    --title $'制御\001文字\vの題' --category "Tech & Life" --body-file "$TEST_TMP/ctl-body.txt" \
    >"$TEST_TMP/ctl.out" 2>"$TEST_TMP/ctl.err"
rc=$?
expect_eq "control characters: exit code (stderr: $(cat "$TEST_TMP/ctl.err"))" "$rc" 0
expect_contains "control characters: the steps say so" "$(cat "$TEST_TMP/ctl.err")" "制御文字"
posts="$(blog_posts)"
new_ids="$(comm -13 <(echo "$ids_before") <(sed -n 's/^post_id=//p' <<<"$posts" | sort -n))"
if [ "$(grep -c . <<<"$new_ids")" -ne 1 ]; then
    fail "control characters: expected exactly one new post, found: [${new_ids//$'\n'/ }]"
else
    expect_eq "control characters: title" "$(post_field "$posts" "$new_ids" post_title)" "制御 文字 の題"
    expect_eq "control characters: content" "$(post_field "$posts" "$new_ids" post_content)" $'a b c d\te'
    expect_eq "control characters: status" "$(post_field "$posts" "$new_ids" post_status)" "publish"
fi

# --- a wrong password --------------------------------------------------------------------------
echo "== velkarin-cli post with a wrong password"
WRONG="wrong-$WP_ADMIN_PASSWORD"
ids_before="$(post_ids)"
VELKARIN_PASSWORD="$WRONG" "$CLI" --app-dir "$APP" post --url "$WP_URL" --login "$WP_ADMIN" \
    --blog-title "Velkarin peer blog" --title "出てはいけない記事" --category "Tech & Life" \
    --body "本文" >"$TEST_TMP/wrong.out" 2>"$TEST_TMP/wrong.err"
rc=$?
wrong_err="$(cat "$TEST_TMP/wrong.err")"
[ "$rc" -ne 0 ] || fail "wrong password: exit code 0"
expect_contains "wrong password: stderr quotes the blog's fault" "$wrong_err" "Incorrect username or password."
expect_not_contains "wrong password: stdout" "$(cat "$TEST_TMP/wrong.out")" "投稿が完了しました！"
expect_not_contains "wrong password: stderr shows the password" "$wrong_err" "$WRONG"
expect_eq "wrong password: the blog's posts" "$(post_ids)" "$ids_before"

# --- a missing category ------------------------------------------------------------------------
echo "== velkarin-cli post into a category the blog does not have"
ids_before="$(post_ids)"
"$CLI" --app-dir "$APP" post --url "$WP_URL" --login "$WP_ADMIN" --blog-title "Velkarin peer blog" \
    --title "下書きも残らない記事" --category "Tech &" --body "本文" >"$TEST_TMP/nocat.out" 2>"$TEST_TMP/nocat.err"
rc=$?
[ "$rc" -ne 0 ] || fail "missing category: exit code 0"
expect_contains "missing category: stderr names it" "$(cat "$TEST_TMP/nocat.err")" "カテゴリー「Tech &」がブログ"
# wp.getPosts lists drafts too: not even a draft is left behind.
expect_eq "missing category: the blog's posts, drafts included" "$(post_ids)" "$ids_before"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
