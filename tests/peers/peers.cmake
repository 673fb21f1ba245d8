# Tests against real peers on loopback, labelled "peer" (ctest -L peer).

# velkarin-cli against Debian's WordPress, started and stopped by the harness. It writes
# /etc/wordpress/config-127.0.0.1.php, so it needs root or sudo without a password, and runs
# one at a time with anything else that holds the same config file.
add_test(NAME peer.wordpress_xmlrpc
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wordpress_peer_test.sh $<TARGET_FILE:velkarin-cli>)
set_tests_properties(peer.wordpress_xmlrpc PROPERTIES
                     TIMEOUT 300
                     LABELS peer
                     RESOURCE_LOCK wordpress_config_127.0.0.1)

# The loop run over a list mixing the real WordPress with the browser services' stand-ins.
add_executable(peer_loop_tests ${CMAKE_CURRENT_LIST_DIR}/loop_peer_test.cpp)
target_link_libraries(peer_loop_tests PRIVATE velkarin_driver velkarin_fakes GTest::gtest_main GTest::gmock)
add_test(NAME peer.wordpress_loop
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wordpress_harness.sh $<TARGET_FILE:peer_loop_tests>)
set_tests_properties(peer.wordpress_loop PROPERTIES
                     TIMEOUT 300
                     LABELS peer
                     RESOURCE_LOCK wordpress_config_127.0.0.1)

# The WordPress REST publisher through velkarin-cli, with an application password.
add_test(NAME peer.wordpress_rest
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wordpress_rest_test.sh $<TARGET_FILE:velkarin-cli>)
set_tests_properties(peer.wordpress_rest PROPERTIES
                     TIMEOUT 300
                     LABELS peer
                     RESOURCE_LOCK wordpress_config_127.0.0.1)

# Drafts, scheduled posts, updates and deletions through both WordPress interfaces.
add_test(NAME peer.wordpress_after_post
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wordpress_after_post_test.sh $<TARGET_FILE:velkarin-cli>)
set_tests_properties(peer.wordpress_after_post PROPERTIES
                     TIMEOUT 300
                     LABELS peer
                     RESOURCE_LOCK wordpress_config_127.0.0.1)

# Pictures beside the body file, through REST and XML-RPC, into the blog's own uploads.
add_test(NAME peer.wordpress_pictures
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wordpress_pictures_test.sh $<TARGET_FILE:velkarin-cli>)
set_tests_properties(peer.wordpress_pictures PROPERTIES
                     TIMEOUT 300
                     LABELS peer
                     RESOURCE_LOCK wordpress_config_127.0.0.1)
