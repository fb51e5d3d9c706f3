# SPDX-License-Identifier: GPL-3.0-or-later
#
# cmake -P ChangelogTest.cmake: packaging/Changelog.cmake on a changelog whose text CMake's lists
# would take apart (semicolons, brackets), with XML's special characters and inline code, over
# two releases; and the weekdays of the Debian changelog's dates against date(1).
include(${CMAKE_CURRENT_LIST_DIR}/../../packaging/Changelog.cmake)

function(expect_equal what expected actual)
    if(NOT expected STREQUAL actual)
        message(SEND_ERROR "${what}:\n--- expected\n${expected}\n--- actual\n${actual}")
    endif()
endfunction()

kovarin_read_changelog(${CMAKE_CURRENT_LIST_DIR}/changelog/CHANGELOG.md)
expect_equal("releases" "1.1.0;1.0.0" "${KOVARIN_RELEASES}")

kovarin_debian_changelog(pkg "A <a@example.org>" debian)
expect_equal("Debian changelog" [=[pkg (1.1.0) unstable; urgency=medium

  * Semicolons; [brackets] and a lone ] or [ stay, as do & < > in a<b & c>d
    and a continuation line that makes this item long enough to need wrapping
    in the Debian file.
  * Second.

 -- A <a@example.org>  Tue, 29 Feb 2028 12:00:00 +0000

pkg (1.0.0) unstable; urgency=medium

  * First.

 -- A <a@example.org>  Mon, 05 Jan 2026 12:00:00 +0000
]=] "${debian}")

kovarin_appstream_releases(xml)
expect_equal("AppStream releases" [=[    <release version="1.1.0" date="2028-02-29">
      <description>
        <ul>
          <li>Semicolons; [brackets] and a lone ] or [ stay, as do &amp; &lt; &gt; in <code>a&lt;b &amp; c&gt;d</code> and a continuation line that makes this item long enough to need wrapping in the Debian file.</li>
          <li>Second.</li>
        </ul>
      </description>
    </release>
    <release version="1.0.0" date="2026-01-05">
      <description>
        <ul>
          <li>First.</li>
        </ul>
      </description>
    </release>]=] "${xml}")

# Before and after March in leap and common years, and the century rules.
foreach(date 2026-12-16 2026-01-05 2028-02-29 2028-03-01 2000-02-29 2100-03-01 1999-12-31 2024-09-09)
    _kovarin_weekday(${date} weekday)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -d ${date} +%a
                    OUTPUT_VARIABLE expected OUTPUT_STRIP_TRAILING_WHITESPACE)
    expect_equal("weekday of ${date}" "${expected}" "${weekday}")
endforeach()
