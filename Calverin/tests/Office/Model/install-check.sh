#!/bin/sh
# Installs the build into a fresh prefix and runs the verifier checks from there: the real helper
# in the installed layout, then stand-ins put in its place (exits, stays silent, talks garbage).
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
helper="$prefix/libexec/calverin/calverin-verifier"
test -x "$helper"
test -x "$prefix/bin/Calverin"
# The test program runs from the prefix, so the client finds the installed helper beside it.
tests="$prefix/bin/calverin_app_model_tests"
ln "$build/Calverin/calverin_app_model_tests" "$tests" 2> /dev/null || cp "$build/Calverin/calverin_app_model_tests" "$tests"
"$tests" --gtest_brief=1 --gtest_filter='RealHelper.*'
# Like the real helper, each stand-in reads the request before anything else: one that ended
# before the request was sent (two busy cores) would be a helper that stopped, whatever it wrote.
while IFS='|' read -r body detail; do
  printf '#!/bin/sh\nhead -c 1 <&3 >/dev/null\n%s\n' "$body" > "$helper"
  chmod 755 "$helper"
  CALVERIN_INSTALLED_STANDIN_DETAIL="$detail" "$tests" --gtest_brief=1 --gtest_filter='InstalledHelper.*'
done << 'CASES'
exit 1|the verifier stopped
exec /bin/sleep 1000|the verifier did not answer within 1 minutes
printf garbage >&3|the verifier did not answer
CASES
