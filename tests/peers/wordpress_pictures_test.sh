#!/usr/bin/env bash
# velkarin-cli posts a body whose picture sits beside its file to a real WordPress, through the
# REST API and through XML-RPC: each article's <img> points at its own copy in the blog's uploads,
# and that copy is the picture without the place it was taken (its orientation kept). A text file
# named like a photo is refused naming it, and nothing reaches the blog.
#
# usage: wordpress_pictures_test.sh PATH/TO/velkarin-cli
set -u

CLI="${1:?usage: $0 PATH/TO/velkarin-cli}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
FIXTURES="$HERE/../fixtures/pictures"
. "$HERE/wordpress_harness.sh"
. "$HERE/peer_checks.sh"

command -v exiv2 >/dev/null || { echo "FAIL: exiv2 (package exiv2) is missing — run scripts/install-deps" >&2; exit 1; }

peer_test_start velkarin-pictures-test

DIR="$TEST_TMP/記事"
mkdir -p "$DIR"
cp "$FIXTURES/gps.jpg" "$DIR/写真.jpg"
# The fixture does what it claims: a place and an orientation.
expect_contains "fixture: GPS" "$(exiv2 -pa "$DIR/写真.jpg" 2>&1)" "Exif.GPSInfo.GPSLatitude"
printf '%s\n%s' '<p>旅の写真</p>' '<img src="写真.jpg" alt="夕焼け">' >"$DIR/body.txt"

uploads_count() { find "$WP_TMP/wp-content/uploads" -type f 2>/dev/null | wc -l; }

# post NAME URL PASSWORD BODY_FILE: runs velkarin-cli post; leaves rc, out, err.
post() {
    VELKARIN_PASSWORD="$3" "$CLI" --app-dir "$APP" post --url "$2" --login "$WP_ADMIN" --blog-title "Velkarin peer blog" \
        --title "写真の記事 $1" --category "Uncategorized" --body-file "$4" >"$TEST_TMP/$1.out" 2>"$TEST_TMP/$1.err"
    rc=$?
    out="$(cat "$TEST_TMP/$1.out")"
    err="$(cat "$TEST_TMP/$1.err")"
}

