<?php
// The test blog's side of the WordPress peer test, run with php-cli.
//
//   php wp_tool.php install HOST:PORT TITLE ADMIN PASSWORD
//       installs WordPress into the empty database of the config file for HOST (in-process).
//   php wp_tool.php app-password HOST:PORT USER
//       creates an application password for USER (in-process); prints it.
//   php wp_tool.php permalinks HOST:PORT STRUCTURE
//       sets the permalink structure ("" for plain ?p=ID links) and rebuilds the rewrite rules.
//   php wp_tool.php many-categories HOST:PORT COUNT SUFFIX
//       creates COUNT categories named "001 SUFFIX", "002 SUFFIX", … (in-process).
//   php wp_tool.php post-status HOST:PORT ID
//       prints the status of post ID as the database holds it (in-process).
//   php wp_tool.php new-category URL ADMIN PASSWORD NAME
//       creates a category through the blog's XML-RPC (wp.newTerm); prints its term ID.
//   php wp_tool.php posts URL ADMIN PASSWORD
//       lists every post the blog holds (drafts too) through XML-RPC (wp.getPosts), one block per post:
//       "post_id=", "post_status=", "post_title=", "post_content=", "category_ids=" (sorted, comma
//       separated), "category_names=" (as the blog stores them, joined with " | "), "link=", "date_gmt="
//       (YYYYMMDDTHH:MM:SS), then "--". Posts in the trash are listed too.
//       Line breaks inside a value are shown as \r and \n so that one field stays on one line.
//
// The read-back goes through the blog's own XML-RPC over HTTP, not through the code under test.
// Credentials come as arguments: this runs only inside the test against a throwaway blog.

function fail($message) {
    fwrite(STDERR, "wp_tool: $message\n");
    exit(1);
}

function xr_encode($v) {
    if (is_int($v)) return "<int>$v</int>";
    if (is_bool($v)) return '<boolean>' . ($v ? 1 : 0) . '</boolean>';
    if (is_array($v)) {
        if (array_is_list($v)) {
            $out = '<array><data>';
            foreach ($v as $item) $out .= '<value>' . xr_encode($item) . '</value>';
            return $out . '</data></array>';
        }
        $out = '<struct>';
        foreach ($v as $name => $item) {
            $out .= '<member><name>' . htmlspecialchars($name, ENT_XML1) . '</name><value>' . xr_encode($item) .
                    '</value></member>';
        }
        return $out . '</struct>';
    }
    return '<string>' . htmlspecialchars((string)$v, ENT_XML1) . '</string>';
}

function xr_decode(SimpleXMLElement $value) {
    $children = $value->children();
    if (count($children) == 0) return (string)$value;
    $typed = $children[0];
    switch ($typed->getName()) {
        case 'int': case 'i4': return (int)(string)$typed;
        case 'boolean': return (string)$typed === '1';
        case 'array':
            $out = [];
            foreach ($typed->data->value as $item) $out[] = xr_decode($item);
            return $out;
        case 'struct':
            $out = [];
            foreach ($typed->member as $member) $out[(string)$member->name] = xr_decode($member->value);
            return $out;
        default: return (string)$typed;
    }
}

function xr_call($url, $method, array $params) {
    $body = '<?xml version="1.0" encoding="UTF-8"?><methodCall><methodName>' . $method . '</methodName><params>';
    foreach ($params as $p) $body .= '<param><value>' . xr_encode($p) . '</value></param>';
    $body .= '</params></methodCall>';
    $context = stream_context_create(['http' => [
        'method' => 'POST',
        'header' => "Content-Type: text/xml\r\n",
        'content' => $body,
        'timeout' => 60,
        'ignore_errors' => true,
    ]]);
    $answer = @file_get_contents($url, false, $context);
    if ($answer === false) fail("$method: no answer from $url");
    $xml = @simplexml_load_string($answer);
    if ($xml === false) fail("$method: the answer is not XML:\n" . substr($answer, 0, 2000));
    if (isset($xml->fault)) {
        $fault = xr_decode($xml->fault->value);
        fail("$method: fault {$fault['faultCode']}: {$fault['faultString']}");
    }
    return xr_decode($xml->params->param->value);
}

function one_line($text) {
    return str_replace(["\r", "\n"], ['\r', '\n'], $text);
}

