#!/usr/bin/env bash
# An article's life after posting, with velkarin-cli against a real WordPress through both its
# XML-RPC endpoint and its REST root: a draft stays a draft; --at gives a scheduled ("future") post
# at the right UTC time; a past time, or one less than five minutes ahead, posts nothing; an update changes the content of the same
# posts and adds none; a delete moves both to the trash; the history lists the rows.
#
# usage: wordpress_after_post_test.sh PATH/TO/velkarin-cli
set -u

CLI="${1:?usage: $0 PATH/TO/velkarin-cli}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/wordpress_harness.sh"
. "$HERE/peer_checks.sh"

peer_test_start velkarin-after-post-test

CATEGORY_ID="$(new_category "日記")"
REST_ROOT="$WP_HOME/index.php?rest_route=/"

# cli NAME PASSWORD ARGS...: runs velkarin-cli; leaves rc, out, err.
cli() {
    local name="$1" password="$2"
    shift 2
    VELKARIN_PASSWORD="$password" "$CLI" --app-dir "$APP" "$@" >"$TEST_TMP/$name.out" 2>"$TEST_TMP/$name.err" </dev/null
    rc=$?
    out="$(cat "$TEST_TMP/$name.out")"
    err="$(cat "$TEST_TMP/$name.err")"
}
# post_to NAME URL PASSWORD TITLE ARGS...
post_to() {
    local name="$1" url="$2" password="$3" title="$4"
    shift 4
    cli "$name" "$password" post --url "$url" --login "$WP_ADMIN" --blog-title "Velkarin peer blog" --title "$title" \
        --category "日記" --body "本文 of $title" "$@"
}
# new_post_id IDS_BEFORE: the one post added since; fails the check otherwise.
new_post_id() {
    local new_ids
    new_ids="$(comm -13 <(echo "$1") <(post_ids))"
    if [ "$(grep -c . <<<"$new_ids")" -ne 1 ]; then
        fail "expected exactly one new post, found: [${new_ids//$'\n'/ }]"
        echo ""
        return
    fi
    echo "$new_ids"
}

# --- drafts ------------------------------------------------------------------------------------
for via in xmlrpc rest; do
    echo "== --draft through $via"
    if [ "$via" = xmlrpc ]; then url="$WP_URL" pw="$WP_ADMIN_PASSWORD"; else url="$REST_ROOT" pw="$WP_APP_PASSWORD"; fi
    before="$(post_ids)"
    post_to "draft-$via" "$url" "$pw" "下書き $via" --draft
    expect_eq "draft $via: exit code (stderr: $err)" "$rc" 0
    expect_eq "draft $via: first line" "$(sed -n 1p <<<"$out")" "下書きとして保存しました"
    id="$(new_post_id "$before")"
    posts="$(blog_posts)"
    expect_eq "draft $via: status" "$(post_field "$posts" "$id" post_status)" "draft"
    expect_eq "draft $via: category" "$(post_field "$posts" "$id" category_ids)" "$CATEGORY_ID"
    printf -v "DRAFT_${via}" '%s' "$id"
done

# --- scheduled posts ---------------------------------------------------------------------------
# Two days ahead at 07:00 in Tokyo is 22:00 UTC the day before.
DAY="$(TZ=Asia/Tokyo date -d '+2 days' +%Y-%m-%d)"
EXPECTED_GMT="$(date -u -d "$DAY 07:00 +0900" +%Y%m%dT%H:%M:%S)"
expect_eq "fixture: the UTC time" "${EXPECTED_GMT:9}" "22:00:00"
for via in xmlrpc rest; do
    echo "== --at \"$DAY 07:00\" (Asia/Tokyo) through $via"
    if [ "$via" = xmlrpc ]; then url="$WP_URL" pw="$WP_ADMIN_PASSWORD"; else url="$REST_ROOT" pw="$WP_APP_PASSWORD"; fi
    before="$(post_ids)"
    TZ=Asia/Tokyo post_to "at-$via" "$url" "$pw" "予約 $via" --at "$DAY 07:00"
    expect_eq "at $via: exit code (stderr: $err)" "$rc" 0
    expect_contains "at $via: first line" "$(sed -n 1p <<<"$out")" "予約投稿しました（公開: $DAY 07:00）"
    id="$(new_post_id "$before")"
    posts="$(blog_posts)"
    expect_eq "at $via: status" "$(php "$HERE/wp_tool.php" post-status "127.0.0.1:$WP_PORT" "$id")" "future"
    expect_eq "at $via: date_gmt" "$(post_field "$posts" "$id" date_gmt)" "$EXPECTED_GMT"
    printf -v "FUTURE_${via}" '%s' "$id"
