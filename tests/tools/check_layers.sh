#!/bin/sh
# Usage: check_layers.sh TOOLS_DIR
# Each layer of the tool includes only what its folder's CMakeLists.txt says: codecs/ its own
# headers and the vocabulary image/texture.h; image/ its own and codecs/; texture/ (the pipeline
# library, whose one effect is reading input files) its own, image/ and codecs/; the program in
# tools/ anything but demo/. codecs/ and image/ touch no file, no thread of their own and no console:
# none of the headers for those, and OpenMP in image/ alone.
tools=$1
fail=0
# folder, the paths of other folders its quoted includes may name (a regular expression), the
# system headers it may not include, and another folder its plain names may be found in
check() {
  for f in "$tools/$1"/*.h "$tools/$1"/*.cpp; do
    [ -e "$f" ] || continue
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$f" | while read -r name; do
      case "$name" in
        \"*/*\") printf '%s\n' "$name" | grep -qE "^\"($2)\"$" || echo "FAIL: ${f#"$tools"/} includes $name" ;;
        \"*\")
          plain=$(printf '%s' "$name" | tr -d '"')
          [ -e "$tools/$1/$plain" ] || { [ -n "$4" ] && [ -e "$tools/$4/$plain" ]; } ||
            echo "FAIL: ${f#"$tools"/} includes $name" ;;
        \<*) [ -n "$3" ] && printf '%s\n' "$name" | grep -qE "^<($3)>$" && echo "FAIL: ${f#"$tools"/} includes $name" ;;
      esac
    done
  done
}
effects='thread|mutex|shared_mutex|condition_variable|future|atomic|filesystem|fstream|iostream|windows\.h|io\.h|unistd\.h|fcntl\.h|sys/.*'
out=$(
  check codecs 'image/texture\.h|encoders/block_formats\.h' "$effects|omp\.h"
  check image 'codecs/.*|encoders/block_formats\.h' "$effects"
  check texture 'codecs/.*|image/.*' 'thread|mutex|shared_mutex|condition_variable|future|atomic|iostream|omp\.h'
  check . '(codecs|image|texture)/.*' ''
  check demo '(codecs|image|texture)/.*' '' .
)
if [ -n "$out" ]; then
  printf '%s\n' "$out"
  exit 1
fi
echo "layers ok: codecs/, image/ and texture/ include nothing of the program, nothing includes demo/"
