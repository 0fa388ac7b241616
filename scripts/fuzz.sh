#!/bin/sh
# Fuzzes the readers of outside input for a bounded time each, in a build
# folder of its own: the JSON text reader, the delimited-text reader and the
# workbook reader of the import.
#   scripts/fuzz.sh [seconds]        (default 60, for each target)
# FUZZ_CXX picks the compiler (default: clang++ when it can build the tree,
# else g++, whose coverage hooks feed the same libFuzzer runtime).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"

if [ -z "${FUZZ_CXX:-}" ]; then
  # clang before 16 cannot compile libstdc++'s <expected>.
  if printf '#include <expected>\nstd::expected<int,int> e{1};\n' |
      clang++ -std=c++2b -x c++ -fsyntax-only - >/dev/null 2>&1; then
    FUZZ_CXX=clang++
  else
    FUZZ_CXX=g++
  fi
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$FUZZ_CXX" -DTAVO_FUZZ=ON -DTAVO_BUILD_TESTS=OFF \
  -DTAVO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target tavo_json_fuzz tavo_csv_fuzz tavo_xlsx_fuzz

# run <target> <max_len>: fuzzes from the target's corpus folder, seeded
# beforehand; stops at the first fault (set -e).
run() {
  echo "== $1"
  (cd "$build/fuzz" && ./"$1" -max_total_time="$seconds" -max_len="$2" -timeout=10 -rss_limit_mb=2048 \
    "$build/fuzz/corpus-$1")
}

# Seeds: a few shapes each reader meets.
corpus="$build/fuzz/corpus-tavo_json_fuzz"
mkdir -p "$corpus"
printf '%s' '[{"id":1,"name":"a","price":"10.50","counts":[-1,2],"shade":"red","position":3,"ratio":0.5}]' >"$corpus/seed-rows"
printf '%s' '[{"kind":"rename","id":12,"name":"Shoes"},["row",1,"b",null,[],{"blue":null}],["drop"]]' >"$corpus/seed-ops"
printf '%s' '{"12":[["green","x"]],"7":[]}' >"$corpus/seed-map"

corpus="$build/fuzz/corpus-tavo_csv_fuzz"
mkdir -p "$corpus"
printf 'R\351f\351rence;Prix TTC;Stock (ajouter)\r\nTS-ETE-01;23,88;0\r\n"mug;001 ";"1""2";-3\r\n;;\r\n' >"$corpus/seed-1252"
printf '\357\273\277ref,name\n"a\nb",c\rd,e\n' >"$corpus/seed-bom"
printf '\377\376r\000\t\000n\000\n\0001\000\t\0002\000' >"$corpus/seed-utf16"
# Long runs of short unquoted fields, read in bulk, with a quoted one, edge
# spaces, an empty field and CR LF among them.
{ printf 'a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q;r;s;t;u;v;w;x;y;z;a;b;c;d;e;f;g;h\r\n'
  printf '1;2;3;4;5;6;7;8;9;0;1;2;"3;4";5; 6;7 ;;8;9;0;1;2;3;4;5;6;7;8;9;0;1;2\r\n'
  printf '1;2;3;4;5;6;7;8;9;0;1;2;3;4;5;6;7;8;9;0;1;2;3;4;5;6;7;8;9;0;1;2;3;4\r\n'; } >"$corpus/seed-runs"

# The workbook target's first byte picks what the rest is (see its source):
# 0 a whole file, 1 a sheet, 2 shared strings, 3 the sheet list, 4 relationships.
corpus="$build/fuzz/corpus-tavo_xlsx_fuzz"
mkdir -p "$corpus"
for book in "$root"/libs/import/tests/data/*.xlsx; do
  { printf '\000'; cat "$book"; } >"$corpus/seed-$(basename "$book" .xlsx)"
done
printf '\001<worksheet><sheetData><row r="3"><c r="C3" t="s"><v>0</v></c><c t="inlineStr"><is><r><t>a_x0041_</t></r><rPh><t>b</t></rPh></is></c></row><row><c t="b"><v>1</v></c><c t="e"><v>#N/A</v></c><c><v>1e15</v></c><c t="d"><v>2024-01-02</v></c><c t="str"><v>x</v></c></row></sheetData></worksheet>' >"$corpus/seed-sheet"
# A sheet read by both XML readers, the scanner fed three bytes at a time
# (first byte 16: a sheet, in pieces of 16 / 5 = 3).
printf '\020\357\273\277<?xml version="1.0" encoding="UTF-8"?>\r\n<x:worksheet xmlns:x="u"><x:sheetData><x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t xml:space="preserve"> a&amp;&#233;&#x1F600;<![CDATA[<b>]]><!-- c --><?p q?>\r\nb</x:t></x:is></x:c><c r='"'"'B1'"'"' a="1>2"/></x:row></x:sheetData></x:worksheet>' >"$corpus/seed-sheet-pieces"
printf '\002<sst><si><t>R\303\251f</t></si><si><r><t>P</t></r><r><t>rix</t></r><rPh><t>x</t></rPh></si><si><t>_xD83D__xDE00_</t></si></sst>' >"$corpus/seed-strings"
printf '\003<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="a" r:id="rId1"/></sheets></workbook>' >"$corpus/seed-sheets"
printf '\004<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="/xl/worksheets/../worksheets/sheet1.xml"/><Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>' >"$corpus/seed-links"

run tavo_json_fuzz 4096
run tavo_csv_fuzz 4096
run tavo_xlsx_fuzz 65536
