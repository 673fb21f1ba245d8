<?php
// Router of the test blog's `php -S`: what exists under the document root is served as usual (PHP
// files run), every other path goes to WordPress's index.php, as a web server's rewrite rule for
// pretty permalinks (and /wp-json/) does.
$path = rawurldecode(parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH) ?? '/');
if ($path !== '/' && file_exists($_SERVER['DOCUMENT_ROOT'] . $path)) return false;
// A script followed by a path (/index.php/…) is served as usual too.
if (preg_match('#^/[^/]+\.php/#', $path)) return false;
$_SERVER['SCRIPT_NAME'] = '/index.php';
$_SERVER['SCRIPT_FILENAME'] = $_SERVER['DOCUMENT_ROOT'] . '/index.php';
$_SERVER['PHP_SELF'] = '/index.php';
require $_SERVER['SCRIPT_FILENAME'];
