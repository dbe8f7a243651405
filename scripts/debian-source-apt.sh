# SPDX-License-Identifier: MIT
# Sourced by the scripts that fetch Debian source packages: debian_source_apt DIR writes, in DIR,
# a source list of our own for this release's deb-src entries on the machine's own mirror
# (RGB_MIRROR overrides it), and sets the array apt_options that makes apt-get use it alone, so
# that the machine's apt configuration is left as it is. Returns non-zero when no mirror is
# known.
debian_source_apt() {
    local dir=$1 here mirror security_mirror codename
    here=$(dirname "${BASH_SOURCE[0]}")
    # shellcheck source=/dev/null
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [[ -n $codename ]] || { echo "/etc/os-release has no VERSION_CODENAME" >&2; return 1; }
    if [[ -n ${RGB_MIRROR:-} ]]; then
        mirror=${RGB_MIRROR%/}
        security_mirror=${mirror%/debian}/debian-security
    else
        mirror=$(bash "$here/debian-mirror.sh") || return 1
        security_mirror=$(bash "$here/debian-mirror.sh" --security) || return 1
    fi
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
    cat >"$dir/sources.list" <<LIST
deb-src [signed-by=$keyring] $mirror $codename main
deb-src [signed-by=$keyring] $mirror $codename-updates main
deb-src [signed-by=$keyring] $security_mirror $codename-security main
LIST
    apt_options=(
        -o Dir::Etc::SourceList="$dir/sources.list"
        -o Dir::Etc::SourceParts=/nonexistent
        -o Dir::State::Lists="$dir/lists"
        -o Dir::Cache="$dir/cache"
        -o Debug::NoLocking=1
        -o APT::Sandbox::User="$(id -un)"
    )
}
