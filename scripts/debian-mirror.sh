# Sourced by the scripts that make chroots: reads the Debian archive this
# machine installs from out of its own apt sources, so that no host name is
# ever written into the repository.

# Prints the URI of the first non-security Debian archive in the machine's apt
# sources (deb822 debian.sources, else sources.list); fails when there is none.
debian_mirror() {
  local uri=""
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    # One stanza per blank-line separated block; keep the first URI of the
    # first stanza of binary packages whose suites are not the security ones.
    uri=$(awk '
      BEGIN { RS = ""; FS = "\n" }
      {
        types = ""; suites = ""; uris = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/)  { types = $i }
          if ($i ~ /^Suites:/) { suites = $i }
          if ($i ~ /^URIs:/)   { uris = $i }
        }
        if (types ~ /[[:space:]]deb([[:space:]]|$)/ && suites !~ /security/ && uris != "") {
          sub(/^URIs:[[:space:]]*/, "", uris)
          split(uris, u, /[[:space:]]+/)
          print u[1]
          exit
        }
      }' /etc/apt/sources.list.d/debian.sources)
  fi
  if [[ -z $uri && -f /etc/apt/sources.list ]]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ {
                 for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; exit }
               }' /etc/apt/sources.list)
  fi
  if [[ -z $uri ]]; then
    echo "no Debian archive found in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list" >&2
    return 1
  fi
  echo "${uri%/}"
}

# Succeeds when some mount point lies at DIR or below it (in this mount namespace).
has_mounts_below() {
  local dir
  dir=$(readlink -f "$1")
  awk -v d="$dir" '$5 == d || index($5, d "/") == 1 { found = 1 } END { exit !found }' \
    /proc/self/mountinfo
}
