#!/usr/bin/env bash
# velkarin-cli against a real WordPress's REST API with an application password: posts through
# both root forms and reads each post back through the blog's own XML-RPC; a wrong application
# password (read with the same first sentence as through XML-RPC), a missing category and an
# address that is no REST root create nothing; the category lookup pages past the first hundred
# matches.
#
# usage: wordpress_rest_test.sh PATH/TO/velkarin-cli
set -u

CLI="${1:?usage: $0 PATH/TO/velkarin-cli}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/wordpress_harness.sh"
. "$HERE/peer_checks.sh"

peer_test_start velkarin-rest-test

new_category "My Tech & Life" >/dev/null
TARGET_ID="$(new_category "Tech & Life")"
new_category "Tech" >/dev/null

export VELKARIN_PASSWORD="$WP_APP_PASSWORD"
TITLE="森鷗外の「舞姫」を読む & 感想 <2>"
printf '%s\n%s\n%s' "一行目：こんにちは" "二行目 & <b>太字</b>" "三行目 ]]> おわり" >"$TEST_TMP/body.txt"
EXPECTED_CONTENT="一行目：こんにちは<br>二行目 & <b>太字</b><br>三行目 ]]> おわり"

# post NAME URL CATEGORY [PASSWORD]: runs velkarin-cli post; leaves rc, out, err.
post() {
    local name="$1" url="$2" category="$3"
    VELKARIN_PASSWORD="${4:-$WP_APP_PASSWORD}" "$CLI" --app-dir "$APP" post --url "$url" --login "$WP_ADMIN" \
        --blog-title "Velkarin peer blog" --title "$TITLE" --category "$category" --body-file "$TEST_TMP/body.txt" \
        >"$TEST_TMP/$name.out" 2>"$TEST_TMP/$name.err"
    rc=$?
    out="$(cat "$TEST_TMP/$name.out")"
    err="$(cat "$TEST_TMP/$name.err")"
}

# expect_published NAME CATEGORY_ID IDS_BEFORE: exactly one new post, published as typed in the
# category, and the article's address printed on the line after the completion message.
expect_published() {
    local name="$1" category_id="$2" before="$3" posts new_ids id address
    expect_eq "$name: exit code (stderr: $err)" "$rc" 0
    expect_eq "$name: first line" "$(sed -n 1p <<<"$out")" "投稿が完了しました！"
    posts="$(blog_posts)"
    new_ids="$(comm -13 <(echo "$before") <(sed -n 's/^post_id=//p' <<<"$posts" | sort -n))"
    if [ "$(grep -c . <<<"$new_ids")" -ne 1 ]; then
        fail "$name: expected exactly one new post, found: [${new_ids//$'\n'/ }]"
        return
    fi
    id="$new_ids"
    expect_eq "$name: status" "$(post_field "$posts" "$id" post_status)" "publish"
    expect_eq "$name: title" "$(post_field "$posts" "$id" post_title)" "$TITLE"
    expect_eq "$name: content (lines joined by <br>, no CDATA)" "$(post_field "$posts" "$id" post_content)" \
        "$EXPECTED_CONTENT"
    expect_eq "$name: categories" "$(post_field "$posts" "$id" category_ids)" "$category_id"
    # The address the blog gives the article, printed on the line after the completion message.
    expect_eq "$name: second line" "$(sed -n 2p <<<"$out")" "$(post_field "$posts" "$id" link)"
    case "$(sed -n 2p <<<"$out")" in
        "$WP_HOME/"*) ;;
        *) fail "$name: the second line is no address of the blog" ;;
    esac
}

# --- the query root form, plain permalinks -----------------------------------------------------
echo "== post through …/index.php?rest_route=/"
before="$(post_ids)"
post query "$WP_HOME/index.php?rest_route=/" "Tech & Life"
expect_published "query root" "$TARGET_ID" "$before"

# --- a wrong application password --------------------------------------------------------------
echo "== a wrong application password"
WRONG="abcd efgh ijkl mnop qrst uvwx"
before="$(post_ids)"
post wrong "$WP_HOME/index.php?rest_route=/" "Tech & Life" "$WRONG"
[ "$rc" -ne 0 ] || fail "wrong password: exit code 0"
expect_contains "wrong password: stderr" "$err" "アプリケーションパスワード"
expect_not_contains "wrong password: stdout" "$out" "投稿が完了しました！"
expect_not_contains "wrong password: stderr shows the password" "$err" "$WRONG"
expect_eq "wrong password: the blog's posts" "$(post_ids)" "$before"

# The same fault reads the same first sentence through XML-RPC, then each interface's own advice.
echo "== a wrong password through XML-RPC, against the REST API's message"
rest_err="$err"
post wrong-xmlrpc "$WP_HOME/xmlrpc.php" "Tech & Life" "$WRONG"
[ "$rc" -ne 0 ] || fail "wrong password (XML-RPC): exit code 0"
first_sentence() { grep -m1 '^エラー: ' <<<"$1" | sed 's/^エラー: //;s/。.*/。/'; }
expect_contains "wrong password: the first sentence" "$(first_sentence "$rest_err")" "にログインできませんでした。"
expect_eq "wrong password: one first sentence for XML-RPC and REST" "$(first_sentence "$err")" \
    "$(first_sentence "$rest_err")"
expect_contains "wrong password (XML-RPC): the blog's fault" "$err" "Incorrect username or password."
expect_eq "wrong password (XML-RPC): the blog's posts" "$(post_ids)" "$before"

# --- a missing category ------------------------------------------------------------------------
echo "== a category the blog does not have"
before="$(post_ids)"
post missing "$WP_HOME/index.php?rest_route=/" "Tech &"
[ "$rc" -ne 0 ] || fail "missing category: exit code 0"
expect_contains "missing category: stderr names it" "$err" "カテゴリー「Tech &」がブログ"
expect_eq "missing category: the blog's posts" "$(post_ids)" "$before"

# --- an address whose page is no REST root ----------------------------------------------------
echo "== an HTML page given as the REST root"
before="$(post_ids)"
post noroot "$WP_HOME/readme.html?rest_route=/" "Tech & Life"
[ "$rc" -ne 0 ] || fail "no REST root: exit code 0"
expect_contains "no REST root: stderr" "$err" "this is not a REST root — check the address"
expect_eq "no REST root: the blog's posts" "$(post_ids)" "$before"

# --- the path root form, pretty permalinks; a category past the first page of matches ---------
echo "== post through …/wp-json/ into a category on the second page of the search"
php "$HERE/wp_tool.php" permalinks "127.0.0.1:$WP_PORT" "/%postname%/" >/dev/null ||
    { fail "could not switch the blog to pretty permalinks"; exit 1; }
# 120 names hold "Pg" and sort before it, so "Pg" itself is the 121st match.
php "$HERE/wp_tool.php" many-categories "127.0.0.1:$WP_PORT" 120 "Pg" || { fail "could not create the categories"; exit 1; }
PG_ID="$(new_category "Pg")"
# The fixture does what it claims: "Pg" is not among the first hundred matches.
first_page="$(curl -s --noproxy '*' -D - --max-time 30 "$WP_HOME/wp-json/wp/v2/categories?search=Pg&per_page=100&page=1")"
expect_contains "fixture: matches span two pages" "$first_page" "X-WP-TotalPages: 2"
expect_not_contains "fixture: first page of matches" "$first_page" "\"id\":$PG_ID,"
before="$(post_ids)"
post path "$WP_HOME/wp-json/" "Pg"
expect_published "path root" "$PG_ID" "$before"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
