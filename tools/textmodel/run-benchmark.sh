#!/usr/bin/env bash
# Builds the release tools, generates the entity benchmark and writes resources/ModelCard.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
export LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/openblas-pthread OPENBLAS_NUM_THREADS=1
cmake --preset release >/dev/null
cmake --build --preset release --target EntityBenchmarkTool TextModelBench -j3
out=$(mktemp -d)
/usr/bin/python3 tools/textmodel/make_benchmark.py "$out" --pages "${PAGES:-12}"
build/release/bench/EntityBenchmarkTool "$out" resources/TextModel resources/ModelCard.json
build/release/bench/TextModelBench
rm -rf "$out"
