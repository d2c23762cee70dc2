# shellcheck shell=bash
# The library's pinned upstream source, shared by the scripts that build it
# for another platform (build-windows and build-web through cross-build.sh,
# and fuzz). Sourced, not run:
# it sets allegro_package, allegro_tarball and allegro_sha256 (the callers'
# cache keys read the sum) and defines the allegro_* functions below.
#
# It fetches the tarball through apt from Debian's source package allegro4.4
# (with deb-src twins of the machine's own apt sources, in a private apt
# state under the given cache folder) and checks it against the SHA-256 below.

allegro_package=allegro4.4
allegro_tarball=allegro4.4_4.4.3.1.orig.tar.gz
allegro_sha256=ec19dbc9a021244582b4819b3583ee594b50141f9fcf6944a4ed8069cbf8d4d4

# deb-src lines for every enabled deb source of this machine, in both formats.
allegro_derive_sources() {
  local apt=$1 f
  : > "$apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$apt/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         {
           deb = 0; on = 1; out = ""
           for (i = 1; i <= NF; i++) {
             line = $i
             if (line ~ /^Types:/) {
               if ((" " substr(line, 7) " ") ~ /[[:space:]]deb[[:space:]]/) deb = 1
               line = "Types: deb-src"
             }
             if (line ~ /^Enabled:[[:space:]]*no/) on = 0
             out = out line "\n"
           }
           if (deb && on) printf "%s\n", out
         }' "$f" > "$apt/parts/$(basename "$f")"
  done
}

# Download the tarball into the cache folder $1 through a private apt state.
allegro_fetch() {
  local cache=$1 apt=$1/apt uri
  rm -rf "$apt"
  mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/archives/partial"
  allegro_derive_sources "$apt"
  local opts=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/parts"
              -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt" -o Dir::Cache::Archives="$apt/archives"
              -o APT::Sandbox::User="$(id -un)" -o Debug::NoLocking=1)
  echo "Fetching the library's source package $allegro_package through apt" >&2
  # A source that has no deb-src twin fails its part of the update; the
  # others still serve.
  apt-get "${opts[@]}" -qq update || echo "apt-get update reported errors; trying the sources it could read" >&2
  uri=$(apt-get "${opts[@]}" -qq source --print-uris "$allegro_package" |
        awk -v f="$allegro_tarball" '$2 == f { gsub(/\x27/, "", $1); print $1 }')
  if [[ -z $uri ]]; then
    echo "$(basename "$0"): apt knows no $allegro_tarball in the source package $allegro_package; check that the machine's apt sources are Debian 12's" >&2
    exit 1
  fi
  /usr/lib/apt/apt-helper -o APT::Sandbox::User="$(id -un)" download-file "$uri" "$cache/$allegro_tarball.part" "SHA256:$allegro_sha256"
  mv "$cache/$allegro_tarball.part" "$cache/$allegro_tarball"
  rm -rf "$apt"
}

# Unpack the checked tarball into the empty folder $2, fetching it into the
# cache folder $1 first if it is not there yet. Builds that share the cache
# fetch one at a time.
allegro_unpack() {
  local cache=$1 dest=$2 lock
  mkdir -p "$cache" "$dest"
  exec {lock}>"$cache/lock"
  flock "$lock"
  if ! echo "$allegro_sha256  $cache/$allegro_tarball" | sha256sum -c --status 2>/dev/null; then
    allegro_fetch "$cache"
  fi
  exec {lock}>&-
  # The pinned sum, checked here whoever fetched the file.
  echo "$allegro_sha256  $cache/$allegro_tarball" | sha256sum -c --quiet
  tar -xzf "$cache/$allegro_tarball" -C "$dest" --strip-components=1
}

# Build the library once into $1/allegro and keep it there while the key $2
# (a digest of everything the build depends on) stays the same. $3 names the
# platform for the messages; the patch files up to the argument -- are
# applied to the source, unpacked in $1/allegro-src; the arguments after --
# are cmake's configure arguments, which name the folder to configure (that
# source, or a port's). The tarball is cached in $1/cache, or in the folder
# FOURTONES_ALLEGRO_CACHE names (builds into several folders may share one).
# Usage: allegro_build OUT KEY WHAT [PATCH...] -- CMAKE_ARGS...
allegro_build() {
  local out=$1 key=$2 what=$3 lib=$1/allegro src=$1/allegro-src log=$1/allegro-build.log p
  local patches=()
  shift 3
  while [[ $# -gt 0 && $1 != -- ]]; do
    patches+=("$1")
    shift
  done
  [[ ${1:-} == -- ]] || { echo "allegro_build: no -- before cmake's arguments" >&2; exit 1; }
  shift
  [[ -f $lib/lib/liballeg.a && $(cat "$lib/key" 2>/dev/null) == "$key" ]] && return 0
  rm -rf "$src" "$out/allegro-build" "$lib"
  allegro_unpack "${FOURTONES_ALLEGRO_CACHE:-$out/cache}" "$src"
  for p in "${patches[@]}"; do
    patch -d "$src" -p1 --forward --quiet < "$p"
  done
  echo "Building the library for $what (once; cached in $lib)" >&2
  if ! { cmake "$@" -B "$out/allegro-build" -DCMAKE_INSTALL_PREFIX="$lib" &&
         cmake --build "$out/allegro-build" --parallel "$(nproc)" &&
         cmake --install "$out/allegro-build"; } > "$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "$(basename "$0"): the library's build failed; its whole log is $log" >&2
    exit 1
  fi
  cp "$src/docs/txt/license.txt" "$lib/license.txt"
  echo "$key" > "$lib/key"
  rm -rf "$src" "$out/allegro-build"
}
