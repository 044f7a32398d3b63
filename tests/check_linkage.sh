#!/bin/sh
# Usage: check_linkage.sh elf READELF LIBRARY SONAME
#        check_linkage.sh elf-needed READELF FILE LIBRARY...
#        check_linkage.sh pe OBJDUMP DLL IMPORT...
# elf: the .so has the given SONAME and is marked NODELETE (dlclose must not unmap it while
#      OpenMP's worker threads live on).
# elf-needed: the program or library needs exactly the given shared libraries (the rest is
#      linked in).
# pe:  the DLL or program imports from exactly the given DLLs (the runtime is linked in).
kind=$1 tool=$2 lib=$3
shift 3
fail=0
case "$kind" in
  elf)
    dyn=$("$tool" -d "$lib") || exit 1
    soname=$(printf '%s\n' "$dyn" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
    if [ "$soname" = "$1" ]; then echo "soname ok: $soname"; else echo "FAIL: SONAME is '$soname', want '$1'"; fail=1; fi
    if printf '%s\n' "$dyn" | grep -q '(FLAGS_1).*NODELETE'; then echo "nodelete ok"; else echo "FAIL: FLAGS_1 lacks NODELETE"; fail=1; fi
    ;;
  elf-needed)
    got=$("$tool" -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p' | sort)
    want=$(printf '%s\n' "$@" | sort)
    if [ "$got" = "$want" ]; then echo "needed ok:" $got; else echo "FAIL: $lib needs" $got "; want" $want; fail=1; fi
    ;;
  pe)
    got=$("$tool" -p "$lib" | awk '/DLL Name:/ { print $3 }' | sort -f)
    want=$(printf '%s\n' "$@" | sort -f)
    if [ "$got" = "$want" ]; then echo "imports ok:" $got; else echo "FAIL: $lib imports" $got "; want" $want; fail=1; fi
    ;;
  *)
    echo "FAIL: unknown kind '$kind'"; fail=1 ;;
esac
exit $fail