# expect_picture_post NAME IDS_BEFORE: one new post whose <img> is a copy in the blog's uploads,
# without GPS and with its orientation; prints the picture's address.
expect_picture_post() {
    local name="$1" before="$2" posts new_ids content src file meta
    expect_eq "$name: exit code (stderr: $err)" "$rc" 0
    posts="$(blog_posts)"
    new_ids="$(comm -13 <(echo "$before") <(sed -n 's/^post_id=//p' <<<"$posts" | sort -n))"
    if [ "$(grep -c . <<<"$new_ids")" -ne 1 ]; then
        fail "$name: expected exactly one new post, found: [${new_ids//$'\n'/ }]"
        return
    fi
    content="$(post_field "$posts" "$new_ids" post_content)"
    expect_not_contains "$name: the local name is gone from the article" "$content" 'src="写真.jpg"'
    src="$(sed -n 's/.*<img src="\([^"]*\)" alt="夕焼け">.*/\1/p' <<<"$content")"
    case "$src" in
        "$WP_HOME/wp-content/uploads/"*) ;;
        *) fail "$name: the <img> does not point at the blog's uploads: $content"; return ;;
    esac
    file="$WP_TMP/wp-content/$(php -r 'echo rawurldecode($argv[1]);' "${src#"$WP_HOME/wp-content/"}")"
    if [ ! -f "$file" ]; then
        fail "$name: no uploaded file at $file"
        return
    fi
    expect_eq "$name: the copy is a JPEG" "$(od -An -tx1 -N3 "$file" | tr -d ' ')" "ffd8ff"
    expect_not_contains "$name: the shown copy carries no GPS" "$(exiv2 -pa "$file" 2>&1)" "GPS"
    # WordPress turns a photo by its orientation into a copy of its own ("…-rotated.jpg") and
    # keeps the file it received beside it: that one is what was sent.
    local received="${file/-rotated./.}"
    [ -f "$received" ] || { fail "$name: the file WordPress received is not in its uploads ($received)"; return; }
    meta="$(exiv2 -pa "$received" 2>&1)"
    expect_not_contains "$name: the copy carries no GPS" "$meta" "GPS"
    expect_not_contains "$name: the copy carries no owner" "$meta" "CameraOwnerName"
    expect_not_contains "$name: the copy carries no city" "$meta" "Tokyo"
    expect_contains "$name: the copy keeps its orientation" "$meta" "Exif.Image.Orientation"
    echo "$src" >"$TEST_TMP/$name.src"
}

echo "== REST: the picture beside the body file"
before="$(post_ids)"
post rest "$WP_HOME/index.php?rest_route=/" "$WP_APP_PASSWORD" "$DIR/body.txt"
expect_picture_post rest "$before"

echo "== XML-RPC: the same body, its own copy"
before="$(post_ids)"
post xmlrpc "$WP_URL" "$WP_ADMIN_PASSWORD" "$DIR/body.txt"
expect_picture_post xmlrpc "$before"
if [ -s "$TEST_TMP/rest.src" ] && [ -s "$TEST_TMP/xmlrpc.src" ]; then
    [ "$(cat "$TEST_TMP/rest.src")" != "$(cat "$TEST_TMP/xmlrpc.src")" ] || fail "both articles point at one copy"
fi
# The user's photo keeps its place: only the copies lose it.
expect_contains "the user's photo is untouched" "$(exiv2 -pa "$DIR/写真.jpg" 2>&1)" "Exif.GPSInfo.GPSLatitude"

echo "== places exiv2 lists under other names, and the photographer"
cp "$FIXTURES/small.jpg" "$DIR/xmp.jpg"
cp "$FIXTURES/small.webp" "$DIR/xmp.webp"
for f in "$DIR/xmp.jpg" "$DIR/xmp.webp"; do
    exiv2 -M"set Xmp.exif.GPSLatitude 35,39.49N" -M"set Xmp.exif.GPSLongitude 139,44.52E" \
        -M"set Xmp.dc.creator Taro Yamada" "$f"
done
exiv2 -M"set Exif.Image.Artist Taro Yamada" "$DIR/xmp.jpg"
cp "$FIXTURES/drone.jpg" "$DIR/drone.jpg"
cp "$FIXTURES/motion.jpg" "$DIR/motion.jpg"
# The fixtures do what they claim.
expect_contains "fixture: WebP XMP GPS" "$(exiv2 -pa "$DIR/xmp.webp" 2>&1)" "Xmp.exif.GPSLatitude"
expect_contains "fixture: JPEG artist" "$(exiv2 -pa "$DIR/xmp.jpg" 2>&1)" "Exif.Image.Artist"
expect_contains "fixture: drone GPS" "$(exiv2 -pa "$DIR/drone.jpg" 2>&1)" "Xmp.drone-dji.GpsLatitude"
expect_contains "fixture: motion photo's place" "$(LC_ALL=C grep -ac $'\xa9xyz' "$DIR/motion.jpg")" "1"
printf '%s' '<img src="xmp.jpg" alt="a"><img src="xmp.webp" alt="b"><img src="drone.jpg" alt="c"><img src="motion.jpg" alt="d">' \
    >"$DIR/places.txt"
before="$(post_ids)"
post places "$WP_HOME/index.php?rest_route=/" "$WP_APP_PASSWORD" "$DIR/places.txt"
expect_eq "places: exit code (stderr: $err)" "$rc" 0
new_id="$(comm -13 <(echo "$before") <(post_ids))"
content="$(post_field "$(blog_posts)" "$new_id" post_content)"
for alt in a b c d; do
    src="$(sed -n 's/.*<img src="\([^"]*\)" alt="'"$alt"'">.*/\1/p' <<<"$content")"
    file="$WP_TMP/wp-content/$(php -r 'echo rawurldecode($argv[1]);' "${src#"$WP_HOME/wp-content/"}")"
    if [ -z "$src" ] || [ ! -f "$file" ]; then
        fail "places ($alt): no uploaded copy for <img alt=\"$alt\"> in: $content"
        continue
    fi
    meta="$(exiv2 -pa "$file" 2>&1)"
    for word in gps latitude longitude location position "Taro Yamada"; do
        expect_not_contains "places ($alt): the copy's metadata carries no '$word'" "${meta,,}" "${word,,}"
    done
    # Read as bytes too: what exiv2 does not list must not be there either.
    for word in GpsLatitude GPSLatitude "Taro Yamada" "+35.6586" $'\xa9xyz'; do
        [ "$(LC_ALL=C grep -ac -- "$word" "$file")" = 0 ] || fail "places ($alt): the copy's bytes hold '$word'"
    done
done
expect_eq "places: the motion photo went as its still picture" \
    "$(cmp -s "$FIXTURES/small.jpg" "$WP_TMP/wp-content/$(php -r 'echo rawurldecode($argv[1]);' "$(sed -n 's/.*<img src="\([^"]*\)" alt="d">.*/\1/p' <<<"$content" | sed "s|^$WP_HOME/wp-content/||")")" && echo same)" \
    same

echo "== a text file named like a photo"
printf 'これは写真ではありません\n' >"$DIR/偽物.jpg"
printf '%s' '<img src="偽物.jpg">' >"$DIR/fake.txt"
for kind in rest xmlrpc; do
    before="$(post_ids)"
    files_before="$(uploads_count)"
    if [ "$kind" = rest ]; then
        post "fake-$kind" "$WP_HOME/index.php?rest_route=/" "$WP_APP_PASSWORD" "$DIR/fake.txt"
    else
        post "fake-$kind" "$WP_URL" "$WP_ADMIN_PASSWORD" "$DIR/fake.txt"
    fi
    [ "$rc" -ne 0 ] || fail "fake ($kind): exit code 0"
    expect_contains "fake ($kind): stderr names the file" "$err" "偽物.jpg"
    expect_not_contains "fake ($kind): stdout" "$out" "投稿が完了しました！"
    expect_eq "fake ($kind): the blog's posts" "$(post_ids)" "$before"
    expect_eq "fake ($kind): the blog's uploads" "$(uploads_count)" "$files_before"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
