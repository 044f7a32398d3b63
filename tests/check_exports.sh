#!/bin/sh
# Usage: check_exports.sh TOOL LIBRARY NAME...
# The library's dynamic symbol table (nm -D), DLL export table (objdump -p), WebAssembly
# module's exports (wasm-objdump -x) or module definition file (.def; TOOL unused) must list
# exactly the given names.
tool=$1 lib=$2
shift 2
case "$lib" in
  *.dll) got=$("$tool" -p "$lib" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
                 awk 'NR > 1 && NF { print $NF }' | sort) ;;
  *.def) got=$(sed 's/;.*//' "$lib" | awk '/^EXPORTS/ { on = 1; next } on && NF { print $1 }' | sort) ;;
  *.wasm) got=$("$tool" -x -j Export "$lib" | sed -n 's/^ - .* -> "\(.*\)"$/\1/p' | sort) ;;
  *)     got=$("$tool" -D --defined-only "$lib" | awk 'NF == 3 { print $3 }' | sort) ;;
esac
want=$(printf '%s\n' "$@" | sort)
if [ "$got" = "$want" ]; then
  echo "exports ok:" $got
else
  echo "FAIL: exports of $lib differ"
  echo "want:" $want
  echo "got: " $got
  exit 1
fi
