# shellcheck shell=bash disable=SC2034,SC2086,SC2153
# The test image: nothing can be pulled here, so it is a root file system made of
# the static busybox and a link for each applet, imported into each engine. The
# tarball is cached per busybox build, so warm runs only import it.

TEST_IMAGE=tarnowick-test:latest
TEST_IMAGE_ALIAS=alpine:latest
TEST_IMAGE_CHANGES=('CMD ["sh"]' 'ENV PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin')
# The same root file system with Debian's GNU ls and the libraries it loads, so that
# listings are read in both dialects.
TEST_GNU_IMAGE=tarnowick-test-gnu:latest
# Bump when the rootfs recipe below changes.
TEST_ROOTFS_RECIPE=1

test_rootfs_cache_dir() { echo "${XDG_CACHE_HOME:-$HOME/.cache}/tarnowick/peers"; }

build_test_rootfs() {
  local root=$1 bb=/bin/busybox applet
  mkdir -p "$root"/{bin,sbin,usr/bin,usr/sbin,etc,root,tmp,var/www,proc,sys,dev}
  chmod 1777 "$root/tmp"
  chmod 0700 "$root/root"
  cp "$bb" "$root/bin/busybox"
  for applet in $("$bb" --list-full); do
    [ "$applet" = bin/busybox ] && continue
    mkdir -p "$root/$(dirname "$applet")"
    ln -sf /bin/busybox "$root/$applet"
  done
  cat >"$root/etc/passwd" <<'EOF'
root:x:0:0:root:/root:/bin/sh
nobody:x:65534:65534:nobody:/nonexistent:/bin/false
EOF
  cat >"$root/etc/group" <<'EOF'
root:x:0:
nogroup:x:65534:
EOF
  echo 'tarnowick-test' >"$root/var/www/index.html"
}

# Prints the path of the cached tarball, building it when missing.
test_rootfs_tarball() {
  local cache key tarball work
  [ -x /bin/busybox ] || die "/bin/busybox is missing (package busybox-static)"
  cache=$(test_rootfs_cache_dir)
  key=$(sha256sum /bin/busybox | cut -c1-16)
  tarball="$cache/rootfs-$key-r$TEST_ROOTFS_RECIPE.tar"
  if [ ! -s "$tarball" ]; then
    mkdir -p "$cache"
    work=$(mktemp -d "$cache/build.XXXXXX")
    build_test_rootfs "$work/root"
    tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner \
      -C "$work/root" -cf "$work/rootfs.tar" .
    # Rename is atomic: a concurrent run sees either no tarball or a whole one.
    mv -f "$work/rootfs.tar" "$tarball"
    rm -rf "$work"
  fi
  echo "$tarball"
}

build_gnu_rootfs() {
  local root=$1 lib
  build_test_rootfs "$root"
  rm -f "$root/bin/ls"
  cp /bin/ls "$root/bin/ls"
  for lib in $(ldd /bin/ls | grep -o '/[^ ]*'); do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
}

# Prints the path of the cached GNU-ls tarball, building it when missing.
test_gnu_rootfs_tarball() {
  local cache key tarball work
  [ -x /bin/ls ] || die "/bin/ls is missing (package coreutils)"
  cache=$(test_rootfs_cache_dir)
  key=$(cat /bin/busybox /bin/ls | sha256sum | cut -c1-16)
  tarball="$cache/rootfs-gnu-$key-r$TEST_ROOTFS_RECIPE.tar"
  if [ ! -s "$tarball" ]; then
    mkdir -p "$cache"
    work=$(mktemp -d "$cache/build.XXXXXX")
    build_gnu_rootfs "$work/root"
    tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner \
      -C "$work/root" -cf "$work/rootfs.tar" .
    mv -f "$work/rootfs.tar" "$tarball"
    rm -rf "$work"
  fi
  echo "$tarball"
}
