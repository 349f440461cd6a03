# Shared by the scripts that build dependencies from Debian's source packages: makes sure apt
# knows the deb-src entries of the release, -updates and -security suites, so that `apt-get
# source` gets the newest (security-patched) versions. Needs SUDO set ("" as root, else "sudo").
# --- deb-src entries for the release, -updates and -security -------------
ensure_deb_src() {
    local codename suites=() missing=() s have file=/etc/apt/sources.list.d/showsaver-src.sources
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    suites=("$codename" "$codename-updates" "$codename-security")
    local targets
    targets=$(apt-get indextargets --format '$(IDENTIFIER) $(RELEASE) $(SITE) $(COMPONENT) $(FILENAME)' 2>/dev/null)
    have=$(awk '$1 == "Sources" { print $2 }' <<<"$targets" | sort -u)
    for s in "${suites[@]}"; do
        grep -qx -- "$s" <<<"$have" || missing+=("$s")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        local tmp site comps keyring=/usr/share/keyrings/debian-archive-keyring.gpg
        tmp=$(mktemp)
        echo "# deb-src entries for building showsaver's dependencies from Debian's sources" >"$tmp"
        echo "# (written by scripts/deb-src.sh; mirrors the deb entries)" >>"$tmp"
        for s in "${missing[@]}"; do
            # same site and components as the configured binary entries
            site=$(awk -v s="$s" '$1 == "Packages" && $2 == s { print $3; exit }' <<<"$targets")
            comps=$(awk -v s="$s" '$1 == "Packages" && $2 == s { print $4 }' <<<"$targets" |
                    sort -u | tr '\n' ' ' | sed 's/ $//')
            if [ -z "$site" ]; then
                case "$s" in
                    *-security) site=http://deb.debian.org/debian-security ;;
                    *) site=http://deb.debian.org/debian ;;
                esac
            fi
            {
                echo
                echo "Types: deb-src"
                echo "URIs: $site"
                echo "Suites: $s"
                echo "Components: ${comps:-main}"
                [ -f "$keyring" ] && echo "Signed-By: $keyring"
            } >>"$tmp"
        done
        # a stale file of ours would only hold a subset: replace it
        $SUDO install -m 0644 "$tmp" "$file"
        rm -f "$tmp"
        echo "deb-src: added deb-src for ${missing[*]} ($file)"
    fi
    # source lists configured but not downloaded yet?
    local f need_update=0
    while read -r f; do
        [ -n "$f" ] || continue
        ls "${f%.*}"* >/dev/null 2>&1 || need_update=1
    done < <(apt-get indextargets 'Identifier: Sources' --format '$(FILENAME)' 2>/dev/null)  # after any edit above
    if [ "$need_update" -eq 1 ] || [ "${#missing[@]}" -gt 0 ]; then
        $SUDO apt-get update -qq >/dev/null
    fi
}