function install($host, $title, $admin, $password) {
    // The Debian config picks /etc/wordpress/config-<host>.php by the Host header.
    $_SERVER['HTTP_HOST'] = $host;
    $_SERVER['REQUEST_URI'] = '/';
    $_SERVER['SERVER_PROTOCOL'] = 'HTTP/1.1';
    define('WP_INSTALLING', true);
    // No mail server here: the install's welcome mail is not sent.
    function wp_new_blog_notification() {}
    require '/usr/share/wordpress/wp-load.php';
    require_once ABSPATH . 'wp-admin/includes/upgrade.php';
    if (is_blog_installed()) fail('the database already holds a blog');
    $result = wp_install($title, $admin, 'admin@example.invalid', false, '', wp_slash($password));
    if (empty($result['user_id'])) fail('wp_install did not create the administrator');
    $home = 'http://' . $host;
    update_option('siteurl', $home);
    update_option('home', $home);
    // Plain permalinks (?p=ID): php -S has no rewrite rules for pretty ones.
    update_option('permalink_structure', '');
    if (!is_blog_installed()) fail('the blog is not installed after wp_install');
    echo "installed $home\n";
}

// Loads the installed blog of HOST in this process.
function load_blog($host) {
    $_SERVER['HTTP_HOST'] = $host;
    $_SERVER['REQUEST_URI'] = '/';
    $_SERVER['SERVER_PROTOCOL'] = 'HTTP/1.1';
    require '/usr/share/wordpress/wp-load.php';
    if (!is_blog_installed()) fail('no blog is installed for ' . $host);
}

$args = array_slice($argv, 1);
$command = array_shift($args);
switch ($command) {
    case 'install':
        if (count($args) != 4) fail('install HOST:PORT TITLE ADMIN PASSWORD');
        install(...$args);
        break;
    case 'app-password':
        if (count($args) != 2) fail('app-password HOST:PORT USER');
        load_blog($args[0]);
        $user = get_user_by('login', $args[1]);
        if (!$user) fail('no user ' . $args[1]);
        if (!wp_is_application_passwords_available_for_user($user)) {
            fail('application passwords are not available (is WP_ENVIRONMENT_TYPE local?)');
        }
        $created = WP_Application_Passwords::create_new_application_password($user->ID, ['name' => 'velkarin']);
        if (is_wp_error($created)) fail($created->get_error_message());
        echo WP_Application_Passwords::chunk_password($created[0]), "\n";
        break;
    case 'permalinks':
        if (count($args) != 2) fail('permalinks HOST:PORT STRUCTURE');
        load_blog($args[0]);
        global $wp_rewrite;
        $wp_rewrite->set_permalink_structure($args[1]);
        flush_rewrite_rules();
        echo "permalinks '", get_option('permalink_structure'), "'\n";
        break;
    case 'many-categories':
        if (count($args) != 3) fail('many-categories HOST:PORT COUNT SUFFIX');
        load_blog($args[0]);
        for ($i = 1; $i <= (int)$args[1]; $i++) {
            $term = wp_insert_term(sprintf('%03d %s', $i, $args[2]), 'category');
            if (is_wp_error($term)) fail($term->get_error_message());
        }
        break;
    case 'post-status':
        // The status as stored: XML-RPC reports a scheduled ("future") post as "publish".
        if (count($args) != 2) fail('post-status HOST:PORT ID');
        load_blog($args[0]);
        $status = get_post_status((int)$args[1]);
        if ($status === false) fail('no post ' . $args[1]);
        echo $status, "\n";
        break;
    case 'new-category':
        if (count($args) != 4) fail('new-category URL ADMIN PASSWORD NAME');
        [$url, $admin, $password, $name] = $args;
        echo xr_call($url, 'wp.newTerm', [1, $admin, $password, ['taxonomy' => 'category', 'name' => $name]]), "\n";
        break;
    case 'posts':
        if (count($args) != 3) fail('posts URL ADMIN PASSWORD');
        [$url, $admin, $password] = $args;
        // "any" leaves out the trash; the trash is listed after the rest.
        $posts = array_merge(xr_call($url, 'wp.getPosts', [1, $admin, $password, ['number' => 1000]]),
                             xr_call($url, 'wp.getPosts', [1, $admin, $password, ['number' => 1000, 'post_status' => 'trash']]));
        foreach ($posts as $post) {
            $ids = [];
            $names = [];
            foreach ($post['terms'] ?? [] as $term) {
                if ($term['taxonomy'] !== 'category') continue;
                $ids[] = (int)$term['term_id'];
                $names[] = $term['name'];
            }
            sort($ids);
            echo 'post_id=', $post['post_id'], "\n";
            echo 'post_status=', $post['post_status'], "\n";
            echo 'post_title=', one_line($post['post_title']), "\n";
            echo 'post_content=', one_line($post['post_content']), "\n";
            echo 'category_ids=', implode(',', $ids), "\n";
            echo 'category_names=', one_line(implode(' | ', $names)), "\n";
            echo 'link=', $post['link'] ?? '', "\n";
            echo 'date_gmt=', $post['post_date_gmt'] ?? '', "\n";
            echo "--\n";
        }
        break;
    default:
        fail('usage: install | app-password | permalinks | many-categories | new-category | posts');
}
