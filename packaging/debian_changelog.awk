# debian_changelog.awk - CHANGELOG.md written as a Debian changelog, the form dpkg and lintian read
#   awk -v package=NAME -v version=VERSION -v maintainer='NAME <ADDRESS>' -v output=FILE \
#       -f debian_changelog.awk CHANGELOG.md
#
# CHANGELOG.md's form: "## [version] - YYYY-MM-DD" opens a version, "### Group" a group of
# changes in it, and "- text" a change, continued on lines indented by two spaces. Blank lines,
# HTML comments and what comes before the first version are left out; any other line stops the
# run, so that nothing is dropped on the way. The newest version must be `version`, the one being
# packaged. Each change is wrapped to fit in 80 columns.

function fail(message) {
  printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
  failed = 1
  exit 1
}

# Appends `text` to the entry, words wrapped after `first` on the first line and `rest` on the
# others.
function add_wrapped(text, first, rest,    words, count, i, line) {
  count = split(text, words, " ")
  line = first words[1]
  for (i = 2; i <= count; ++i) {
    if (length(line) + 1 + length(words[i]) > kWidth) {
      entry = entry line "\n"
      line = rest words[i]
    } else {
      line = line " " words[i]
    }
  }
  entry = entry line "\n"
}

function end_change() {
  if (change == "") {
    return
  }
  if (in_group) {
    add_wrapped(change, "    - ", "      ")
  } else {
    add_wrapped(change, "  * ", "    ")
  }
  change = ""
  ++changes
}

# "Thu, 24 Dec 2026 00:00:00 +0000" for "2026-12-24".
function debian_date(iso,    parts, year, month, day, y, weekday) {
  split(iso, parts, "-")
  year = parts[1] + 0
  month = parts[2] + 0
  day = parts[3] + 0
  if (month < 1 || month > 12 || day < 1 || day > 31) {
    fail("no such date: " iso)
  }
  # Sakamoto's rule for the day of the week, 0 being Sunday.
  y = month < 3 ? year - 1 : year
  weekday = (y + int(y / 4) - int(y / 100) + int(y / 400) + kMonthOffsets[month] + day) % 7
  return sprintf("%s, %02d %s %04d 00:00:00 +0000", kWeekdays[weekday + 1], day,
                 kMonths[month], year)
}

function end_version() {
  end_change()
  if (current == "") {
    return
  }
  if (changes == 0) {
    fail("version " current " lists no change")
  }
  text = text entry "\n -- " maintainer "  " current_date "\n"
  entry = ""
}

BEGIN {
  kWidth = 78
  split("0 3 2 5 0 3 5 1 4 6 2 4", kMonthOffsets, " ")
  split("Sun Mon Tue Wed Thu Fri Sat", kWeekdays, " ")
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", kMonths, " ")
  if (package == "" || version == "" || maintainer == "" || output == "") {
    print "debian_changelog.awk: set package, version, maintainer and output" > "/dev/stderr"
    failed = 1
    exit 1
  }
}

in_comment {
  if (index($0, "-->") > 0) {
    in_comment = 0
  }
  next
}

/^<!--/ {
  end_change()
  in_comment = index($0, "-->") == 0
  next
}

/^## / {
  end_version()
  heading = substr($0, 4)
  if (heading !~ /^\[?[0-9][0-9A-Za-z.+~]*\]? - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/) {
    fail("a version heading reads \"## [version] - YYYY-MM-DD\"")
  }
  current = heading
  sub(/ - .*/, "", current)
  gsub(/[][]/, "", current)
  if (text == "" && current != version) {
    fail("the newest version is " current ", not " version ", the version being built")
  }
  current_date = debian_date(substr(heading, length(heading) - 9))
  if (text != "") {
    text = text "\n"
  }
  text = text package " (" current ") unstable; urgency=medium\n\n"
  in_group = 0
  changes = 0
  next
}

current == "" {
  next
}

/^### / {
  end_change()
  entry = entry "  * " substr($0, 5) ":\n"
  in_group = 1
  next
}

/^- / {
  end_change()
  change = substr($0, 3)
  next
}

/^  [^ ]/ && change != "" {
  sub(/^ +/, "")
  change = change " " $0
  next
}

/^[ \t]*$/ {
  end_change()
  next
}

{
  fail("not a version, group, change or comment: " $0)
}

END {
  if (failed) {
    exit 1
  }
  end_version()
  if (text == "") {
    print "debian_changelog.awk: " FILENAME " lists no version" > "/dev/stderr"
    exit 1
  }
  printf "%s", text > output
}
