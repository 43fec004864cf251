# The release facts, each written once: the version is the project's (the project() line of the
# top CMakeLists.txt), the web page address is ZNAKOVNIK_WEB_PAGE_URL, and the releases with their
# dates and notes are the entries of docs/changelog. The files that carry them (the program's
# header, the Windows resource script, the AppStream metadata, the manual page, the package) are
# generated from these variables with configure_file:
#
#   ZNAKOVNIK_VERSION_COMMAS       the version as the resource script's four numbers, "4,0,0,0"
#   ZNAKOVNIK_WEB_PAGE_BASE        the web page address ending in "/", for addresses below it
#   ZNAKOVNIK_WEB_PAGE_URL_XML,    the same two written for XML text ("&" as "&amp;")
#   ZNAKOVNIK_WEB_PAGE_BASE_XML
#   ZNAKOVNIK_RELEASE_DATE         the date of this release, YYYY-MM-DD
#   ZNAKOVNIK_RELEASE_EPOCH        the time of this release's entry in seconds since 1970 (UTC),
#                                  the package's SOURCE_DATE_EPOCH
#   ZNAKOVNIK_METAINFO_RELEASES    the <release> elements of every release, newest first, each
#                                  with its entry's items as its notes
#   ZNAKOVNIK_CONTACT_ADDRESS      the mail address that signed the newest entry
#   ZNAKOVNIK_CHANGELOG            the changelog file
#   ZNAKOVNIK_APPSTREAM_ID         the application's id: its desktop entry and AppStream file names

set(ZNAKOVNIK_APPSTREAM_ID si.znakovnik.znakovnik)
set(ZNAKOVNIK_CHANGELOG ${PROJECT_SOURCE_DIR}/docs/changelog)

set(ZNAKOVNIK_VERSION_COMMAS "")
foreach(part MAJOR MINOR PATCH TWEAK)
  set(number "${PROJECT_VERSION_${part}}")
  if(number STREQUAL "")
    set(number 0)
  endif()
  if(number GREATER 65535)
    message(FATAL_ERROR "The version ${PROJECT_VERSION} has a part above 65535, "
                        "which a Windows version resource cannot hold.")
  endif()
  list(APPEND ZNAKOVNIK_VERSION_COMMAS ${number})
endforeach()
list(JOIN ZNAKOVNIK_VERSION_COMMAS "," ZNAKOVNIK_VERSION_COMMAS)

set(ZNAKOVNIK_WEB_PAGE_BASE "${ZNAKOVNIK_WEB_PAGE_URL}")
if(NOT ZNAKOVNIK_WEB_PAGE_BASE MATCHES "/$")
  string(APPEND ZNAKOVNIK_WEB_PAGE_BASE "/")
endif()
string(REPLACE "&" "&amp;" ZNAKOVNIK_WEB_PAGE_URL_XML "${ZNAKOVNIK_WEB_PAGE_URL}")
string(REPLACE "&" "&amp;" ZNAKOVNIK_WEB_PAGE_BASE_XML "${ZNAKOVNIK_WEB_PAGE_BASE}")

# Every entry of the changelog opens with "znakovnik (VERSION) DISTRIBUTION; urgency=..." and
# closes with " -- NAME <ADDRESS>  Www, DD Mmm YYYY HH:MM:SS +ZZZZ" (Debian's changelog format).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZNAKOVNIK_CHANGELOG})
file(STRINGS ${ZNAKOVNIK_CHANGELOG} changelog_lines ENCODING UTF-8)
set(versions "")
set(dates "")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^znakovnik \\(([^)]+)\\) [^;]+; urgency=")
    list(LENGTH versions entry)
    list(APPEND versions "${CMAKE_MATCH_1}")
    set(notes_${entry} "")
  elseif(line MATCHES "^  \\* (.*)$")
    # an item of the entry, and below lines indented further than its "*", its continuation
    string(APPEND notes_${entry} "</li>\n          <li>${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    +(.*)$")
    string(APPEND notes_${entry} " ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ -- [^<]+<([^>]+)>  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-][0-9][0-9][0-9][0-9])$")
    set(day ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_4})
    if(NOT DEFINED newest_time)
      set(ZNAKOVNIK_CONTACT_ADDRESS "${CMAKE_MATCH_1}")
      # hours, minutes, seconds and the zone's offset, kept for the newest entry's epoch
      string(SUBSTRING "${CMAKE_MATCH_8}" 0 1 sign)
      string(SUBSTRING "${CMAKE_MATCH_8}" 1 2 zh)
      string(SUBSTRING "${CMAKE_MATCH_8}" 3 2 zm)
      set(newest_time "${CMAKE_MATCH_5};${CMAKE_MATCH_6};${CMAKE_MATCH_7};${sign};${zh};${zm}")
    endif()
    list(FIND months "${CMAKE_MATCH_3}" month)
    if(month LESS 0)
      message(FATAL_ERROR "${ZNAKOVNIK_CHANGELOG}: no month is called \"${CMAKE_MATCH_3}\" in \"${line}\"")
    endif()
    math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
    string(LENGTH "${day}" day_digits)
    if(day_digits EQUAL 1)
      set(day 0${day})
    endif()
    if(month LESS 10)
      set(month 0${month})
    endif()
    list(APPEND dates "${year}-${month}-${day}")
  elseif(line MATCHES "^ --")
    message(FATAL_ERROR "${ZNAKOVNIK_CHANGELOG}: the line \"${line}\" is not a changelog trailer "
                        "(\" -- Name <address>  Www, DD Mmm YYYY HH:MM:SS +ZZZZ\")")
  endif()
