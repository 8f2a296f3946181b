# tvl_web_news_servers(fixture offset): nginx (tests/servers/web-server.sh)
# on 127.N.0.2 port 80 and INN (news-server.sh) on 127.N.0.3 port 119, for
# the tests that require fixture; N as for tvl_ftp_servers. Nothing listens
# on 127.N.0.9. The servers' files lie under /tmp, where the users the
# servers run as (nobody, news) can reach them. Sets <fixture>_NET (like
# 127.5.0) and <fixture>_DIR (the web site's files in DIR/web, the news
# spool in DIR/news/spool).
function(tvl_web_news_servers fixture offset)
  string(MD5 hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${hash}" 0 12 tag)
  tvl_loopback_net(${offset} net)
  set(dir /tmp/tavrolin-tests-${tag}-${fixture})
  set(servers ${PROJECT_SOURCE_DIR}/tests/servers)
  add_test(NAME ${fixture}_web_start COMMAND ${servers}/web-server.sh start ${dir}/web ${net}.2)
  add_test(NAME ${fixture}_web_stop COMMAND ${servers}/web-server.sh stop ${dir}/web)
  add_test(NAME ${fixture}_news_start COMMAND ${servers}/news-server.sh start ${dir}/news ${net}.3)
  add_test(NAME ${fixture}_news_stop COMMAND ${servers}/news-server.sh stop ${dir}/news)
  set_tests_properties(${fixture}_web_start ${fixture}_news_start PROPERTIES FIXTURES_SETUP ${fixture})
  set_tests_properties(${fixture}_web_stop ${fixture}_news_stop PROPERTIES FIXTURES_CLEANUP ${fixture})
  set(${fixture}_NET ${net} PARENT_SCOPE)
  set(${fixture}_DIR ${dir} PARENT_SCOPE)
endfunction()
