#!/usr/bin/env bash
# Deep nesting and large inputs through the real binary. The inputs are
# generated here, in a temporary directory, never stored.
#
#   large.sh BINARY [sanitized]
#
# Under AddressSanitizer the error at the nesting limit is left out: the
# sanitizer cannot follow an exception thrown from more than 64 MB of stack.
set -u
binary=$1
sanitized=${2:-0}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
failed=0

check() {  # name expected-status expected-stderr command...
  local name=$1 status=$2 stderr=$3
  shift 3
  "$@" >out 2>err
  local got=$?
  if [ "$got" != "$status" ] || [ "$(cat err)" != "$stderr" ] || [ -s out ]; then
    echo "FAIL $name: status $got, stderr: $(head -c 300 err)"
    failed=$((failed + 1))
  else
    echo "ok   $name"
  fi
}

repeat() { python3 -c "import sys; sys.stdout.write(sys.argv[1] * int(sys.argv[2]))" "$1" "$2"; }

# nest NAME DEPTH PREFIX OPEN MIDDLE CLOSE SUFFIX:
#   PREFIX, DEPTH times OPEN, MIDDLE, DEPTH times CLOSE, SUFFIX
nest() {
  { printf '%s' "$3"; repeat "$4" "$2"; printf '%s' "$5"; repeat "$6" "$2"
    printf '%s\n' "$7"; } >"$1.mo"
}

# The limit is 100000 levels; the model and the binding take two of them.
limit=100000
depth=99990
[ "$sanitized" = 1 ] && depth=20000
make_all() {  # depth suffix
  local d=$1 s=$2
  nest "paren$s" "$d" 'model M Real x = ' '(' 1 ')' '; end M;'
  nest "call$s" "$d" 'model M Real x = ' 'f(' 1 ')' '; end M;'
  nest "brace$s" "$d" 'model M Real x = ' '{' 1 '}' '; end M;'
  nest "subscript$s" "$d" 'model M Real x = ' 'a[' 1 ']' '; end M;'
  nest "conditional$s" "$d" 'model M Real x = ' 'if c then 1 else ' 2 '' '; end M;'
  nest "modification$s" "$d" 'model M A x' '(a' '' ')' '; end M;'
  nest "class$s" "$d" 'model M ' 'model N ' '' 'end N; ' 'end M;'
  nest "while$s" "$d" 'function F algorithm ' 'while c loop ' '' 'end while; ' 'end F;'
  nest "if_equation$s" "$d" 'model M equation ' 'if c then ' '' 'end if; ' 'end M;'
}
make_all "$depth" ""
for input in paren call brace subscript conditional modification class while if_equation; do
  check "nesting $depth deep: $input" 0 "" "$binary" -qq "$input.mo"
done

if [ "$sanitized" != 1 ]; then
  make_all $((limit + 1)) _over
  message="nesting too deep: more than $limit levels"
  for input in paren call brace modification class while; do
    check "nesting past the limit: $input" 1 \
      "syntax error on line 1 of ${input}_over.mo: $message" \
      "$binary" -qq "${input}_over.mo"
  done
  # The other inputs are still processed after one too deep.
  printf 'model M end N;\n' >after.mo
  check "input after a too deep one" 1 \
    "syntax error on line 1 of paren_over.mo: $message
syntax error on line 1 of after.mo: expected identifier \`M\` but received \`N\`" \
    "$binary" -qq paren_over.mo after.mo
fi

# Checked on 8 threads at once, every input gets the stack and nesting limit
# of a serial run: the same messages, in the same order.
shopt -s nullglob
deep=(*.mo)
shopt -u nullglob
expected=$(for input in "${deep[@]}"; do
  case $input in
    *_over.mo) echo "syntax error on line 1 of $input: $message" ;;
    after.mo) echo "syntax error on line 1 of after.mo: expected identifier \`M\` but received \`N\`" ;;
  esac
done)
status=0
[ -n "$expected" ] && status=1
check "all nesting inputs on 8 threads" "$status" "$expected" \
  env TARNWICK_JOBS=8 "$binary" -qq "${deep[@]}"

# Large inputs: 100 MB each (10 MB under the sanitizers).
big=100000000
[ "$sanitized" = 1 ] && big=10000000

# A constructor of a million elements.
{ printf 'model M Real x[:] = {'; repeat '1, ' 999999; printf '1};\nend M;\n'; } >million.mo
check "a constructor of a million elements" 0 "" "$binary" -qq million.mo

# A long string literal, a long comment, one token repeated.
{ printf 'model M String s = "'; repeat 'x' "$big"; printf '";\nend M;\n'; } >string.mo
check "a $big byte string literal" 0 "" "$binary" -qq string.mo
{ printf 'model M /*'; repeat 'x' "$big"; printf '*/ end M;\n'; } >comment.mo
check "a $big byte comment" 0 "" "$binary" -qq comment.mo
{ printf 'model M String s = "'; repeat 'x' "$big"; } >open_string.mo
check "a $big byte string never closed" 1 \
  "lexical error on line 1 of open_string.mo: \`<EOF>\` unexpected" "$binary" -qq open_string.mo
repeat ';' "$big" >semicolons.mo
check "$big semicolons" 1 \
  "syntax error on line 1 of semicolons.mo: expected class, model, record, block, connector, expandable connector, type, package, function, operator, operator record, or operator function but received \`;\`" \
  "$binary" -qq semicolons.mo
{ printf 'model M Real x = 1'; repeat ' + 1' $((big / 4)); printf ';\nend M;\n'; } >sum.mo
check "a sum of $((big / 4)) terms" 0 "" "$binary" -qq sum.mo

# A file read in blocks (every one from a megabyte on, named or walked)
# tells the line of an error late in it, as when it is read whole from
# standard input.
{ repeat $'model M Real x; end M;\n' 200000; printf 'model N Real y = ; end N;\n'; } >late.mo
check "an error on the last line of many" 1 \
  "syntax error on line 200001 of late.mo: expected identifier but received \`;\`" \
  "$binary" -qq late.mo
mkdir walked && cp late.mo walked/
check "an error on the last line of many, in a walk" 1 \
  "syntax error on line 200001 of walked/late.mo: expected identifier but received \`;\`" \
  "$binary" -qq -r walked
check "an error on the last line of many, from standard input" 1 \
  "syntax error on line 200001: expected identifier but received \`;\`" \
  bash -c 'exec "$0" -qq <late.mo' "$binary"

# An input larger than the memory allowed fails on its own; the next input
# is still checked. (Not under the sanitizers, which need more address space.)
# It is held whole to check its encoding; read in blocks, as without the
# check, it fits.
if [ "$sanitized" != 1 ]; then
  check "out of memory" 1 \
    "could not check \"sum.mo\": out of memory
syntax error on line 1 of after.mo: expected identifier \`M\` but received \`N\`" \
    bash -c 'ulimit -v 300000 && exec "$0" -qq --require-utf8 sum.mo after.mo' "$binary"
  check "a large input read in blocks within the same memory" 1 \
    "syntax error on line 1 of after.mo: expected identifier \`M\` but received \`N\`" \
    bash -c 'ulimit -v 300000 && exec "$0" -qq sum.mo after.mo' "$binary"
fi

[ "$failed" -eq 0 ]