done

echo "== an update keeps a draft a draft and a scheduled post scheduled at its time"
for via in xmlrpc rest; do
    if [ "$via" = xmlrpc ]; then pw="$WP_ADMIN_PASSWORD"; else pw="$WP_APP_PASSWORD"; fi
    draft_id="DRAFT_${via}" future_id="FUTURE_${via}"
    cli "keep-draft-$via" "$pw" update --title "下書き $via" --body "下書きの新しい本文"
    expect_eq "update draft $via: exit code (stderr: $err)" "$rc" 0
    cli "keep-future-$via" "$pw" update --title "予約 $via" --body "予約の新しい本文"
    expect_eq "update scheduled $via: exit code (stderr: $err)" "$rc" 0
    posts="$(blog_posts)"
    expect_eq "update draft $via: content" "$(post_field "$posts" "${!draft_id}" post_content)" "下書きの新しい本文"
    expect_eq "update draft $via: status" \
        "$(php "$HERE/wp_tool.php" post-status "127.0.0.1:$WP_PORT" "${!draft_id}")" "draft"
    expect_eq "update scheduled $via: content" "$(post_field "$posts" "${!future_id}" post_content)" "予約の新しい本文"
    expect_eq "update scheduled $via: status" \
        "$(php "$HERE/wp_tool.php" post-status "127.0.0.1:$WP_PORT" "${!future_id}")" "future"
    expect_eq "update scheduled $via: date_gmt" "$(post_field "$posts" "${!future_id}" date_gmt)" "$EXPECTED_GMT"
done
hist="$("$CLI" --app-dir "$APP" history --json)"
expect_contains "history --json: a scheduled row" "$hist" "\"outcome\": \"scheduled\""
expect_contains "history --json: its time" "$hist" "\"scheduled_time\": \"$(date -u -d "$DAY 07:00 +0900" +%Y-%m-%dT%H:%M:%SZ)\""

echo "== a past time, one two minutes ahead and an unreadable one post nothing"
before="$(post_ids)"
for when in "2020-01-01 10:00" "$(date -d '+2 minutes' '+%Y-%m-%d %H:%M:%S')" "明日の朝"; do
    post_to past "$WP_URL" "$WP_ADMIN_PASSWORD" "過去" --at "$when"
    expect_eq "--at $when: exit code" "$rc" 2
    expect_contains "--at $when: names the time" "$err" "「$when」"
    expect_not_contains "--at $when: nothing gathered" "$err" "RSS"
done
expect_eq "past times: the blog's posts" "$(post_ids)" "$before"

# --- update everywhere ------------------------------------------------------------------------
echo "== update on both the XML-RPC endpoint and the REST root"
TITLE="直す記事 & <1>"
before="$(post_ids)"
post_to pub-xmlrpc "$WP_URL" "$WP_ADMIN_PASSWORD" "$TITLE"
expect_eq "publish xmlrpc: exit code (stderr: $err)" "$rc" 0
XID="$(new_post_id "$before")"
before="$(post_ids)"
post_to pub-rest "$REST_ROOT" "$WP_APP_PASSWORD" "$TITLE"
expect_eq "publish rest: exit code (stderr: $err)" "$rc" 0
RID="$(new_post_id "$before")"