endforeach()
list(LENGTH versions entry_count)
list(LENGTH dates date_count)
if(entry_count EQUAL 0 OR NOT entry_count EQUAL date_count)
  message(FATAL_ERROR "${ZNAKOVNIK_CHANGELOG}: ${entry_count} entries but ${date_count} trailers "
                      "with a date; every entry needs both.")
endif()
list(GET versions 0 newest)
if(NOT newest STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The project's version is ${PROJECT_VERSION} but the newest entry of "
                      "${ZNAKOVNIK_CHANGELOG} is ${newest}: write the entry for ${PROJECT_VERSION} "
                      "at its top.")
endif()
list(GET dates 0 ZNAKOVNIK_RELEASE_DATE)

# Days since 1970-01-01 of the proleptic Gregorian date (the civil-from-days rule run backwards).
string(REPLACE "-" ";" ymd "${ZNAKOVNIK_RELEASE_DATE}")
list(GET ymd 0 y)
list(GET ymd 1 m)
list(GET ymd 2 d)
math(EXPR m "1${m} - 100")
math(EXPR d "1${d} - 100")
if(m LESS_EQUAL 2)
  math(EXPR y "${y} - 1")
endif()
math(EXPR era "${y} / 400")
math(EXPR yoe "${y} - ${era} * 400")
if(m GREATER 2)
  math(EXPR mp "${m} - 3")
else()
  math(EXPR mp "${m} + 9")
endif()
math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
math(EXPR days "${era} * 146097 + ${doe} - 719468")
list(GET newest_time 0 hh)
list(GET newest_time 1 mm)
list(GET newest_time 2 ss)
list(GET newest_time 3 sign)
list(GET newest_time 4 zh)
list(GET newest_time 5 zm)
math(EXPR offset "(1${zh} - 100) * 3600 + (1${zm} - 100) * 60")
math(EXPR ZNAKOVNIK_RELEASE_EPOCH
     "${days} * 86400 + (1${hh} - 100) * 3600 + (1${mm} - 100) * 60 + (1${ss} - 100) ${sign} -1 * ${offset}")

set(ZNAKOVNIK_METAINFO_RELEASES "")
math(EXPR last "${entry_count} - 1")
foreach(i RANGE ${last})
  list(GET versions ${i} version)
  list(GET dates ${i} date)
  if(i GREATER 0)
    string(APPEND ZNAKOVNIK_METAINFO_RELEASES "\n    ")
  endif()
  # the items, written for XML text; the first "</li>" closes nothing and goes
  string(REPLACE "&" "&amp;" notes "${notes_${i}}")
  string(REPLACE "<" "&lt;" notes "${notes}")
  string(REPLACE ">" "&gt;" notes "${notes}")
  string(REPLACE "&lt;/li&gt;" "</li>" notes "${notes}")
  string(REPLACE "&lt;li&gt;" "<li>" notes "${notes}")
  string(REGEX REPLACE "^</li>\n *" "" notes "${notes}")
  if(notes STREQUAL "")
    message(FATAL_ERROR "${ZNAKOVNIK_CHANGELOG}: the entry for ${version} has no items (\"  * ...\")")
  endif()
  string(APPEND ZNAKOVNIK_METAINFO_RELEASES
         "<release version=\"${version}\" date=\"${date}\">\n"
         "      <description>\n        <p>Changes in ${version}:</p>\n        <ul>\n          ${notes}</li>\n        </ul>\n      </description>\n"
         "    </release>")
endforeach()
