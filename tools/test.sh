#!/usr/bin/env bash
# Checks the include lines of src/ (tools/check-includes.sh), installs what
# the tests need (Debian: debian/control's Build-Depends with the package
# check and the benchmarks), checks that the sources follow .clang-format,
# builds and runs every test, with every compiler warning an error. The
# normal build compiles with the package build's flags (dpkg-buildflags:
# hardening, _FORTIFY_SOURCE), which see warnings the plain ones do not.
#   tools/test.sh             the normal build
#   tools/test.sh --sanitize  the same tests built with AddressSanitizer and
#                             UndefinedBehaviorSanitizer; the package test,
#                             which builds with Debian's flags whatever this
#                             build's are, is the normal build's alone
#   tools/test.sh [--sanitize] --build-only
#                             the checks and the build alone, no test run
#   tools/test.sh [--sanitize] -- CTEST-OPTION...
#                             the test run with these options of ctest too:
#                             -L package runs the package test alone, -LE
#                             package all the others (CI runs them so)
set -euo pipefail
cd "$(dirname "$0")/.."
mode= build_only=
ctest_options=()
while [ $# -gt 0 ]; do
  case $1 in
    --sanitize) mode=--sanitize ;;
    --build-only) build_only=1 ;;
    --) shift; ctest_options=("$@"); break ;;
    *) echo "usage: tools/test.sh [--sanitize] [--build-only] [-- CTEST-OPTION...]" >&2; exit 2 ;;
  esac
  shift
done
tools/check-includes.sh

source tools/install-packages.sh
InstallBuildDepends pkg.konwerter.lint,pkg.konwerter.bench

sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h'
  else
    find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0
  fi
}
sources | xargs -0 clang-format --dry-run -Werror ||
  { echo "the sources above differ from .clang-format: clang-format -i FILE... mends them"; exit 1; }

build=build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKONWERTER_WERROR=ON)
if [ "$mode" = --sanitize ]; then
  # The benchmarks are built, and their warnings found, in the normal build;
  # no test runs them.
  # The sanitizers' reports name functions and lines, which -g1 keeps, at a
  # fifth less compile time than -g. -O1, as the sanitizers advise, at a
  # third less again: the warnings that only -O2 finds are the normal
  # build's, which has them as errors.
  build=build-sanitize
  options+=(-DKONWERTER_SANITIZE=ON -DKONWERTER_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
  ctest_options+=(--label-exclude package)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  # The source paths stay absolute (no fixfilepath or fixdebugpath), so
  # that addr2line names the files of this tree.
  options+=(-DKONWERTER_BENCH=ON)
  export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
  linker_flags=$(dpkg-buildflags --get LDFLAGS)
  options+=("-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
            "-DCMAKE_EXE_LINKER_FLAGS=$linker_flags" "-DCMAKE_MODULE_LINKER_FLAGS=$linker_flags"
            "-DCMAKE_SHARED_LINKER_FLAGS=$linker_flags")
fi
cmake -S . -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
[ -z "$build_only" ] || exit 0
# The tests mostly wait for the program: at least four run side by side,
# also on fewer cores.
cores=$(nproc)
ctest --test-dir "$build" --output-on-failure -j$((cores > 4 ? cores : 4)) "${ctest_options[@]}"