# Two blogs: the passwords come from wploop.csv, matched by address and login.
printf '%s\r\n' "$WP_ADMIN,$WP_ADMIN_PASSWORD,$WP_URL,b,t,日記,x,," "$WP_ADMIN,$WP_APP_PASSWORD,$REST_ROOT,b,t,日記,x,," |
    iconv -f UTF-8 -t CP932 >"$APP/wploop.csv"
printf '%s\n%s' "新しい本文" "二行目 & <b>太字</b>" >"$TEST_TMP/new.txt"
before="$(post_ids)"
cli update "" update --title "$TITLE" --body-file "$TEST_TMP/new.txt"
expect_eq "update: exit code (stderr: $err)" "$rc" 0
expect_contains "update: the XML-RPC blog" "$out" "更新しました: $WP_URL"
expect_contains "update: the REST root" "$out" "更新しました: $REST_ROOT"
expect_eq "update: no post added" "$(post_ids)" "$before"
posts="$(blog_posts)"
for id in "$XID" "$RID"; do
    expect_eq "update $id: content" "$(post_field "$posts" "$id" post_content)" "新しい本文<br>二行目 & <b>太字</b>"
    expect_eq "update $id: title" "$(post_field "$posts" "$id" post_title)" "$TITLE"
    expect_eq "update $id: status" "$(post_field "$posts" "$id" post_status)" "publish"
    expect_eq "update $id: category kept" "$(post_field "$posts" "$id" category_ids)" "$CATEGORY_ID"
done

echo "== update of one blog with a new title, the password from the environment"
cli rename "$WP_APP_PASSWORD" update --title "$TITLE" --url "$REST_ROOT" --body "三度目" --new-title "直した記事"
expect_eq "rename: exit code (stderr: $err)" "$rc" 0
posts="$(blog_posts)"
expect_eq "rename: title" "$(post_field "$posts" "$RID" post_title)" "直した記事"
expect_eq "rename: content" "$(post_field "$posts" "$RID" post_content)" "三度目"
expect_eq "rename: the other blog untouched" "$(post_field "$posts" "$XID" post_content)" \
    "新しい本文<br>二行目 & <b>太字</b>"

# --- delete everywhere ------------------------------------------------------------------------
echo "== delete without --yes and without a terminal refuses"
cli noyes "" delete --title "$TITLE"
expect_eq "delete without --yes: exit code" "$rc" 2
expect_contains "delete without --yes: says why" "$err" "--yes"
expect_eq "delete without --yes: still published" "$(post_field "$(blog_posts)" "$XID" post_status)" "publish"

echo "== delete --yes moves the posts to the trash"
cli delete-x "" delete --title "$TITLE" --yes
expect_eq "delete: exit code (stderr: $err)" "$rc" 0
expect_contains "delete: the XML-RPC blog" "$out" "削除しました: $WP_URL"
cli delete-r "" delete --title "直した記事" --yes
expect_eq "delete renamed: exit code (stderr: $err)" "$rc" 0
posts="$(blog_posts)"
expect_eq "delete: XML-RPC post in the trash" "$(post_field "$posts" "$XID" post_status)" "trash"
expect_eq "delete: REST post in the trash" "$(post_field "$posts" "$RID" post_status)" "trash"
cli again "" delete --title "$TITLE" --yes
expect_eq "delete again: exit code" "$rc" 1
expect_contains "delete again: nothing left" "$err" "投稿履歴にありません"

echo "== the history"
hist="$("$CLI" --app-dir "$APP" history)"
expect_contains "history: updated rows" "$hist" "更新済み"
expect_contains "history: deleted rows" "$hist" "削除済み"
json="$("$CLI" --app-dir "$APP" history --json)"
expect_contains "history --json: updated" "$json" "\"outcome\": \"updated\""
expect_contains "history --json: deleted" "$json" "\"outcome\": \"deleted\""
expect_contains "history --json: draft" "$json" "\"outcome\": \"draft\""
expect_not_contains "history: no password" "$json" "$WP_ADMIN_PASSWORD"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
