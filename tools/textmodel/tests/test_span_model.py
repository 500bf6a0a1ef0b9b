#!/usr/bin/python3
"""The span-model road with a real pretrained span model: fetched by name from the model hub where
this machine does not hold it yet (span_model.py fetch), loaded from its model folder as the app
loads its model (a resources folder whose TextModel it is), and run over the invented letters of
detect-eval. Skipped (exit 77) only when the hub refuses every name; a hub that cannot be reached,
a model that does not export or a road that finds nobody fails.

    test_span_model.py DETECT_EVAL CACHE
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(os.path.dirname(HERE), "span_model.py")
SKIP = 77


def main(detect_eval, cache):
    root = os.path.join(cache, "resources")
    if not os.path.exists(os.path.join(root, "TextModel", "manifest.json")):
        run = subprocess.run([sys.executable, TOOL, "fetch", cache, "--resources", root])
        if run.returncode == 3:
            print("SKIPPED: the model hub refuses every span model name tried (see "
                  f"{os.path.join(cache, 'fetch.json')}); the road was not run with a real span model")
            return SKIP
        if run.returncode != 0:
            print(f"the span model could not be fetched and exported (exit {run.returncode})")
            return 1
    env = dict(os.environ, CALVERIN_RESOURCES=root, OMP_NUM_THREADS="2")
    out = subprocess.run([detect_eval, "letters"], env=env, capture_output=True, text=True)
    print(out.stdout, out.stderr)
    if out.returncode != 0:
        return 1
    # Every language's letters: a real span model hides most person mentions (a generous bound).
    shares = [float(m) for m in re.findall(r"person mentions hidden \d+ of \d+ \(([0-9.]+) %\)", out.stdout)]
    if not shares or min(shares) < 60.0:
        print(f"person mentions hidden per language {shares}: under 60 %")
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
